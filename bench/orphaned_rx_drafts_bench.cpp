// The page of unsigned drafts left by staff whose access was turned off,
// opened over 5,000 such drafts (for 1,000 patients, whose names the page
// reads with them) by a member who signs: read through the drafts' source,
// listed by its model and painted as cards with their delete buttons,
// against a plain read of the same rows. Goal: under 100 ms, every draft
// listed. Before the cards were painted by a delegate the page built a
// widget per draft.
#include "bench_record_lists.h"

#include "data/local/tables/prescriptions_table.h"
#include "data/prescriptions/orphaned_rx_drafts.h"
#include "presentation/features/prescription/orphaned_rx_drafts_page.h"

#include <chrono>

namespace qiv::bench {
namespace {

constexpr int kDrafts = 5000;

void orphanedRxDraftsOpening() {
  RecordListBench bench;
  BenchDevice& device = bench.device;
  const QString clinic = bench.clinic();
  bench.write([clinic](Connection& t) {
    // The members are known, and the drafts' author is none of them.
    t.execute(QStringLiteral("INSERT INTO clinic_members (id, clinic_id, user_id, role, status, updated_at) VALUES "
                             "('m-here', ?, 'u-here', 'dentist', 'active', 1)"),
              {clinic});
  });
  bench.writePrescriptions(kDrafts, [](int i, PrescriptionsCompanion& row) {
    row.patientId = QStringLiteral("r-%1").arg(i % 1000);
    row.medicationsJson =
        QStringLiteral(R"([{"name":"Amoxicillin 500 mg"},{"name":"Ibuprofen 400 mg"},{"name":"Chlorhexidine %1"}])")
            .arg(i);
    row.doctorName = QStringLiteral("Dr Gone");
    row.status = QStringLiteral("draft");
    row.createdBy = std::optional<QString>(QStringLiteral("u-gone-%1").arg(i % 3));
  });
  OrphanedRxDraftsSource source(*device.db, [clinic] { return clinic; });
  // Archived patients' drafts are listed too: only a deleted patient's leave.
  const qsizetype listed = runTask(source.read(), std::chrono::minutes(2)).size();
  bool steady = listed == kDrafts;
  qint64 sink = 0;
  const Paired paired = interleaveSpans(
      9,
      [&] {
        return RecordListBench::secondsToPaintedPage<OrphanedRxDraftsPage>(
            [&device, clinic] {
              OrphanedRxDraftsDeps deps;
              deps.source = [&device, clinic] {
                return std::make_unique<OrphanedRxDraftsSource>(*device.db, [clinic] { return clinic; });
              };
              deps.rules.chartWrite = [] { return true; };
              deps.rules.sign = [] { return true; };
              return std::make_unique<OrphanedRxDraftsPage>(std::move(deps));
            },
            [](const OrphanedRxDraftsPage& page) { return !page.showsProgress(); },
            [&](const OrphanedRxDraftsPage& page) {
              steady = steady && page.shownIds().size() == listed && page.actionsOffered();
            });
      },
      [&] { sink += bench.plainRead(QStringLiteral("SELECT * FROM prescriptions WHERE deleted = 0")); });
  report({QStringLiteral("unsigned drafts page opened over 5,000 drafts (%1 listed)").arg(listed),
          millis(paired.subject), millis(paired.baseline), ratioText(paired.ratio),
          QStringLiteral("< 100 ms, every draft listed"), steady && sink > 0 && paired.subject.median < 0.1});
  bench.stop();
}
QIV_BENCH_GOAL(orphanedRxDraftsOpening);

}  // namespace
}  // namespace qiv::bench
