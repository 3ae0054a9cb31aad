// Prescriptions through the app's own wiring: the stores and the patient
// safety picture the composition root registers, the real store, and a second
// device of the clinic through the local backend on 127.0.0.1.

#include "core/di/service_registry.h"
#include "data/prescriptions/rx_patient_safety_reader.h"
#include "data/sync/sync_engine.h"
#include "domain/interview/interview_records.h"
#include "domain/interview/interview_repository.h"
#include "domain/patients/patient_repository.h"
#include "domain/prescriptions/drug_catalog.h"
#include "domain/prescriptions/prescription_repository.h"
#include "domain/prescriptions/rx_acknowledgements.h"
#include "domain/prescriptions/rx_interview_facts.h"
#include "domain/prescriptions/rx_safety_checks.h"
#include "domain/prescriptions/rx_sign_acknowledgements.h"
#include "presentation/features/clinical_pdf/clinical_pdf.h"
#include "presentation/features/patients/summary_pdf.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/rx_device_fixture.h"
#include "uikit/pdf/pdf_document.h"
#include "uikit/pdf/pdf_readback.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QTemporaryDir>

namespace qiv::test {
namespace {

QString rxPdfText(const std::shared_ptr<PdfDocument>& doc) {
  // pdftotext breaks lines where the layout does; words are what the tests compare.
  return PdfReadback(doc->toBytes()).text().simplified();
}

TEST(WholeAppPrescriptions, AScriptSignedWithAcknowledgementsTravelsAndPrints) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ServiceRegistry& registry = app.registry();
  ASSERT_TRUE(registry.isRegistered<PrescriptionRepository>());
  ASSERT_TRUE(registry.isRegistered<RxTemplateRepository>());
  ASSERT_TRUE(registry.isRegistered<RxPatientSafetyReader>());
  // The demo clinic's patients reach this device with the first pull after sign-in.
  Patient patient;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const Patient& p : runTask(registry.get<PatientRepository>().getAllPatients()))
      if (p.status == u"active") patient = p;
    return !patient.id.isEmpty();
  }));

  // A second device of the clinic: a dentist signs a script despite its warnings.
  QTemporaryDir secondHome;
  const auto member = app.backend().addMember(app.demoClinicId(), QStringLiteral("rx-second@clinic.test"),
                                              QStringLiteral("second-pass-1"), QStringLiteral("dentist"));
  RxDevice second(QDir(secondHome.path()).filePath(QStringLiteral("second.db")), app.backend(), member,
                  UserRole::dentist);
  const QList<Medication> lines{DrugCatalog::builtIn().byId(QStringLiteral("ibuprofen"))->toMedication(false),
                                DrugCatalog::builtIn().byId(QStringLiteral("naproxen"))->toMedication(false)};
  RxPatientSafety picture;
  picture.recordsRead = false;
  const RxSafetyReport report = evaluateRxSafety(picture, lines);
  ASSERT_EQ(report.duplicates.size(), 1);
  ASSERT_TRUE(rxReportNeedsAcknowledgement(report, picture.recordsRead));
  Prescription rx;
  rx.id = QStringLiteral("rx-app-1");
  rx.patientId = patient.id;
  rx.date = DateTime::now().truncatedToSeconds();
  rx.doctorName = QStringLiteral("Dr Second");
  rx.status = QStringLiteral("draft");
  rx.medicationsJson = encodeMedications(lines);
  runTask(second.prescriptions->savePrescription(rx));
  const Prescription signedRx =
      rx.copyWith(QStringLiteral("Dr Second"),
                  stampRxReport(rx.medicationsJson, report, member.userId, QStringLiteral("Short course"), false),
                  DateTime::now().truncatedToSeconds());
  runTask(second.prescriptions->savePrescription(signedRx));
  second.sync();
  ASSERT_TRUE(app.backend().row(QStringLiteral("prescriptions"), rx.id));

  // The app pulls it into its store through its own registrations.
  SyncEngine& sync = registry.get<SyncEngine>();
  QList<Prescription> here;
  for (int i = 0; i < 3 && here.isEmpty(); ++i) {
    runTask(sync.syncNow());
    here = runTask(registry.get<PrescriptionRepository>().getPrescriptionsForPatient(patient.id));
  }
  ASSERT_EQ(here.size(), 1);
  EXPECT_EQ(here.first().status, QStringLiteral("signed"));
  EXPECT_EQ(here.first().medicationsJson, signedRx.medicationsJson);
  const QList<RxAcknowledgement> acks = readRxAcknowledgements(here.first().medicationsJson);
  ASSERT_FALSE(acks.isEmpty());
  EXPECT_EQ(acks.first().by, member.userId);

  // A signed script is not changed through this device's store.
  EXPECT_THROW(runTask(registry.get<PrescriptionRepository>().savePrescription(rx)), SignedPrescriptionRefused);

  // The patient summary prints it, and the script's own PDF its acknowledgements.
  const PatientSummaryData summary = runTask(registry.get<PatientSummaryPdf>().gather(patient, false));
  ASSERT_TRUE(summary.prescriptions.isRead());
  ASSERT_EQ(summary.prescriptions.value.size(), 1);
  const QString summaryText = rxPdfText(PatientSummaryPdf::layout(summary));
  EXPECT_TRUE(summaryText.contains(QStringLiteral("Ibuprofen"))) << summaryText.toStdString();
  RxPdfData d;
  d.clinicName = QStringLiteral("Demo Dental");
  d.patientName = patient.firstName;
  d.prescription = here.first();
  const QString scriptText = rxPdfText(ClinicalPdf::prescriptionDocument(d, std::nullopt));
  EXPECT_TRUE(scriptText.contains(QStringLiteral("two drugs of the same kind"))) << scriptText.toStdString();
  EXPECT_TRUE(scriptText.contains(QStringLiteral("Signed without an allergy check"))) << scriptText.toStdString();
  EXPECT_TRUE(scriptText.contains(QStringLiteral("Reason: Short course"))) << scriptText.toStdString();

  // The app's own safety picture of the patient reads the record, intake,
  // alerts and what the patient told in interviews.
  ASSERT_TRUE(registry.isRegistered<RxInterviewFacts>());
  EXPECT_TRUE(registry.get<RxInterviewFacts>().available());
  RxSafetyReport before =
      evaluateRxSafety(runTask(registry.get<RxPatientSafetyReader>().load(patient.id, false)),
                       {DrugCatalog::builtIn().byId(QStringLiteral("amoxicillin"))->toMedication(false)});
  ASSERT_TRUE(before.allergies.isEmpty()) << "the demo patient's record holds no penicillin allergy";

  // A penicillin allergy the patient told in a pre-visit interview, not filed
  // into the record yet, warns against amoxicillin.
  InterviewRepository& interviews = registry.get<InterviewRepository>();
  Interview interview;
  interview.id = QStringLiteral("iv-rx-told");
  interview.patientId = patient.id;
  interview.startedAt = DateTime::now();
  runTask(interviews.saveInterview(interview));
  InterviewItem allergyTold;
  allergyTold.id = QStringLiteral("iv-rx-told-allergy");
  allergyTold.interviewId = interview.id;
  allergyTold.patientId = patient.id;
  allergyTold.attr = QStringLiteral("allergy.current");
  allergyTold.text = QStringLiteral("penicillin");
  allergyTold.recordedAt = DateTime::now();
  runTask(interviews.saveItems({allergyTold}));
  const RxPatientSafety own = runTask(registry.get<RxPatientSafetyReader>().load(patient.id, false));
  EXPECT_TRUE(own.recordsRead);
  EXPECT_EQ(own.toldAllergyTexts(), QStringList{QStringLiteral("penicillin")});
  ASSERT_EQ(own.told.size(), 1u);
  EXPECT_EQ(own.told.front().itemId, allergyTold.id);
  const RxSafetyReport after =
      evaluateRxSafety(own, {DrugCatalog::builtIn().byId(QStringLiteral("amoxicillin"))->toMedication(false)});
  ASSERT_EQ(after.allergies.size(), 1);
  EXPECT_TRUE(after.allergies.first().toldAt.has_value());
}

}  // namespace
}  // namespace qiv::test
