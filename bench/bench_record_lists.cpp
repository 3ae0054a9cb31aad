#include "bench_record_lists.h"

#include <QLocale>

namespace qiv::bench {

RecordListBench::RecordListBench(int patients) {
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  device.fillRoster(patients);
}

RecordListBench::~RecordListBench() { device.stop(); }

void RecordListBench::write(const std::function<void(Connection&)>& rows) {
  device.run([&rows](Connection& c) {
    c.transaction([&rows](Connection& t) { rows(t); });
    return 0;
  });
}

qint64 RecordListBench::plainRead(const QString& sql) {
  return device.run([sql](Connection& c) {
    qint64 n = 0;
    c.query(sql, {}, [&n](const ResultRow& r) {
      for (int i = 0; i < r.columnCount(); ++i) n += r.value(i).isNull() ? 0 : 1;
    });
    return n;
  });
}

}  // namespace qiv::bench
