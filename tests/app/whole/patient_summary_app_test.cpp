// The patient summary PDF as the profile's export makes it through the app's
// own wiring: the plan and the balance come from their stores.

#include "core/di/service_registry.h"
#include "core/locale/locale_cubit.h"
#include "data/sync/sync_engine.h"
#include "domain/charting/plan_ports.h"
#include "domain/forms/intake_form_repository.h"
#include "domain/patients/patient_context_builder.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/patient_profile/patient_profile_page.h"
#include "presentation/features/patient_profile/safety_strip.h"
#include "presentation/features/shell/app_root.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "uikit/components/async_icon_button.h"
#include "uikit/pdf/pdf_readback.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>

namespace qiv::test {
namespace {

// Exports a patient summary PDF from the profile page of a running app and checks the text read
// back from it. The first test puts a patient row on the local backend, pulls it in with a sync
// and writes a plan and a charge through the app's repositories; the second takes a patient the
// app already has and saves an intake form. Both set US English before opening the profile,
// because the expected strings are English. The exported file is found by comparing the Downloads
// listing before and after the click.
QString summaryWire(const DateTime& t) { return t.toUtc().toIso8601String(); }

// The plan id is fixed here and must stay equal to the id of the plan these lines are saved with.
// The fee is given in whole currency units, so 1250000 is stored as 1250000 *
// Money::kUnitsPerWhole. The code doubles as the description, so a line left out of the PDF leaves
// no trace of its code in either field.
TreatmentPlanItem summaryLine(const char* id, const char* code, int tooth, const char* status, qint64 fee, int seq) {
  TreatmentPlanItem item;
  item.id = QString::fromLatin1(id);
  item.planId = QStringLiteral("summary-plan");
  item.toothNumber = tooth;
  item.procedureCode = QString::fromLatin1(code);
  item.description = QString::fromLatin1(code);
  item.fee = Money::fromUnits(fee * Money::kUnitsPerWhole);
  item.status = QString::fromLatin1(status);
  item.sequenceOrder = seq;
  return item;
}

// The owner exports the summary from the patient's profile: the file in
// Downloads prints the balance the ledger holds and the plan's open line,
// not "Not available on this device".
TEST(WholeAppPatientSummary, TheProfilesExportPrintsTheBalanceAndTheOpenPlan) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  ASSERT_TRUE(app.waitForSplashDone());
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  const QString clinic = app.demoClinicId();
  const QString patient = QStringLiteral("summary-p1");
  const QString stamp = summaryWire(DateTime::now());
  // The row goes to the backend and not into the app's store, which is why the wait below has to
  // sync before the patient can be found.
  app.backend().putRow(QStringLiteral("patients"), Json{{"id", patient},
                                                        {"clinic_id", clinic},
                                                        {"first_name", "Parisa"},
                                                        {"last_name", "Summary"},
                                                        {"status", "active"},
                                                        {"created_at", stamp},
                                                        {"updated_at", stamp},
                                                        {"deleted", false}});
  SyncEngine& sync = app.registry().get<SyncEngine>();
  PatientRepository& patients = app.registry().get<PatientRepository>();
  // Every round syncs again before it looks, so a first sync that brings nothing does not fail the
  // test. The plan and the charge below refer to this patient, so they are written only after the
  // row has arrived.
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] {
        runTask(sync.syncNow());
        return runTask(patients.getPatientById(patient)).has_value();
      },
      90000));

  // A plan with a finished cleaning and an open filling; a charge of 1,250,000.
  TreatmentPlan plan;
  plan.id = QStringLiteral("summary-plan");
  plan.patientId = patient;
  plan.planDate = DateTime::now().truncatedToSeconds();
  plan.createdAt = plan.planDate;
  runTask(app.registry().get<TreatmentPlanRepository>().savePlanWithItems(
      plan, {summaryLine("summary-l1", "D1110", 16, "Completed", 500000, 1),
             summaryLine("summary-l2", "D2391", 36, "Planned", 1250000, 2)}));
  LedgerEntry charge;
  charge.id = QStringLiteral("summary-charge");
  charge.patientId = patient;
  charge.type = QStringLiteral("Charge");
  // The charge equals the fee of the open line, so the bare number could come from either one. The
  // PDF check therefore looks for the amount together with its "Account balance" label.
  charge.amount = Money::fromUnits(1250000 * Money::kUnitsPerWhole);
  charge.date = DateTime::now().truncatedToSeconds();
  charge.description = QStringLiteral("Filling");
  runTask(app.registry().get<LedgerRepository>().addLedgerEntry(charge));

  // The clinical note's "Prefill from the chart" reads the same plan: its open line is planned work.
  const SoapPrefill prefill = runTask(app.registry().get<PatientContextBuilder>().buildSoapPrefill(
      patient, false, [](int tooth) { return QString::number(tooth); }));
  // Had the plans been unreadable, the number of planned items would say nothing about how
  // completed lines are filtered, so this is checked first.
  EXPECT_FALSE(prefill.unread.contains(QStringLiteral("plans"))) << prefill.unread.join(u',').toStdString();
  // Of the two saved lines the completed one on tooth 16 drops out and the planned one on tooth 36
  // stays. The check is fatal because first() below needs a non-empty list.
  ASSERT_EQ(prefill.plannedItems.size(), 1) << prefill.plannedItems.join(u'|').toStdString();
  EXPECT_TRUE(prefill.plannedItems.first().contains(u"36")) << prefill.plannedItems.first().toStdString();

  const QDir downloads(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
  // Downloads may already hold summaries from earlier runs. Listing them before the click lets the
  // new file be told apart by name.
  const QStringList before = downloads.entryList({QStringLiteral("patient-summary*.pdf")}, QDir::Files);
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient));
  PatientProfilePage* profile = nullptr;
  // The page pointer is fetched again in every round, since the page may not be up yet right after
  // the navigation, and the click needs a visible button.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    profile = app.pageAs<PatientProfilePage>();
    return profile && profile->exportButton() && profile->exportButton()->isVisible();
  })) << app.location().toStdString();
  // The spy is attached before the click, so a finish signalled during the click itself is still
  // counted.
  QSignalSpy done(profile->exportButton(), &AsyncIconButton::finished);
  ASSERT_TRUE(app.click(profile->exportButton()));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !done.isEmpty(); }, 60000));
  QStringList made = downloads.entryList({QStringLiteral("patient-summary*.pdf")}, QDir::Files);
  // What remains is the set of names that were not there before. An export that reused an old name
  // would leave nothing here and fail the count below.
  for (const QString& old : before) made.removeAll(old);
  ASSERT_EQ(made.size(), 1) << downloads.path().toStdString();
  QFile file(downloads.filePath(made.first()));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // simplified() turns line breaks and runs of spaces into single spaces, so a label and its value
  // can be matched as one phrase wherever the layout put them.
  const QString text = PdfReadback(file.readAll()).text().simplified();
  EXPECT_FALSE(text.contains(u"Not available on this device")) << text.toStdString();
  EXPECT_TRUE(text.contains(u"Account balance 1,250,000")) << text.toStdString();
  EXPECT_TRUE(text.contains(u"Treatment plan")) << text.toStdString();
  EXPECT_TRUE(text.contains(u"D2391")) << "the open line";
  EXPECT_TRUE(text.contains(u"(#36)")) << text.toStdString();
  EXPECT_FALSE(text.contains(u"D1110")) << "a completed line is not printed";
}

// The summary PDF the profile's export writes, read back as text.
QString exportedSummaryText(AppHarness& app, PatientProfilePage* profile) {
  // Every failure gives an empty string: a refused click, no finish in time, a number of new files
  // other than one, or a file that cannot be opened. Callers must check for empty text before they
  // look for words in it.
  const QDir downloads(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
  const QStringList before = downloads.entryList({QStringLiteral("patient-summary*.pdf")}, QDir::Files);
  QSignalSpy done(profile->exportButton(), &AsyncIconButton::finished);
  if (!app.click(profile->exportButton())) return {};
  if (!AppHarness::waitUntil([&] { return !done.isEmpty(); }, 60000)) return {};
  QStringList made = downloads.entryList({QStringLiteral("patient-summary*.pdf")}, QDir::Files);
  for (const QString& old : before) made.removeAll(old);
  if (made.size() != 1) return {};
  QFile file(downloads.filePath(made.first()));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return PdfReadback(file.readAll()).text().simplified();
}

// What the patient ticked on the intake form reaches the profile's medical
// alerts card and the summary PDF: "Blood thinners" (stored as
// anticoagulants) as a condition, the latex box among the allergies, beside
// the allergy the patient wrote.
TEST(WholeAppPatientSummary, AnIntakesConditionsAndAllergiesAreOnTheAlertsCardAndInThePdf) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  ASSERT_TRUE(app.waitForSplashDone());
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  ServiceRegistry& registry = app.registry();
  Patient patient;
  // The empty id means that no patient has been picked yet. It makes the first active patient
  // stick, though the loop runs on over the rest.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const Patient& p : runTask(registry.get<PatientRepository>().getAllPatients()))
      if (p.status == u"active" && patient.id.isEmpty()) patient = p;
    return !patient.id.isEmpty();
  }));
  IntakeForm intake;
  intake.id = QStringLiteral("summary-intake-1");
  intake.patientId = patient.id;
  intake.chiefComplaint = QStringLiteral("Loose filling");
  // The three ticks should end up in different places: anticoagulants as the condition "Blood
  // thinners", latex_allergy among the allergies, and asthma not among the conditions on the card.
  intake.conditions = {QStringLiteral("anticoagulants"), QStringLiteral("latex_allergy"), QStringLiteral("asthma")};
  intake.allergies = QStringLiteral("Penicillin");
  intake.status = QStringLiteral("completed");
  intake.signerName = patient.firstName;
  intake.signedAt = DateTime::now().truncatedToSeconds();
  intake.createdAt = DateTime::now().truncatedToSeconds();
  runTask(registry.get<IntakeFormRepository>().saveForm(intake));

  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient.id));
  PatientProfilePage* profile = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    profile = app.pageAs<PatientProfilePage>();
    return profile && profile->safetyStrip() && profile->exportButton() && profile->exportButton()->isVisible();
  })) << app.location().toStdString();
  PatientSafetyStrip* strip = profile->safetyStrip();
  // The lines are read from the strip on each call, so this can be polled while the card is still
  // filling. Kind and text must match on the same line, so "Latex" listed as a condition would not
  // pass as an allergy.
  const auto shows = [&](SafetyLineKind kind, const QString& text) {
    const QList<SafetyStripLine>& lines = strip->shownLines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const SafetyStripLine& l) { return l.kind == kind && l.text.contains(text); });
  };
  // Waiting for this line first gives the asthma check below its meaning: on a card that is still
  // empty, asthma would be missing as well.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return shows(SafetyLineKind::condition, QStringLiteral("Blood thinners")); }))
      << "the ticked blood thinners are not on the medical alerts card";
  EXPECT_TRUE(shows(SafetyLineKind::allergy, QStringLiteral("Penicillin")));
  EXPECT_TRUE(shows(SafetyLineKind::allergy, QStringLiteral("Latex")));
  EXPECT_FALSE(shows(SafetyLineKind::condition, QStringLiteral("Asthma"))) << "not a condition that gates treatment";
  app.shootEveryLook(QStringLiteral("patient_profile"), QStringLiteral("intake_alerts"), 1280, 800);

  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient.id));
  // The pointer is fetched again after the navigation, so the export runs on the page the app
  // shows now.
  profile = app.pageAs<PatientProfilePage>();
  ASSERT_TRUE(profile && AppHarness::waitUntil([&] { return profile->exportButton()->isVisible(); }));
  const QString text = exportedSummaryText(app, profile);
  ASSERT_FALSE(text.isEmpty()) << "no summary was written";
  EXPECT_TRUE(text.contains(u"Blood thinners")) << text.toStdString();
  EXPECT_TRUE(text.contains(u"Latex")) << text.toStdString();
  EXPECT_TRUE(text.contains(u"Penicillin")) << text.toStdString();
}

}  // namespace
}  // namespace qiv::test
