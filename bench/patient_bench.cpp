// What the patient register costs where users wait for it, each against a
// baseline doing the same store work without the code under test,
// interleaved in one process:
// - the patient list's first answer over 50,000 patients: the repository
//   reads them from the encrypted store, sorts them and builds the search
//   roster, and one keystroke answers its first page; the baseline reads the
//   same rows with a plain query. Goal: under 1 s on two cores (the list must
//   be drawn within 2 s of signing in, and reading is most of it).
// - saving 1,000 patients at once through the repository (rows, outbox and
//   audit entries, the rights check, one transaction) against plain inserts
//   of the same rows in one transaction. Goal: at least a third of the plain
//   rate.
#include "bench_goal.h"
#include "bench_patients.h"
#include "data/local/connection.h"
#include "data/patients/patient_rows.h"

namespace qiv::bench {
namespace {

constexpr int kRoster = 50000;
constexpr int kBulk = 1000;

void listFirstAnswer() {
  BenchDevice device;
  device.fillRoster(kRoster);
  qsizetype seen = 0;
  const Paired paired = interleave(
      7,
      [&] {
        const PatientRoster roster(runTask(device.patients->getAllPatients()));
        seen += roster.search(QStringLiteral("کریم"), 50).size();
      },
      [&] {
        seen += device.run([](Connection& c) {
          qsizetype rows = 0;
          c.query(QStringLiteral("SELECT * FROM patients WHERE deleted = 0"), {},
                  [&rows](const ResultRow&) { ++rows; });
          return rows;
        });
      });
  report({QStringLiteral("patient list first answer, 50,000 patients"), millis(paired.subject),
          millis(paired.baseline), ratioText(paired.ratio), QStringLiteral("< 1 s on two cores"),
          paired.subject.median < 1.0});
}
QIV_BENCH_GOAL(listFirstAnswer);

void bulkSave() {
  BenchDevice device;
  const PatientWrite write{device.session.clinicId, device.session.userId};
  int round = 0;
  const Paired paired = interleave(
      15,
      [&] {
        const QString prefix = QStringLiteral("bulk-%1-").arg(round++);
        QList<Patient> batch;
        for (int i = 0; i < kBulk; ++i) batch.append(benchPatientAt(i, prefix));
        runTask(device.patients->savePatients(batch));
      },
      [&] {
        const QString prefix = QStringLiteral("raw-%1-").arg(round++);
        std::vector<PatientsCompanion> rows;
        rows.reserve(kBulk);
        for (int i = 0; i < kBulk; ++i)
          rows.push_back(write.authored(write.companion(benchPatientAt(i, prefix), DateTime::now())));
        device.run([rows = std::move(rows)](Connection& c) {
          c.transaction([&rows](Connection& t) {
            for (const auto& row : rows) t.insert(row);
          });
          return 0;
        });
      });
  // The rate of the repository over the plain rate is the inverse of the time ratio.
  const Spread rate{1 / paired.ratio.max, 1 / paired.ratio.median, 1 / paired.ratio.min};
  report({QStringLiteral("bulk save of 1,000 patients"), millis(paired.subject), millis(paired.baseline),
          ratioText(rate) + QStringLiteral(" of the plain rate"), QStringLiteral(">= 0.33 of the plain rate"),
          rate.median >= 0.33});
}
QIV_BENCH_GOAL(bulkSave);

}  // namespace
}  // namespace qiv::bench
