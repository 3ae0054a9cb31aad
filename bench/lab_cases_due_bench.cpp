// The lab cases due page opened over 5,000 cases late or due within the week
// (for 1,000 patients, whose names the page reads with them; those of the
// archived ones are left out): read through
// the practice worklists, listed by its model and painted as cards, against
// a plain read of the same rows. Goal: under 100 ms, every case listed.
// Before the cards were painted by a delegate the page built a widget per
// case.
#include "bench_goal.h"
#include "bench_patients.h"

#include "data/analytics/local_operations_service.h"
#include "data/local/connection.h"
#include "data/local/tables/lab_cases_table.h"
#include "presentation/features/lab_case/lab_cases_due_page.h"

#include <QElapsedTimer>
#include <QLocale>
#include <chrono>

namespace qiv::bench {
namespace {

constexpr int kCases = 5000;

void labCasesDueOpening() {
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  BenchDevice device;
  device.fillRoster(1000);
  const DateTime now = DateTime::now();
  const QString clinic = device.session.clinicId;
  device.run([now, clinic](Connection& c) {
    c.transaction([now, clinic](Connection& t) {
      for (int i = 0; i < kCases; ++i) {
        // From three weeks late to six days ahead.
        const DateTime due = now.add(std::chrono::hours(24 * (i % 27 - 20)));
        t.insert(LabCasesCompanion::insert(QStringLiteral("lab-%1").arg(i), QStringLiteral("r-%1").arg(i % 1000),
                                           QStringLiteral("Apex Lab %1").arg(i % 7), now.add(-std::chrono::hours(24 * 30)),
                                           due, now, clinic, now));
      }
    });
    return 0;
  });
  OperationsDeps deps;
  deps.settings = [] { return OperationsSettings{}; };
  deps.viewer = [] { return OperationsViewer{}; };
  LocalOperationsService operations(*device.db, std::move(deps));
  // The worklist leaves out the cases of archived patients (every eleventh).
  const qsizetype listed = runTask(operations.labCasesDue(), std::chrono::minutes(2)).size();
  bool steady = listed > kCases * 9 / 10;
  qint64 sink = 0;
  const Paired paired = interleaveSpans(
      9,
      [&] {
        LabCasesDuePageDeps pageDeps;
        pageDeps.operations = &operations;
        pageDeps.labMember = [] { return false; };
        pageDeps.allowsLocation = [](const QString&) { return true; };
        pageDeps.staffBy = [](QWidget*, const std::optional<QString>&) -> std::optional<QString> {
          return QStringLiteral("By Dr Owner");
        };
        QElapsedTimer clock;
        clock.start();
        LabCasesDuePage page(std::move(pageDeps));
        page.resize(1200, 800);
        page.show();
        spinUntil([&] { return !page.showsProgress(); });
        page.repaint();
        const double seconds = clock.nsecsElapsed() / 1e9;
        steady = steady && page.shownIds().size() == listed;
        return seconds;
      },
      [&] {
        sink += device.run([](Connection& c) {
          qint64 n = 0;
          c.query(QStringLiteral("SELECT * FROM lab_cases WHERE deleted = 0"), {}, [&n](const ResultRow& r) {
            for (int i = 0; i < r.columnCount(); ++i) n += r.value(i).isNull() ? 0 : 1;
          });
          return n;
        });
      });
  report({QStringLiteral("lab cases due page opened over 5,000 cases (%1 listed)").arg(listed), millis(paired.subject), millis(paired.baseline),
          ratioText(paired.ratio), QStringLiteral("< 100 ms, every case listed"),
          steady && sink > 0 && paired.subject.median < 0.1});
  device.stop();
}
QIV_BENCH_GOAL(labCasesDueOpening);

}  // namespace
}  // namespace qiv::bench
