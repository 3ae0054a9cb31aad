/*
 * Fills the device with rows and times what a page makes of them. Writes and plain reads go
 * through the device's run, which waits for the database task, so callers' references stay valid
 * meanwhile; the page helpers instead spin the event loop until a condition holds, then paint at
 * once with repaint.
 */
#include "bench_record_lists.h"

#include <QLocale>
#include <chrono>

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

void RecordListBench::writePrescriptions(int count,
                                         const std::function<void(int i, PrescriptionsCompanion& row)>& shape) {
  // Read once, so the rows lie exactly an hour apart, "rx-0" the newest.
  const DateTime now = DateTime::now();
  write([&](Connection& t) {
    for (int i = 0; i < count; ++i) {
      PrescriptionsCompanion row =
          PrescriptionsCompanion::insert(QStringLiteral("rx-%1").arg(i), QString(), now.add(-std::chrono::hours(i)),
                                         QString(), QString(), clinic(), now);
      // Runs after the defaults are set and before the insert, so what it sets is what gets
      // stored.
      shape(i, row);
      t.insert(row);
    }
  });
}

qint64 RecordListBench::plainRead(const QString& sql) {
  return device.run([sql](Connection& c) {
    qint64 n = 0;
    c.query(sql, {}, [&n](const ResultRow& r) {
      // A row of five cells with two nulls adds 3.
      for (int i = 0; i < r.columnCount(); ++i) n += r.value(i).isNull() ? 0 : 1;
    });
    return n;
  });
}

bool RecordListBench::showUntil(QWidget& page, QSize size, const std::function<bool()>& ready) {
  page.resize(size);
  page.show();
  const bool got = spinUntil(ready);
  page.repaint();
  return got;
}

double RecordListBench::secondsUntil(const std::function<void()>& act, const std::function<bool()>& shown, bool& steady,
                                     QWidget* painted) {
  QElapsedTimer clock;
  clock.start();
  act();
  // The wait stands first: with `steady` in front, one failed round would skip the wait in every
  // later one.
  steady = spinUntil(shown) && steady;
  if (painted) painted->repaint();
  return double(clock.nsecsElapsed()) / 1e9;
}

void RecordListBench::reportOver(const QString& what, const Paired& paired, const QString& goal, double within,
                                 bool steady) {
  // Medians in seconds: 0.130 against 0.100 is reported as 30.0 ms over and passes a `within` of
  // 0.05. The ratio is shown but decides nothing.
  const double over = paired.subject.median - paired.baseline.median;
  report({what.arg(over * 1000, 0, 'f', 1), millis(paired.subject), millis(paired.baseline), ratioText(paired.ratio),
          goal, steady && over <= within});
}

}  // namespace qiv::bench
