#include "presentation/features/clinical_pdf/clinical_pdf.h"

#include "clinical_pdf_fixture.h"
#include "core/errors/app_exception.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"

namespace qiv {
namespace {

using test::readable;

Prescription script(const char* status) {
  Prescription rx;
  rx.id = QStringLiteral("ab-12-cd-34-ef-56");
  rx.patientId = QStringLiteral("p");
  rx.date = DateTime::local(2026, 5, 2, 10);
  rx.status = QString::fromLatin1(status);
  if (rx.status == u"signed") rx.signedAt = DateTime::local(2026, 5, 3, 10);
  rx.doctorName = QStringLiteral("Dr Amini");
  rx.notes = QStringLiteral("After meals");
  rx.medicationsJson = QStringLiteral(
      R"([{"name":"Amoxicillin","dosage":"500mg","dose":"1 cap","frequency":"TID","duration":"7 days","quantity":"21"}])");
  rx.imagesJson = QStringLiteral(R"([{"path":"/a.png"},{"path":"/broken.png"},{"path":"/c.png"}])");
  return rx;
}

// Sources over one patient; `failAlerts` makes the alert read throw.
RxPdfSources sources(bool failAlerts, bool withAllergy) {
  RxPdfSources s;
  s.patient = [](QString) -> QCoro::Task<std::optional<Patient>> {
    Patient p;
    p.id = QStringLiteral("p");
    p.fileNumber = QStringLiteral("42");
    p.dateOfBirth = DateTime::local(1990, 5, 1);
    p.nationalId = QStringLiteral("0012345678");
    co_return p;
  };
  s.alerts = [failAlerts, withAllergy](QString) -> QCoro::Task<QList<PatientAlert>> {
    if (failAlerts) throw AppException(QStringLiteral("store locked"));
    QList<PatientAlert> out;
    if (withAllergy)
      out.append({QStringLiteral("a1"), QStringLiteral("p"), QStringLiteral("Penicillin allergy"),
                  QStringLiteral("critical"), DateTime::utc(2026, 1, 1)});
    co_return out;
  };
  s.intake = [](QString) -> QCoro::Task<std::optional<IntakeForm>> { co_return std::nullopt; };
  s.attachment = [](RxImage image) -> QCoro::Task<std::optional<QByteArray>> {
    if (image.path == u"/broken.png") co_return std::nullopt;
    co_return test::pngOf(200, 260, Qt::darkRed);
  };
  return s;
}

RxPdfData gather(const RxPdfSources& s, const Prescription& rx, bool fa) {
  return test::runTask(
      ClinicalPdf::gatherPrescription(s, QStringLiteral("Mehr Dental"), fa, QStringLiteral("Sara Karimi"), rx));
}

TEST(PrescriptionPdfTest, SignedScriptWithAlertsPhotosAndFooter) {
  const RxPdfData d = gather(sources(false, true), script("signed"), false);
  EXPECT_EQ(d.attachments.size(), 2);
  EXPECT_EQ(d.attachmentsMissing, 1);
  int pages = 0;
  const auto back = test::readBack(ClinicalPdf::prescriptionDocument(d, std::nullopt), QStringLiteral("rx-en"));
  pages = back->pageCount();
  EXPECT_GE(pages, 2);
  const QString text = readable(back->text());
  for (const char* expected :
       {"RxPrescription", "Filenumber:42", "DateofBirth:", "NationalID:0012345678", "Allergiesandmedicalalerts:",
        "Penicillinallergy", "Doctor:DrAmini", "Signedon:", "MedicationDoseFrequencyDurationQuantity",
        "Amoxicillin500mg1capTID7days21", "Note:Aftermeals", "Prescriber'ssignatureandstamp", "Registrationno.",
        "Attachments—notaprescription", "1attachedphotocouldnotbeloaded.", "Scriptno.AB12CD34", "Page1of"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("DRAFT")));
  EXPECT_TRUE(text.contains(QStringLiteral("Page%1of%1").arg(pages))) << text.toStdString();
  // The photos start a page of their own, under a header that says whose
  // script they belong to and that they are not one.
  EXPECT_FALSE(readable(back->text(false, 1)).contains(QStringLiteral("Attachments")));
  const QString attachments = readable(back->text(false, 2));
  EXPECT_TRUE(
      attachments.startsWith(QStringLiteral("Attachments—notaprescriptionPrescription·SaraKarimi·Filenumber:42·Date:")))
      << attachments.toStdString();
  EXPECT_TRUE(attachments.contains(QStringLiteral("Page2of%1").arg(pages)));
}

// A script too long for a page goes on under a running header that keeps the
// draft warning, with the medication table's header again.
TEST(PrescriptionPdfTest, ALongDraftContinuesUnderARunningHeader) {
  Prescription rx = script("draft");
  rx.imagesJson = QStringLiteral("[]");
  QStringList meds;
  for (int i = 0; i < 60; ++i)
    meds << QStringLiteral(R"({"name":"Drug%1","dose":"1","frequency":"BID","duration":"5 days","quantity":"10"})")
                .arg(i);
  rx.medicationsJson = u'[' + meds.join(u',') + u']';
  const auto back =
      test::readBack(ClinicalPdf::prescriptionDocument(gather(sources(false, false), rx, false), std::nullopt),
                     QStringLiteral("rx-long-en"));
  ASSERT_GE(back->pageCount(), 2);
  EXPECT_FALSE(readable(back->text(false, 1)).startsWith(QStringLiteral("Prescription·")));
  for (int page = 2; page <= back->pageCount(); ++page) {
    SCOPED_TRACE(page);
    const QString text = readable(back->text(false, page));
    EXPECT_TRUE(text.startsWith(QStringLiteral("Prescription·SaraKarimi·Filenumber:42·Date:"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("DRAFT—NOTVALIDFORDISPENSING")));
    EXPECT_TRUE(text.contains(QStringLiteral("Scriptno.AB12CD34")));
    EXPECT_TRUE(text.contains(QStringLiteral("Page%1of%2").arg(page).arg(back->pageCount())));
  }
  EXPECT_TRUE(readable(back->text(false, 2)).contains(QStringLiteral("MedicationDoseFrequencyDurationQuantity")));
}

TEST(PrescriptionPdfTest, AlertsThatCouldNotBeLoadedAreSaidSoOnThePage) {
  Prescription rx = script("pending");  // neither draft nor signed: a draft
  rx.imagesJson = QStringLiteral("[]");
  const RxPdfData d = gather(sources(true, true), rx, false);
  EXPECT_FALSE(d.alertsLoaded);
  const auto back = test::readBack(ClinicalPdf::prescriptionDocument(d, std::nullopt), QStringLiteral("rx-draft-en"));
  const QString text = readable(back->text());
  EXPECT_TRUE(text.contains(QStringLiteral("Medicalalertscouldnotbeloaded"))) << text.toStdString();
  // A failed source never reads as "nothing recorded".
  EXPECT_FALSE(text.contains(QStringLiteral("Notrecorded"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("DRAFT—NOTVALIDFORDISPENSING"))) << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("Signedon")));
  EXPECT_FALSE(text.contains(QStringLiteral("signatureandstamp")));
  EXPECT_FALSE(text.contains(QStringLiteral("Attachments")));
  EXPECT_EQ(back->pageCount(), 1);
}

TEST(PrescriptionPdfTest, EverySourceReadAndNothingRecorded) {
  Prescription rx = script("signed");
  rx.imagesJson = QStringLiteral("[]");
  const RxPdfData d = gather(sources(false, false), rx, false);
  const QString text =
      readable(test::PdfReadback(ClinicalPdf::prescriptionDocument(d, std::nullopt)->toBytes()).text());
  EXPECT_TRUE(text.contains(QStringLiteral("Allergiesandmedicalalerts:Notrecorded"))) << text.toStdString();
}

TEST(PrescriptionPdfTest, ScriptNumbers) {
  EXPECT_EQ(ClinicalPdf::scriptNumber(QStringLiteral("ab-12-cd-34-ef")), QStringLiteral("AB12CD34"));
  EXPECT_EQ(ClinicalPdf::scriptNumber(QStringLiteral("--")), QString());
}

TEST(PrescriptionPdfTest, PersianScript) {
  const RxPdfData d = gather(sources(true, false), script("draft"), true);
  const auto back = test::readBack(ClinicalPdf::prescriptionDocument(d, std::nullopt), QStringLiteral("rx-fa"));
  const QString text = readable(back->text());
  // Words whose every letter poppler maps back (it loses a few glyphs of the face, such as "پ").
  for (const QString& expected :
       {QStringLiteral("نسخه"), QStringLiteral("۴۲"), QStringLiteral("۰۰۱۲۳۴۵۶۷۸"), QStringLiteral("فاقد اعتبار برای"),
        QStringLiteral("۱عکس"), QStringLiteral("Amoxicillin")})
    EXPECT_TRUE(text.contains(readable(expected))) << expected.toStdString() << "\n" << text.toStdString();
}

}  // namespace
}  // namespace qiv
