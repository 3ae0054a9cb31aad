// The 3D chart's still picture in the documents, through the app's own
// wiring: the patient summary from the profile's export and the plan PDF
// from the plan's menu each carry the chart image.

#include "core/di/service_registry.h"
#include "core/locale/locale_cubit.h"
#include "data/sync/sync_engine.h"
#include "domain/charting/clinical_record_repository.h"
#include "domain/patients/patient_repository.h"
#include "domain/plans/plan_rules.h"
#include "presentation/features/patient_profile/patient_profile_page.h"
#include "presentation/features/shell/app_root.h"
#include "presentation/features/treatment_plan/plan_detail_body.h"
#include "presentation/features/treatment_plan/treatment_plan_page.h"
#include "support/app/app_harness.h"
#include "support/app/plan_rows.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "uikit/components/async_icon_button.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>

namespace qiv::test {
namespace {

// Builds one finding dated a number of days back, so a set of them can form a history in which
// later work on a tooth follows earlier work.
ClinicalRecord pictureFinding(const QString& patient, const char* id, int tooth, const char* surface,
                              const char* condition, const char* status, int daysAgo) {
  ClinicalRecord r;
  r.id = QString::fromLatin1(id);
  r.patientId = patient;
  r.toothNumber = tooth;
  r.surfaceId = QString::fromLatin1(surface);
  r.conditionCode = QString::fromLatin1(condition);
  r.status = QString::fromLatin1(status);
  // The count is widened to 64 bits before multiplying: one day is already 86,400,000,000
  // microseconds, far beyond a 32-bit int.
  r.dateRecorded = DateTime::now().truncatedToSeconds().add(Micros(-qint64(daysAgo) * 86400 * 1000000));
  return r;
}

// The images `pdfimages -list` finds in a PDF (its two header lines left out).
int imagesIn(const QString& path) {
  // Needs the pdfimages tool on the path. If it cannot start, the output is empty and the answer
  // is 0, which fails the callers' checks for 1 and 2 images.
  QProcess p;
  p.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path});
  p.waitForFinished(safetyNetMs(30000));
  const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
  // Three lines of output mean one image. Empty output would give -2, so the result is held at 0.
  return int(std::max<qsizetype>(0, lines.size() - 2));
}

// Lists the matching files as full paths, leaving out those in before. Called with an empty before
// it gives the snapshot to pass in later, so files from an earlier export are not counted as new.
QStringList newPdfs(const QString& home, const QString& pattern, const QStringList& before) {
  QStringList out;
  // Both folders are searched, so the caller need not know which of them the app saved to. A
  // folder that does not exist adds nothing.
  for (const QString& folder : {QStringLiteral("/Downloads"), QStringLiteral("/Documents")}) {
    QDir dir(home + folder);
    for (const QString& name : dir.entryList({pattern}, QDir::Files, QDir::Name))
      if (!before.contains(dir.filePath(name))) out << dir.filePath(name);
  }
  return out;
}

TEST(WholeAppChartPictures, TheSummaryAndThePlanPdfCarryThe3DChart) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  ASSERT_TRUE(app.waitForSplashDone());
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  const QString patient = QStringLiteral("pictures-p1");
  putPlanPatient(app, patient, "Nima", "Pictures");
  putPlanRows(
      app, patient, QStringLiteral("pictures-plan"), PlanCodes::accepted,
      {{QStringLiteral("pictures-l1"), QStringLiteral("D2391"), 1500, PlanCodes::planned, PlanCodes::accepted, 1}});
  SyncEngine& sync = app.registry().get<SyncEngine>();
  PatientRepository& patients = app.registry().get<PatientRepository>();
  // Each poll runs a sync and then asks the repository, so the test goes on only once the patient
  // can be read through the app's own store.
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] {
        runTask(sync.syncNow());
        return runTask(patients.getPatientById(patient)).has_value();
      },
      90000));

  // Fillings, a crown, an extraction with a planned implant and a root canal.
  ClinicalRecordRepository& chart = app.registry().get<ClinicalRecordRepository>();
  // Tooth 46 has two findings: the extraction completed ten days ago and the implant planned five
  // days ago. Their dates keep the extraction first.
  runTask(chart.saveRecords({pictureFinding(patient, "pictures-f1", 16, "O", "COMPOSITE", "EXISTING", 30),
                             pictureFinding(patient, "pictures-f2", 36, "O", "CARIES", "PLANNED", 20),
                             pictureFinding(patient, "pictures-f3", 11, "WHOLE", "CROWN", "COMPLETED", 20),
                             pictureFinding(patient, "pictures-f4", 46, "WHOLE", "EXTRACT", "COMPLETED", 10),
                             pictureFinding(patient, "pictures-f5", 46, "WHOLE", "IMPLANT", "PLANNED", 5),
                             pictureFinding(patient, "pictures-f6", 21, "WHOLE", "RCT", "COMPLETED", 3)}));
  // The ids are all different, so six records must come back; a smaller count would mean the
  // pictures are drawn from an incomplete chart.
  ASSERT_EQ(runTask(chart.getRecordsForPatient(patient)).size(), 6u);

  // The summary from the profile's export.
  const QStringList beforeSummary = newPdfs(app.home(), QStringLiteral("patient-summary*.pdf"), {});
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient));
  PatientProfilePage* profile = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    profile = app.pageAs<PatientProfilePage>();
    return profile && profile->exportButton() && profile->exportButton()->isVisible();
  })) << app.location().toStdString();
  // The spy has to be connected before the click, or a finish signalled during the click would be
  // missed and the wait would run out.
  QSignalSpy done(profile->exportButton(), &AsyncIconButton::finished);
  ASSERT_TRUE(app.click(profile->exportButton()));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !done.isEmpty(); }, 60000));
  const QStringList summaries = newPdfs(app.home(), QStringLiteral("patient-summary*.pdf"), beforeSummary);
  // Exactly one new file is required before summaries[0] is read, which also makes sure the images
  // are counted in the file this export made.
  ASSERT_EQ(summaries.size(), 1);
  EXPECT_EQ(imagesIn(summaries[0]), 1) << summaries[0].toStdString();

  // The plan PDF from the plan's menu: the chart today and after the plan.
  const QStringList beforePlan = newPdfs(app.home(), QStringLiteral("treatment-plan-*.pdf"), {});
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient + QStringLiteral("/treatment-plans")));
  QPointer<TreatmentPlanPage> page;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    page = app.pageAs<TreatmentPlanPage>();
    // The body is taken only in the single layout, where the page shows one plan, so the menu
    // choice below applies to the seeded one.
    return page && page->layoutShown() == TreatmentPlanPage::Layout::single && page->body();
  })) << app.location().toStdString();
  PlanDetailBody* body = page->body();
  body->chooseMenu(QStringLiteral("pdf"));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !body->exporting(); }, 60000));
  const QStringList plans = newPdfs(app.home(), QStringLiteral("treatment-plan-*.pdf"), beforePlan);
  ASSERT_EQ(plans.size(), 1);
  // Two pictures are expected here against one in the summary, because the plan shows the chart in
  // two states.
  EXPECT_EQ(imagesIn(plans[0]), 2) << plans[0].toStdString();
}

}  // namespace
}  // namespace qiv::test
