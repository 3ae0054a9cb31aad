/*
 * Builds prescription PDFs from canned sources and checks them by reading the finished file's text
 * back. Data takes one path: a script and a set of source callbacks go through gather into an
 * RxPdfData, prescriptionDocument lays that out, and the readback is searched as text. The
 * expected English strings are written without spaces because readable is applied to the extracted
 * text before the search. The cases cover signed and unsigned scripts, a source that fails against
 * one that is empty, running headers on later pages, acknowledged warnings and both languages.
 */
#include "presentation/features/clinical_pdf/clinical_pdf.h"

#include "clinical_pdf_fixture.h"
#include "core/errors/app_exception.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "uikit/pdf/pdf_text.h"

namespace qiv {
namespace {

using test::readable;

// The status string picks the variant: "signed" also sets a signing time, while "draft" and
// "pending" leave it unset. Callers overwrite imagesJson or medicationsJson on the returned copy
// when a test needs other content.
Prescription script(const char* status) {
  Prescription rx;
  // The printed script number comes from this id: the first eight characters with the dashes
  // dropped and the letters in upper case, so ab-12-cd-34-ef-56 is expected on the page as
  // AB12CD34.
  rx.id = QStringLiteral("ab-12-cd-34-ef-56");
  rx.patientId = QStringLiteral("p");
  rx.date = DateTime::local(2026, 5, 2, 10);
  rx.status = QString::fromLatin1(status);
  // Signed a day after the script's own date, so the two dates on the page differ.
  if (rx.status == u"signed") rx.signedAt = DateTime::local(2026, 5, 3, 10);
  rx.doctorName = QStringLiteral("Dr Amini");
  rx.notes = QStringLiteral("After meals");
  rx.medicationsJson = QStringLiteral(
      R"([{"name":"Amoxicillin","dosage":"500mg","dose":"1 cap","frequency":"TID","duration":"7 days","quantity":"21"}])");
  // Three photos, of which the attachment source below refuses /broken.png. Gathering them
  // therefore gives two attachments and one counted as missing.
  rx.imagesJson = QStringLiteral(R"([{"path":"/a.png"},{"path":"/broken.png"},{"path":"/c.png"}])");
  return rx;
}

// Sources over one patient; `failAlerts` makes the alert read throw.
RxPdfSources sources(bool failAlerts, bool withAllergy) {
  RxPdfSources s;
  // The coroutine lambdas take their arguments by value. A reference parameter could dangle if the
  // task were suspended past the caller's expression.
  s.patient = [](QString) -> QCoro::Task<std::optional<Patient>> {
    Patient p;
    p.id = QStringLiteral("p");
    p.fileNumber = QStringLiteral("42");
    p.dateOfBirth = DateTime::local(1990, 5, 1);
    p.nationalId = QStringLiteral("0012345678");
    co_return p;
  };
  // The two flags are captured in the closure, not in the coroutine's own frame, so the
  // RxPdfSources holding it has to outlive a task started from it. gather meets this by running
  // the task to its end before it returns.
  s.alerts = [failAlerts, withAllergy](QString) -> QCoro::Task<QList<PatientAlert>> {
    // The co_return below makes this body a coroutine, so the exception is held by the task and
    // surfaces where the task is awaited, not at the call. It also comes before the list is built,
    // so failAlerts wins when both flags are true.
    if (failAlerts) throw AppException(QStringLiteral("store locked"));
    QList<PatientAlert> out;
    if (withAllergy)
      out.append({QStringLiteral("a1"), QStringLiteral("p"), QStringLiteral("Penicillin allergy"),
                  QStringLiteral("critical"), DateTime::utc(2026, 1, 1)});
    co_return out;
  };
  // No intake form exists for this patient. Together with an empty alert list, that is the case in
  // which the page may say that nothing is recorded.
  s.intake = [](QString) -> QCoro::Task<std::optional<IntakeForm>> { co_return std::nullopt; };
  s.attachment = [](RxImage image) -> QCoro::Task<std::optional<QByteArray>> {
    // An empty optional stands for a photo that could not be read. It raises the missing count and
    // leaves the rest of the document to be made.
    if (image.path == u"/broken.png") co_return std::nullopt;
    co_return test::pngOf(200, 260, Qt::darkRed);
  };
  return s;
}

// Runs the asynchronous gathering to completion, so the tests work on a plain value. Clinic and
// patient names are the same in all the tests; the sources, the script and the language (fa is
// true for Persian) vary.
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
  // At least one page for the script and one for the photos, which do not share a page.
  EXPECT_GE(pages, 2);
  const QString text = readable(back->text());
  for (const char* expected :
       {"RxPrescription", "Filenumber:42", "DateofBirth:", "NationalID:0012345678", "Allergiesandmedicalalerts:",
        "Penicillinallergy", "Doctor:DrAmini", "Signedon:", "MedicationDoseFrequencyDurationQuantity",
        "Amoxicillin500mg1capTID7days21", "Note:Aftermeals", "Prescriber'ssignatureandstamp", "Registrationno.",
        "Attachments—notaprescription", "1attachedphotocouldnotbeloaded.", "Scriptno.AB12CD34", "Page1of"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
  // A signed script carries neither the draft warning nor the acknowledgement heading, since no
  // medication line here has an "ack" entry.
  EXPECT_FALSE(text.contains(QStringLiteral("DRAFT")));
  EXPECT_FALSE(text.contains(QStringLiteral("Warningsacknowledged")));
  // A single arg call replaces both %1 markers, so with two pages this looks for "Page2of2", the
  // footer of the last page.
  EXPECT_TRUE(text.contains(QStringLiteral("Page%1of%1").arg(pages))) << text.toStdString();
  // The photos start a page of their own, under a header that says whose
  // script they belong to and that they are not one.
  EXPECT_FALSE(readable(back->text(false, 1)).contains(QStringLiteral("Attachments")));
  // Page numbers passed to text start at 1, so this is the page right after the script's first
  // one.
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
  // Without photos, the later pages can come from the script alone. An attachments page would open
  // with a different header and break the checks made on each page in the loop below.
  rx.imagesJson = QStringLiteral("[]");
  QStringList meds;
  // Sixty lines are enough to overflow one page. The objects are joined with commas and wrapped in
  // brackets, which gives one valid JSON array.
  for (int i = 0; i < 60; ++i)
    meds << QStringLiteral(R"({"name":"Drug%1","dose":"1","frequency":"BID","duration":"5 days","quantity":"10"})")
                .arg(i);
  rx.medicationsJson = u'[' + meds.join(u',') + u']';
  const auto back =
      test::readBack(ClinicalPdf::prescriptionDocument(gather(sources(false, false), rx, false), std::nullopt),
                     QStringLiteral("rx-long-en"));
  // Fatal on purpose: with a single page the loop below would run zero times and prove nothing
  // about continuation.
  ASSERT_GE(back->pageCount(), 2);
  // The first page has the full heading, so the short running header must not open it.
  EXPECT_FALSE(readable(back->text(false, 1)).startsWith(QStringLiteral("Prescription·")));
  for (int page = 2; page <= back->pageCount(); ++page) {
    // Adds the page number to a failure message, which would otherwise not say which turn of the
    // loop went wrong.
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
  // Both flags are set, but the alert source throws before it adds the allergy, so this is the
  // failure case. The exception must not leave gather: it is turned into alertsLoaded being false,
  // and the document is still produced.
  const RxPdfData d = gather(sources(true, true), rx, false);
  EXPECT_FALSE(d.alertsLoaded);
  const auto back = test::readBack(ClinicalPdf::prescriptionDocument(d, std::nullopt), QStringLiteral("rx-draft-en"));
  const QString text = readable(back->text());
  EXPECT_TRUE(text.contains(QStringLiteral("Medicalalertscouldnotbeloaded"))) << text.toStdString();
  // A failed source never reads as "nothing recorded".
  EXPECT_FALSE(text.contains(QStringLiteral("Notrecorded"))) << text.toStdString();
  // The warning depends on the script not being signed, not on the literal status "draft", so
  // "pending" gets it as well. The signing date and the signature box are left out for the same
  // reason.
  EXPECT_TRUE(text.contains(QStringLiteral("DRAFT—NOTVALIDFORDISPENSING"))) << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("Signedon")));
  EXPECT_FALSE(text.contains(QStringLiteral("signatureandstamp")));
  EXPECT_FALSE(text.contains(QStringLiteral("Attachments")));
  EXPECT_EQ(back->pageCount(), 1);
}

TEST(PrescriptionPdfTest, EverySourceReadAndNothingRecorded) {
  Prescription rx = script("signed");
  rx.imagesJson = QStringLiteral("[]");
  // The alert source answers here with an empty list. That success is what separates "Not
  // recorded" from the "could not be loaded" line of the test above.
  const RxPdfData d = gather(sources(false, false), rx, false);
  const QString text =
      readable(test::PdfReadback(ClinicalPdf::prescriptionDocument(d, std::nullopt)->toBytes()).text());
  EXPECT_TRUE(text.contains(QStringLiteral("Allergiesandmedicalalerts:Notrecorded"))) << text.toStdString();
}

// A script signed over warnings, written partly in Persian: lines print in
// the document's language with the catalog's names, and the warnings the
// prescriber acknowledged follow the table, each once, with the reason last.
Prescription acknowledgedScript() {
  Prescription rx = script("signed");
  rx.imagesJson = QStringLiteral("[]");
  // Five acknowledgements on three lines. The interaction is stamped on both of its drugs and the
  // missing allergy check on two lines, which leaves three distinct warnings; "No alternative" is
  // given twice and prints once. The expected result is four lines: allergy, interaction, missing
  // check, reason.
  rx.medicationsJson = QStringLiteral(R"([
    {"name": "آموکسی‌سیلین", "dosage": "500 mg", "dose": "۱ کپسول", "frequency": "روزی سه بار", "duration": "۷ روز",
     "quantity": "21", "ack": [{"kind": "allergy", "with": "penicillin", "code": "allergy", "reason": "No alternative",
     "by": "u1"}, {"kind": "unchecked", "by": "u1"}]},
    {"name": "Ibuprofen", "dosage": "400 mg", "dose": "1 tablet", "frequency": "Three times daily",
     "duration": "5 days", "quantity": "15", "ack": [{"kind": "interaction", "with": "Warfarin", "code": "bleeding"},
     {"kind": "unchecked", "by": "u1", "reason": "No alternative"}]},
    {"name": "Warfarin", "dosage": "5 mg", "ack": [{"kind": "interaction", "with": "Ibuprofen", "code": "bleeding"}]}
  ])");
  return rx;
}

TEST(PrescriptionPdfTest, AcknowledgedWarningsAndCatalogNamesInEnglish) {
  // The first medication is stored in Persian, digits included, yet the English document must show
  // its catalog name, dose, frequency and duration in English.
  const auto back = test::readBack(
      ClinicalPdf::prescriptionDocument(gather(sources(false, false), acknowledgedScript(), false), std::nullopt),
      QStringLiteral("rx-ack-en"));
  const QString text = readable(back->text());
  for (const char* expected :
       {"Amoxicillin500mg1capsuleThreetimesdaily7days21", "Ibuprofen400mg1tabletThreetimesdaily5days15", "Warfarin5mg",
        "Warningsacknowledgedatsigning:", "Amoxicillindespiterecordedallergy:penicillin",
        "Ibuprofen+Warfarin—increasedbleedingrisk", "Signedwithoutanallergycheck(recordsunavailable)",
        "Reason:Noalternative"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
  // Each warning once, though stamped on both of its lines; the reason once, after them.
  EXPECT_EQ(text.count(QStringLiteral("increasedbleedingrisk")), 1);
  EXPECT_EQ(text.count(QStringLiteral("Signedwithout")), 1);
  EXPECT_EQ(text.count(QStringLiteral("Reason:")), 1);
  EXPECT_GT(text.indexOf(QStringLiteral("Reason:")), text.indexOf(QStringLiteral("Signedwithout")));
  // The acknowledgements sit between the medication table and the script's own note.
  EXPECT_LT(text.indexOf(QStringLiteral("Warningsacknowledged")), text.indexOf(QStringLiteral("Note:Aftermeals")));
}

TEST(PrescriptionPdfTest, AcknowledgedWarningsAndCatalogNamesInPersian) {
  // The mirror case: English entries for ibuprofen must come out in Persian, with a quantity of 21
  // shown in Persian digits. Free text such as the reason stays as it was typed.
  const auto back = test::readBack(
      ClinicalPdf::prescriptionDocument(gather(sources(false, false), acknowledgedScript(), true), std::nullopt),
      QStringLiteral("rx-ack-fa"));
  const QString text = readable(back->text());
  // Words whose every letter poppler maps back (it loses a few glyphs of the face, such as "پ").
  for (const QString& expected :
       {QStringLiteral("آموکسی"), QStringLiteral("Amoxicillin"), QStringLiteral("روزی سه بار"), QStringLiteral("۷ روز"),
        QStringLiteral("۲۱"), QStringLiteral("۱ قرص"), QStringLiteral("هشدارهای"), QStringLiteral("هنگام امضا"),
        QStringLiteral("با وجود حساسیت ثبت‌شده"), QStringLiteral("penicillin"),
        QStringLiteral("افزایش خطر"), QStringLiteral("بدون بررسی حساسیت امضا شد"), QStringLiteral("No alternative")})
    EXPECT_TRUE(text.contains(readable(expected))) << expected.toStdString() << "\n" << text.toStdString();
  EXPECT_EQ(text.count(readable(QStringLiteral("افزایش خطر"))), 1);
  // The English name stands under the Persian one, in the rightmost column.
  EXPECT_GT(test::xOf(*back, QStringLiteral("Amoxicillin")), ClinicalPdf::kPageWidth / 2);
  EXPECT_GT(test::xOf(*back, QStringLiteral("Ibuprofen")), ClinicalPdf::kPageWidth / 2);
  // A drug outside the catalog has no second name.
  EXPECT_EQ(text.count(QStringLiteral("Warfarin")), 2) << text.toStdString();  // its cell and its warning
}

TEST(PrescriptionPdfTest, AcknowledgementLinesNameDrugsAsTheTableDoes) {
  const QString json = acknowledgedScript().medicationsJson;
  const QStringList en = ClinicalPdf::rxAcknowledgementLines(json, false);
  // Three distinct warnings plus one reason line, as in the printed document.
  ASSERT_EQ(en.size(), 4);
  EXPECT_EQ(en[0], QStringLiteral("Amoxicillin despite recorded allergy: penicillin"));
  const QStringList fa = ClinicalPdf::rxAcknowledgementLines(json, true);
  ASSERT_EQ(fa.size(), 4);
  EXPECT_TRUE(fa[0].startsWith(QStringLiteral("آموکسی‌سیلین با وجود"))) << fa[0].toStdString();
  // Latin pieces sit in left-to-right runs inside the Persian lines.
  EXPECT_TRUE(fa[0].contains(pdfRun(QStringLiteral("penicillin"), true)));
  // Unparseable text and a medication without acknowledgements both give an empty list, so the
  // caller has no heading to print and no error to handle.
  for (const char* none : {"", "not json", R"([{"name": "Ibuprofen"}])"})
    EXPECT_TRUE(ClinicalPdf::rxAcknowledgementLines(QString::fromUtf8(none), false).isEmpty()) << none;
}

TEST(PrescriptionPdfTest, PersianScript) {
  // The failing alert source is combined with Persian here, and the photos are kept, so the line
  // about the one photo that could not be loaded appears in Persian digits.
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
