// The lab cases due page opened over 5,000 cases late or due within the week
// (for 1,000 patients, whose names the page reads with them; those of the
// archived ones are left out): read through
// the practice worklists, listed by its model and painted as cards, against
// a plain read of the same rows. Goal: under 100 ms, every case listed.
// Before the cards were painted by a delegate the page built a widget per
// case.
#include "bench_record_lists.h"

#include "data/analytics/local_operations_service.h"
#include "data/local/tables/lab_cases_table.h"
#include "presentation/features/lab_case/lab_cases_due_page.h"

#include <chrono>

namespace qiv::bench {
namespace {

constexpr int kCases = 5000;

void labCasesDueOpening() {
  RecordListBench bench;
  const DateTime now = DateTime::now();
  const QString clinic = bench.clinic();
  bench.write([now, clinic](Connection& t) {
    for (int i = 0; i < kCases; ++i) {
      // From three weeks late to six days ahead.
      const DateTime due = now.add(std::chrono::hours(24 * (i % 27 - 20)));
      t.insert(LabCasesCompanion::insert(QStringLiteral("lab-%1").arg(i), QStringLiteral("r-%1").arg(i % 1000),
                                         QStringLiteral("Apex Lab %1").arg(i % 7),
                                         now.add(-std::chrono::hours(24 * 30)), due, now, clinic, now));
    }
  });
  OperationsDeps deps;
  deps.settings = [] { return OperationsSettings{}; };
  deps.viewer = [] { return OperationsViewer{}; };
  LocalOperationsService operations(*bench.device.db, std::move(deps));
  // The worklist leaves out the cases of archived patients (every eleventh).
  const qsizetype listed = runTask(operations.labCasesDue(), std::chrono::minutes(2)).size();
  bool steady = listed > kCases * 9 / 10;
  qint64 sink = 0;
  const Paired paired = interleaveSpans(
      9,
      [&] {
        return RecordListBench::secondsToPaintedPage<LabCasesDuePage>(
            [&operations] {
              LabCasesDuePageDeps pageDeps;
              pageDeps.operations = &operations;
              pageDeps.labMember = [] { return false; };
              pageDeps.allowsLocation = [](const QString&) { return true; };
              pageDeps.staffBy = [](QWidget*, const std::optional<QString>&) -> std::optional<QString> {
                return QStringLiteral("By Dr Owner");
              };
              return std::make_unique<LabCasesDuePage>(std::move(pageDeps));
            },
            [](const LabCasesDuePage& page) { return !page.showsProgress(); },
            [&](const LabCasesDuePage& page) { steady = steady && page.shownIds().size() == listed; });
      },
      [&] { sink += bench.plainRead(QStringLiteral("SELECT * FROM lab_cases WHERE deleted = 0")); });
  report({QStringLiteral("lab cases due page opened over 5,000 cases (%1 listed)").arg(listed), millis(paired.subject),
          millis(paired.baseline), ratioText(paired.ratio), QStringLiteral("< 100 ms, every case listed"),
          steady && sink > 0 && paired.subject.median < 0.1});
  bench.stop();
}
QIV_BENCH_GOAL(labCasesDueOpening);

}  // namespace
}  // namespace qiv::bench
