// Intake forms through the app's own wiring: a completed intake written on a
// second device of the clinic reaches this one through the local backend and
// feeds its safety picture, prescription checks, summary PDF and timeline; a
// draft never replaces it, here or on the server; this device's own signed
// intake sends its signature through the pending-upload retrier.

#include "core/di/service_registry.h"
#include "core/utils/sync_date.h"
#include "data/forms/offline_intake_form_repository.h"
#include "data/imaging/radiograph_storage.h"
#include "data/local/connection.h"
#include "data/local/tables/intake_forms_table.h"
#include "data/prescriptions/patient_safety_watch.h"
#include "data/prescriptions/rx_patient_safety_reader.h"
#include "data/sync/pending_upload_retrier.h"
#include "data/sync/sync_engine.h"
#include "domain/forms/intake_form_repository.h"
#include "domain/patients/patient_repository.h"
#include "domain/prescriptions/drug_catalog.h"
#include "domain/prescriptions/rx_safety_checks.h"
#include "presentation/features/intake/intake_form_page.h"
#include "presentation/features/patients/summary_pdf.h"
#include "presentation/features/timeline/patient_timeline_page.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/synced_device.h"
#include "uikit/components/list_row.h"
#include "uikit/pdf/pdf_document.h"
#include "uikit/pdf/pdf_readback.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>

namespace qiv::test {
namespace {

// Another device of the clinic with its own intake store.
class IntakeDevice : public SyncedDevice {
 public:
  IntakeDevice(const QString& path, BackendStandIn& standIn, const BackendStandIn::Account& member)
      : SyncedDevice(path, standIn, member, UserRole::dentist) {
    session.isProvider = true;
    intakes = std::make_unique<OfflineIntakeFormRepository>(*db, *engine, session, *permissions);
  }
  ~IntakeDevice() override {
    stop();
    intakes.reset();
  }
  std::unique_ptr<OfflineIntakeFormRepository> intakes;
};

IntakeForm completedIntake(const QString& id, const QString& patientId) {
  IntakeForm f;
  f.id = id;
  f.patientId = patientId;
  f.chiefComplaint = QStringLiteral("Swollen gum");
  f.conditions = {QStringLiteral("anticoagulants")};
  f.allergies = QStringLiteral("Penicillin");
  f.status = QStringLiteral("completed");
  f.signerName = QStringLiteral("Sara Karimi");
  f.signedAt = DateTime::now().truncatedToSeconds();
  f.createdAt = DateTime::now().truncatedToSeconds();
  return f;
}

QByteArray signaturePicture() {
  QImage image(200, 60, QImage::Format_RGB32);
  image.fill(Qt::white);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

TEST(WholeAppForms, ACompletedIntakeFromAnotherDeviceFeedsTheChecksAndStaysCompleted) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ServiceRegistry& registry = app.registry();
  ASSERT_TRUE(registry.isRegistered<IntakeFormRepository>());
  ASSERT_TRUE(registry.isRegistered<PendingIntakeRepository>());
  Patient patient;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const Patient& p : runTask(registry.get<PatientRepository>().getAllPatients()))
      if (p.status == u"active") patient = p;
    return !patient.id.isEmpty();
  }));

  // The second device completes the patient's intake: penicillin, blood thinners.
  QTemporaryDir secondHome;
  const auto member = app.backend().addMember(app.demoClinicId(), QStringLiteral("intake-second@clinic.test"),
                                              QStringLiteral("second-pass-1"), QStringLiteral("dentist"));
  IntakeDevice second(QDir(secondHome.path()).filePath(QStringLiteral("second.db")), app.backend(), member);
  const IntakeForm intake = completedIntake(QStringLiteral("intake-app-1"), patient.id);
  runTask(second.intakes->saveForm(intake));
  second.sync();
  const auto served = app.backend().row(QStringLiteral("intake_forms"), intake.id);
  ASSERT_TRUE(served);
  EXPECT_EQ(served->value("created_by", std::string()), member.userId.toStdString());

  // This device pulls it through its own registrations.
  IntakeFormRepository& intakes = registry.get<IntakeFormRepository>();
  std::optional<IntakeForm> latest;
  for (int i = 0; i < 3 && !latest; ++i) {
    runTask(registry.get<SyncEngine>().syncNow());
    latest = runTask(intakes.getLatestForPatient(patient.id));
  }
  ASSERT_TRUE(latest);
  EXPECT_EQ(latest->allergies, "Penicillin");

  // The prescription checks: the allergy and the blood thinners, and amoxicillin warns.
  const RxPatientSafety picture = runTask(registry.get<RxPatientSafetyReader>().load(patient.id, false));
  EXPECT_TRUE(picture.recordsRead);
  EXPECT_TRUE(picture.allergies.join(u' ').contains(QStringLiteral("Penicillin")))
      << picture.allergies.join(u'|').toStdString();
  EXPECT_TRUE(picture.medications.contains(QStringLiteral("Blood thinners")))
      << picture.medications.join(u'|').toStdString();
  const RxSafetyReport report =
      evaluateRxSafety(picture, {DrugCatalog::builtIn().byId(QStringLiteral("amoxicillin"))->toMedication(false)});
  EXPECT_FALSE(report.allergies.isEmpty());

  // The live picture behind the safety strip.
  auto stream = registry.get<PatientSafetyStreams>().open(patient.id, false);
  stream->listen();
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return stream->latest() && stream->latest()->safety.allergies.join(u' ').contains(QStringLiteral("Penicillin"));
  }));
  EXPECT_TRUE(stream->hasIntake());
  stream.reset();

  // The summary PDF prints the intake, its conditions by their labels.
  const PatientSummaryData summary = runTask(registry.get<PatientSummaryPdf>().gather(patient, false));
  ASSERT_TRUE(summary.intake.isRead());
  const QString summaryText = PdfReadback(PatientSummaryPdf::layout(summary)->toBytes()).text().simplified();
  EXPECT_TRUE(summaryText.contains(QStringLiteral("Patient intake"))) << summaryText.toStdString();
  EXPECT_TRUE(summaryText.contains(QStringLiteral("Blood thinners"))) << summaryText.toStdString();

  // The timeline reads the intake forms and filled forms of this device.
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient.id + QStringLiteral("/timeline")));
  auto* timeline = app.pageAs<PatientTimelinePage>();
  ASSERT_TRUE(timeline);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !timeline->cubit().state().intakeForms.isEmpty(); }));
  EXPECT_FALSE(timeline->sourcesNote()->text().contains(QStringLiteral("intake"), Qt::CaseInsensitive))
      << timeline->sourcesNote()->text().toStdString();

  // The patient's intake page, reached through the route table, lists it completed.
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient.id + QStringLiteral("/intake")));
  auto* intakePage = app.pageAs<IntakeFormPage>();
  ASSERT_TRUE(intakePage);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return intakePage->shownIds().contains(intake.id); }));
  EXPECT_TRUE(intakePage->rowOf(intake.id)->subtitle().contains(
      QStringLiteral("Sara Karimi")))  // a completed one names its signer
      << intakePage->rowOf(intake.id)->subtitle().toStdString();

  // A draft under its id is refused here, and by the server when another device sends one.
  IntakeForm draft = intake;
  draft.status = QStringLiteral("draft");
  draft.allergies.clear();
  EXPECT_THROW(runTask(intakes.saveForm(draft)), IntakeFormCompletedException);
  Json sent = OfflineIntakeFormRepository::payloadOf(second.run([id = intake.id](Connection& c) {
    return *c.selectOne<IntakeFormsTable>(QStringLiteral("WHERE id = ?"), {id});
  }));
  sent["status"] = "draft";
  sent["allergies"] = "";
  sent["updated_at"] = SyncDate::toIso(DateTime::now().add(std::chrono::seconds(60)));
  runTask(second.engine->enqueueUpsert(QStringLiteral("intake_forms"), intake.id, sent));
  second.sync();
  EXPECT_EQ(app.backend().row(QStringLiteral("intake_forms"), intake.id)->value("status", std::string()), "completed");
  EXPECT_EQ(app.backend().row(QStringLiteral("intake_forms"), intake.id)->value("allergies", std::string()),
            "Penicillin");

  // This device's own signed intake: the signature goes up through the retrier.
  IntakeForm own = completedIntake(QStringLiteral("intake-app-2"), patient.id);
  own.signaturePath = registry.get<RadiographStorage>().saveBytes(signaturePicture(), QStringLiteral("png"));
  runTask(intakes.saveForm(own));
  // A pass asked while the app's own runs does nothing: each look asks for one more.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(registry.get<PendingUploadRetrier>().runOnce());
    const auto now = runTask(intakes.getFormById(own.id));
    return now && now->signatureUrl && !now->signatureUrl->isEmpty();
  }));
  runTask(registry.get<SyncEngine>().syncNow());
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto row = app.backend().row(QStringLiteral("intake_forms"), own.id);
    return row && row->value("signature_url", Json()).is_string();
  }));
}

}  // namespace
}  // namespace qiv::test
