// A patient's intake forms page over 300 versions when one more arrives: from
// the store's write to the new version listed and the page painted, against
// the same write seen by a watch of the same forms (the read the page waits
// for; the page and the watch both follow every write of either side). Goal:
// the page shows the change within one frame (16 ms) over the watched read.
#include "bench_record_lists.h"

#include "data/forms/offline_intake_form_repository.h"
#include "presentation/features/intake/intake_form_page.h"

#include <memory>

namespace qiv::bench {
namespace {

constexpr int kVersions = 300;
const QString kIntakePatient = QStringLiteral("r-1");

IntakeForm intakeVersion(int i) {
  IntakeForm f;
  f.id = QStringLiteral("intake-%1").arg(i, 5, 10, QLatin1Char('0'));
  f.patientId = kIntakePatient;
  f.chiefComplaint = QStringLiteral("Pain on the lower left, version %1").arg(i);
  f.conditions = {QStringLiteral("diabetes"), QStringLiteral("hypertension")};
  f.medications = QStringLiteral("Metformin");
  f.allergies = QStringLiteral("Penicillin");
  f.status = i % 3 ? QStringLiteral("completed") : QStringLiteral("draft");
  if (f.status == u"completed") {
    f.signerName = QStringLiteral("Sara Karimi");
    f.signedAt = DateTime::fromMillisecondsSinceEpoch(1734400000000 + qint64(i) * 86400000);
  }
  f.createdAt = DateTime::fromMillisecondsSinceEpoch(1734400000000 + qint64(i) * 86400000);
  return f;
}

void intakeListChangeShown() {
  RecordListBench bench(10);
  BenchDevice& device = bench.device;
  OfflineIntakeFormRepository intakes(*device.db, *device.engine, device.session, *device.permissions);
  for (int i = 0; i < kVersions; ++i) runTask(intakes.saveForm(intakeVersion(i)), std::chrono::minutes(1));
  IntakePageDeps deps;
  deps.intakes = &intakes;
  deps.permissions = device.permissions.get();
  IntakeFormPage page(kIntakePatient, deps);
  if (!RecordListBench::showUntil(page, {900, 800},
                                  [&] { return !page.loading() && page.shownIds().size() == kVersions; }))
    qFatal("the intake page never listed its forms");
  // The baseline's watch follows the same forms as the page's own.
  const std::unique_ptr<ValueWatch<QList<IntakeForm>>> watch = intakes.watchFormsForPatient(kIntakePatient);
  const auto watched = [&watch](const QString& id) {
    if (!watch->value()) return false;
    for (const IntakeForm& f : *watch->value())
      if (f.id == id) return true;
    return false;
  };
  int next = kVersions;
  bool steady = true;
  // Each side waits for its write's commit to the disk, some 200 ms that
  // vary by tens of milliseconds with what else writes to it: a goal of
  // 16 ms over that takes more than nine pairs to settle.
  const Paired paired = interleaveSpans(
      25,
      [&] {
        const IntakeForm form = intakeVersion(next++);
        return RecordListBench::secondsUntil([&] { runTask(intakes.saveForm(form), std::chrono::minutes(1)); },
                                             [&] { return page.shownIds().contains(form.id); }, steady, &page);
      },
      [&] {
        const IntakeForm form = intakeVersion(next++);
        runTask(intakes.saveForm(form), std::chrono::minutes(1));
        steady = spinUntil([&] { return watched(form.id); }) && steady;
      });
  RecordListBench::reportOver(
      QStringLiteral("intake list of 300 versions, a new version shown (%1 ms over the watched read)"), paired,
      QStringLiteral("within 16 ms over the write and watched read"), 0.016, steady);
  bench.stop();
}
QIV_BENCH_GOAL(intakeListChangeShown);

}  // namespace
}  // namespace qiv::bench
