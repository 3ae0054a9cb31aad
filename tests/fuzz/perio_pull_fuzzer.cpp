// The readers of pulled perio exams and measurements under libFuzzer. A
// pulled row comes from the server: whatever it holds either fails the row
// (an exception, and the engine keeps the row for the next pull) or is
// applied, and what is applied reads back within the chart's bounds (at most
// 64 sites a list, a tooth number and grades that are ints). Nothing may
// crash or trip a sanitizer. The first byte picks the reader (even: exams,
// odd: measurements); the rest is the row's JSON. Each row is applied over a
// store holding one exam and one tooth, inside a savepoint rolled back after.
//
// CI runs it as a smoke, a fixed number of inputs (ctest -R perio_pull_fuzz). By hand:
//   build/<preset>/tests/qiv_perio_pull_fuzzer -runs=100000 <empty folder> tests/fuzz/perio_pull_seeds

#include "core/utils/json.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "data/local/schema.h"
#include "data/local/tables/perio_exams_table.h"
#include "data/local/tables/perio_measurements_table.h"
#include "data/perio/offline_perio_exam_repository.h"

#include <QTemporaryDir>
#include <cstdlib>
#include <exception>

namespace {

using qiv::Json;
using qiv::OfflinePerioExamRepository;

constexpr qsizetype kMaxSites = 64;

qiv::Connection& store() {
  static QTemporaryDir dir;
  static const std::unique_ptr<qiv::Connection> connection = [] {
    auto c = qiv::Connection::open(dir.filePath(QStringLiteral("perio.db")), {});
    qiv::migrate(*c, qiv::AppDatabase::appSchema());
    OfflinePerioExamRepository::applyRemoteExam(*c, Json{{"id", "e1"},
                                                         {"patient_id", "p1"},
                                                         {"date_recorded", "2024-05-01T10:00:00.000Z"},
                                                         {"clinic_id", "c1"},
                                                         {"updated_at", "2024-05-01T10:00:00.000Z"}});
    OfflinePerioExamRepository::applyRemoteMeasurement(*c, Json{{"id", "m1"},
                                                                {"exam_id", "e1"},
                                                                {"tooth_number", 16},
                                                                {"probing_depths_json", "[3,2,4,5,3,2]"},
                                                                {"clinic_id", "c1"},
                                                                {"updated_at", "2024-05-01T10:00:00.000Z"}});
    return c;
  }();
  return *connection;
}

void checkReadBack(qiv::Connection& c) {
  for (const auto& row : c.selectRows<qiv::PerioMeasurementsTable>()) {
    const qiv::PerioMeasurement m = OfflinePerioExamRepository::toMeasurement(row);
    for (const qsizetype sites : {m.probingDepths.size(), m.bleeding.size(), m.suppuration.size(), m.recession.size()})
      if (sites > kMaxSites) std::abort();
    (void)m.clinicalAttachment();
    (void)m.maxCal();
  }
  for (const auto& row : c.selectRows<qiv::PerioExamsTable>()) (void)OfflinePerioExamRepository::toExam(row);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool measurement = data[0] & 1;
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
  // The stored site lists are read forgivingly from any text.
  for (const qsizetype sites :
       {OfflinePerioExamRepository::siteInts(text).size(), OfflinePerioExamRepository::siteFlags(text).size()})
    if (sites > kMaxSites) std::abort();
  const std::optional<Json> row = qiv::tryParseJson(text);
  if (!row || !row->is_object()) return 0;
  qiv::Connection& c = store();
  c.executeScript(QStringLiteral("SAVEPOINT fuzz;"));
  try {
    if (measurement) OfflinePerioExamRepository::applyRemoteMeasurement(c, *row);
    else OfflinePerioExamRepository::applyRemoteExam(c, *row);
  } catch (const std::exception&) {
    // Refused: kept for the next pull.
  }
  checkReadBack(c);
  c.executeScript(QStringLiteral("ROLLBACK TO fuzz; RELEASE fuzz;"));
  return 0;
}
