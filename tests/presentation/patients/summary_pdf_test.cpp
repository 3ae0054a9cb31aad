/*
 * Tests the patient summary PDF from the record sources to the printed words. gather() awaits the
 * sources, which are functions returning tasks, collects their results in a PatientSummaryData and
 * asks the renderer for a chart picture when there are findings. layout() turns that data into a
 * document, whose bytes are read back as text and searched. sources() supplies one patient's full
 * set of records; the tests replace, omit or break single sources to see how gaps and failures
 * print. The last test calls the line-building functions directly.
 */
#include "presentation/features/patients/summary_pdf.h"

#include "core/errors/app_exception.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "uikit/pdf/pdf_document.h"
#include "uikit/pdf/pdf_readback.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QImage>

namespace qiv {
namespace {

// The day falls in January 2026 and decides which of two findings on the same tooth is the later
// one.
ClinicalRecord finding(const char* id, int tooth, const char* surface, const char* code, const char* status, int day) {
  ClinicalRecord r;
  r.id = QString::fromLatin1(id);
  r.patientId = QStringLiteral("p");
  r.toothNumber = tooth;
  r.surfaceId = QString::fromLatin1(surface);
  r.conditionCode = QString::fromLatin1(code);
  r.status = QString::fromLatin1(status);
  r.dateRecorded = DateTime::utc(2026, 1, day);
  return r;
}

// The tests look for these values in the printed text, in Latin or Persian digits, so a change
// here needs the same change there.
Patient fullPatient() {
  Patient p;
  p.id = QStringLiteral("p");
  p.firstName = QStringLiteral("Sara");
  p.lastName = QStringLiteral("Karimi");
  p.fileNumber = QStringLiteral("12/3");
  p.phoneNumber = QStringLiteral("09121234567");
  p.emergencyContactPhone = QStringLiteral("09351112233");
  p.emergencyContactName = QStringLiteral("Reza");
  p.email = QStringLiteral("sara@clinic.test");
  p.medicalHistoryNotes = QStringLiteral("Diabetic");
  p.sex = QStringLiteral("female");
  p.dateOfBirth = DateTime::local(1990, 5, 1);
  return p;
}

// Signed unless told otherwise, with one medicine held as a JSON array. The patient id stays
// empty, as the sources here ignore the patient they are asked for.
Prescription rx(const char* id, const DateTime& date, const char* status = "signed") {
  Prescription p;
  p.id = QString::fromLatin1(id);
  p.date = date;
  p.status = QString::fromLatin1(status);
  p.doctorName = QStringLiteral("Dr Amini");
  p.medicationsJson =
      QStringLiteral(R"([{"name":"Amoxicillin","dosage":"500mg","frequency":"TID","duration":"7 days"}])");
  return p;
}

// Encoded in memory: the buffer writes into bytes, so no file is needed for the picture that a
// renderer hands back.
QByteArray pngBytes() {
  QImage image(40, 20, QImage::Format_RGB32);
  image.fill(Qt::white);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// Sources that hold one patient's records.
PatientRecordSources sources() {
  // A member left unset stands for a source that this device doesn't have. Tests take this set by
  // value and can replace one member without touching the others.
  PatientRecordSources s;
  s.alerts = [](QString) -> QCoro::Task<QList<PatientAlert>> {
    co_return QList<PatientAlert>{{QStringLiteral("a1"), QStringLiteral("p"), QStringLiteral("Penicillin allergy"),
                                   QStringLiteral("critical"), DateTime::utc(2026, 1, 1)}};
  };
  // Tooth 16 has caries planned on day 1 and is missing from day 5, so the caries must not print.
  // Tooth 26 has the same composite as existing on day 2 and planned on day 3; with the caries
  // dropped, that planned one is the sole finding left that can print as proposed.
  s.findings = [](QString) -> QCoro::Task<QList<ClinicalRecord>> {
    co_return QList<ClinicalRecord>{
        finding("c1", 16, "O", "CARIES", "PLANNED", 1), finding("m1", 16, "WHOLE", "MISSING", "EXISTING", 5),
        finding("k1", 26, "M", "COMPOSITE", "EXISTING", 2), finding("k2", 26, "M", "COMPOSITE", "PLANNED", 3)};
  };
  // The latex allergy comes from the intake form and the penicillin allergy from the alerts, so
  // the summary has to draw on both.
  s.latestIntake = [](QString) -> QCoro::Task<std::optional<IntakeForm>> {
    IntakeForm f;
    f.chiefComplaint = QStringLiteral("Pain on chewing");
    f.allergies = QStringLiteral("Latex");
    co_return f;
  };
  s.plans = [](QString) -> QCoro::Task<QList<TreatmentPlan>> {
    TreatmentPlan plan;
    plan.id = QStringLiteral("plan");
    plan.status = QStringLiteral("Accepted");
    co_return QList<TreatmentPlan>{plan};
  };
  // One item for each outcome: D2391 is still planned and prints, D0120 is completed, and D7140 is
  // planned but declined. The last two must stay out.
  s.planItems = [](QString) -> QCoro::Task<QList<PlanItemFacts>> {
    co_return QList<PlanItemFacts>{{QStringLiteral("D2391"), QStringLiteral("Posterior composite"), 26,
                                    QStringLiteral("Planned"), std::nullopt, 120, 1},
                                   {QStringLiteral("D0120"), QStringLiteral("Periodic exam"), std::nullopt,
                                    QStringLiteral("Completed"), std::nullopt, 0, 2},
                                   {QStringLiteral("D7140"), QStringLiteral("Extraction"), 18,
                                    QStringLiteral("Planned"), QStringLiteral("Declined"), 0, 3}};
  };
  // The subjective part is filled beside an assessment and a plan, which is the case where it is
  // kept out of the print.
  s.notes = [](QString) -> QCoro::Task<QList<ClinicalNote>> {
    co_return QList<ClinicalNote>{{QStringLiteral("n"), QStringLiteral("p"), DateTime::utc(2026, 1, 3),
                                   QStringLiteral("secret subjective"), QString(),
                                   QStringLiteral("Reversible pulpitis"), QStringLiteral("Composite next visit"),
                                   std::nullopt, std::nullopt}};
  };
  // A credit of one cent, the smallest amount that must still print as a credit balance.
  s.balance = [](QString) -> QCoro::Task<double> { co_return -0.01; };
  // Eight in all: six signed, 1 to 6 days old, a draft one hour old, and one 91 days old, just
  // past the 90 days named in the section's heading. The gathered data holds five, fewer than the
  // six recent signed ones, so their number is capped too.
  s.prescriptions = [](QString) -> QCoro::Task<QList<Prescription>> {
    const DateTime now = DateTime::now();
    QList<Prescription> list;
    for (int i = 0; i < 6; ++i)
      list.append(rx(QString::number(i).toLatin1().constData(), now.subtract(std::chrono::hours(24 * (i + 1)))));
    list.append(rx("draft", now.subtract(std::chrono::hours(1)), "draft"));
    list.append(rx("old", now.subtract(std::chrono::hours(24 * 91))));
    // The outer lambda is not a coroutine and just returns the task. The list is passed by value,
    // so it lives in the inner coroutine's frame after the outer call has returned.
    return [](QList<Prescription> l) -> QCoro::Task<QList<Prescription>> { co_return l; }(list);
  };
  return s;
}

// The text read back, with ligatures, white space and direction marks folded away.
QString textOf(const PatientSummaryData& data) {
  const auto doc = PatientSummaryPdf::layout(data);
  return test::readable(test::PdfReadback(doc->toBytes()).text());
}

// Folds the expected words the same way as the text; unfolded, a mere difference in spacing or
// ligatures would fail the search. The text passed in must already be folded, as textOf() returns
// it.
bool holds(const QString& text, const QString& expected) { return text.contains(test::readable(expected)); }

TEST(PatientSummaryPdfTest, EnglishSummaryPrintsEverySection) {
  // Counts the renderer's calls through a reference, so it must outlive the summary object that
  // holds the lambda.
  int renders = 0;
  PatientSummaryPdf pdf(sources(), [&renders](QList<ClinicalRecord>) -> QCoro::Task<QByteArray> {
    ++renders;
    co_return pngBytes();
  });
  const PatientSummaryData data = test::runTask(pdf.gather(fullPatient(), false));
  EXPECT_EQ(renders, 1);
  ASSERT_TRUE(data.chartImage);
  EXPECT_EQ(data.prescriptions.value.size(), 5);
  const QString text = textOf(data);
  // Read as UTF-8 because some expected lines hold a middle dot or a long dash. On failure the
  // whole text is printed, which shows whether the words are absent or merely different.
  for (const char* expected : {"Patient Clinical Summary",
                               "Name: Sara Karimi",
                               "File number",
                               "12/3",
                               "Sex: Female",
                               "0912 123 4567",
                               "Emergency contact: Reza 0935 111 2233",
                               "Email: sara@clinic.test",
                               "Medical history: Diabetic",
                               "Allergies and medical alerts",
                               "Latex",
                               "Penicillin allergy",
                               "Chart findings",
                               "Composite (Mesial)",
                               "proposed",
                               "Treatment plan · Accepted",
                               "D2391 — Posterior composite (#26)",
                               "Patient intake",
                               "Chief complaint: Pain on chewing",
                               "Prescriptions from this clinic (last 90 days)",
                               "Amoxicillin 500mg",
                               "Latest clinical note",
                               "Reversible pulpitis",
                               "Composite next visit",
                               "Credit balance"})
    EXPECT_TRUE(holds(text, QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
  // The caries of a tooth that is missing since, the completed and the declined items, and the note's subjective part
  // are not printed.
  EXPECT_FALSE(holds(text, QStringLiteral("Caries")));
  EXPECT_FALSE(holds(text, QStringLiteral("Periodic exam")));
  EXPECT_FALSE(holds(text, QStringLiteral("Extraction")));
  EXPECT_FALSE(holds(text, QStringLiteral("secret subjective")));
}

TEST(PatientSummaryPdfTest, SourcesThatFailOrAreMissingAreSaidSo) {
  // Three kinds of gap in one patient: alerts and notes throw, findings succeed but are empty, and
  // the other sources are left unset.
  PatientRecordSources s;
  // With no co_return in its body this lambda is an ordinary function: the exception leaves the
  // call itself, before there is a task to await. gather() must therefore guard the call as well
  // as the awaiting.
  s.alerts = [](QString) -> QCoro::Task<QList<PatientAlert>> { throw AppException(QStringLiteral("disk")); };
  s.findings = [](QString) -> QCoro::Task<QList<ClinicalRecord>> { co_return QList<ClinicalRecord>{}; };
  s.notes = [](QString) -> QCoro::Task<QList<ClinicalNote>> { throw AppException(QStringLiteral("disk")); };
  int renders = 0;
  PatientSummaryPdf pdf(s, [&renders](QList<ClinicalRecord>) -> QCoro::Task<QByteArray> {
    ++renders;
    co_return QByteArray();
  });
  // Just the id and the name are set, so a line such as the date of birth has no value and must be
  // left out.
  Patient bare;
  bare.id = QStringLiteral("p");
  bare.firstName = QStringLiteral("Nima");
  bare.lastName = QStringLiteral("Zand");
  const PatientSummaryData data = test::runTask(pdf.gather(bare, false));
  EXPECT_EQ(renders, 0);  // no findings: no picture
  const QString text = textOf(data);
  // The alerts that could not be read keep their section.
  EXPECT_TRUE(holds(text, QStringLiteral("Allergies and medical alerts")));
  // Exactly two, one for the alerts and one for the notes; a source that is merely unset must not
  // be reported as unreadable.
  EXPECT_EQ(text.count(test::readable(QStringLiteral("Could not be read"))), 2) << text.toStdString();
  EXPECT_TRUE(holds(text, QStringLiteral("Latest clinical note")));
  EXPECT_TRUE(holds(text, QStringLiteral("Account balance")));
  // The balance source is unset, which prints as a missing source and not as a balance of zero.
  EXPECT_TRUE(holds(text, QStringLiteral("Not available on this device")));
  // A reader could take these words to mean that there are no allergies, when in fact the alerts
  // could not be read.
  EXPECT_FALSE(holds(text, QStringLiteral("Not recorded")));
  // Unset plans drop their whole section, unlike the balance, which keeps its heading and says
  // that it is not available.
  EXPECT_FALSE(holds(text, QStringLiteral("Treatment plan")));
  EXPECT_FALSE(holds(text, QStringLiteral("Date of birth")));

  // A renderer that throws leaves the picture out and nothing else.
  PatientRecordSources one = sources();
  // This one also throws from the call itself and not from a task, so the renderer's call needs
  // the same guard as the sources.
  PatientSummaryPdf failing(
      one, [](QList<ClinicalRecord>) -> QCoro::Task<QByteArray> { throw AppException(QStringLiteral("renderer")); });
  const PatientSummaryData withoutPicture = test::runTask(failing.gather(fullPatient(), false));
  // There are findings, so a picture was asked for; its place stays empty while the findings still
  // print as text.
  EXPECT_FALSE(withoutPicture.chartImage);
  EXPECT_TRUE(holds(textOf(withoutPicture), QStringLiteral("Chart findings")));
}

TEST(PatientSummaryPdfTest, PersianSummaryReadsRightToLeftWithPersianDigits) {
  // Built without a renderer, which the constructor allows.
  PatientSummaryPdf pdf(sources());
  PatientSummaryData data = test::runTask(pdf.gather(fullPatient(), true));
  // Replaces the one-cent credit of sources(). Rounded to cents, -0.004 is 0.00, so despite its
  // sign it must not print as a credit.
  data.balance = SummaryPart<double>::of(-0.004);
  const auto doc = PatientSummaryPdf::layout(data);
  EXPECT_EQ(doc->direction(), Qt::RightToLeft);
  // The document is kept in a variable because its direction is checked as well as its bytes.
  const test::PdfReadback back(doc->toBytes());
  EXPECT_GE(back.pageCount(), 1);
  back.renderFirstPage(QStringLiteral("patient_summary_fa"));
  const QString text = test::readable(back.text());
  // Words whose every letter poppler maps back (it loses a few glyphs of the face, such as "پ").
  for (const char16_t* expected : {u"خلاصه بالینی بیمار", u"مشخصات", u"۱۲/۳", u"حساسیت‌ها", u"تماس ضروری",
                                   u"غایب، موجود", u"مانده حساب"})
    EXPECT_TRUE(text.contains(test::readable(QString::fromUtf16(expected))))
        << QString::fromUtf16(expected).toStdString() << "\n"
        << back.text().toStdString();
  // The phone number is a left-to-right run, in Persian digits as the screens show it.
  EXPECT_TRUE(holds(text, QStringLiteral("۰۹۱۲۱۲۳۴۵۶۷"))) << text.toStdString();
  // The same number in Latin digits must be absent, or the line above could pass while the number
  // was printed twice.
  EXPECT_FALSE(text.contains(QStringLiteral("09121234567"))) << text.toStdString();
  // The note's labels are Persian words alone: a Latin "(P)" before the colon
  // turned the colon to the label's other side.
  for (const char16_t* label : {u"آخرین یادداشت بالینی", u"ارزیابی", u"طرح درمان"})
    EXPECT_TRUE(text.contains(test::readable(QString::fromUtf16(label)))) << back.text().toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("(P)")) || text.contains(QStringLiteral("(A)"))) << text.toStdString();
  // These are the words for a credit balance. The neutral words for the account balance are among
  // those required above, so the section is there without calling the amount a credit.
  EXPECT_FALSE(text.contains(test::readable(QString::fromUtf16(u"مانده بستانکار"))));
}

// A call between visits is the latest note: its account shows as the note,
// never as a plan.
TEST(PatientSummaryPdfTest, ANoteBetweenVisitsShowsAsTheNoteItIs) {
  // A copy of the full set with the notes replaced, so the other sections print as usual around
  // the note.
  PatientRecordSources s = sources();
  s.notes = [](QString) -> QCoro::Task<QList<ClinicalNote>> {
    // Just the subjective part is filled; objective, assessment and plan are empty. Here that text
    // is all the note has and must print, whereas a note with an assessment and a plan keeps it
    // out.
    co_return QList<ClinicalNote>{{QStringLiteral("n"), QStringLiteral("p"), DateTime::utc(2026, 1, 3),
                                   QStringLiteral("تماس گرفت؛ درد کمتر شده"), QString(), QString(), QString(),
                                   std::nullopt, std::nullopt}};
  };
  PatientSummaryPdf pdf(s);
  const PatientSummaryData data = test::runTask(pdf.gather(fullPatient(), true));
  const test::PdfReadback back(PatientSummaryPdf::layout(data)->toBytes());
  const QString text = test::readable(back.text());
  EXPECT_TRUE(text.contains(test::readable(QStringLiteral("یادداشت")))) << back.text().toStdString();
  EXPECT_TRUE(text.contains(test::readable(QStringLiteral("درد کمتر شده")))) << back.text().toStdString();
}

TEST(PatientSummaryPdfTest, LinesOfFindingsItemsAndPrescriptions) {
  ClinicalRecord unknown = finding("u", 11, "WHOLE", "MYSTERY", "EXISTING", 1);
  // A condition code without a known name prints as the code itself, after the tooth number.
  // startsWith leaves open what follows it, such as the status.
  EXPECT_TRUE(PatientSummaryPdf::findingLine(unknown, false, false).startsWith(QStringLiteral("#11 MYSTERY")));
  // With no description and no tooth the line is the bare code, without a dangling dash or empty
  // brackets.
  EXPECT_EQ(PatientSummaryPdf::planItemLine(
                {QStringLiteral("D1"), QString(), std::nullopt, QStringLiteral("Planned"), std::nullopt, 0, 1}, false),
            QStringLiteral("D1"));
  // Name and strength form the first part, then frequency and duration follow, joined by middle
  // dots. The Persian line below is joined by Persian commas instead.
  EXPECT_EQ(PatientSummaryPdf::prescriptionLines(rx("r", DateTime::now()), false),
            (QStringList{QStringLiteral("Amoxicillin 500mg · TID · 7 days")}));
  // A script written in English prints in a Persian summary as the
  // prescription itself prints: catalog names, strengths, doses and preset
  // labels in Persian; a strength and the dose kept apart (a volume with no
  // dose beside it reads as the dose).
  Prescription english = rx("en", DateTime::now());
  // The first medicine is known to the catalog: "500 mg" and "1 capsule" become separate Persian
  // parts, and "Three times daily" and "7 days" are translated too. Its instructions do not appear
  // in the expected line. The second is unknown: its name loses the outer spaces but stays in
  // English, and "10 ml" is printed as written, with Latin digits.
  english.medicationsJson = QStringLiteral(
      R"([{"name":"Amoxicillin","dosage":"500 mg","dose":"1 capsule","frequency":"Three times daily",)"
      R"("duration":"7 days","instructions":"After meals"},{"name":" Mystery rinse ","dosage":"10 ml"}])");
  EXPECT_EQ(
      PatientSummaryPdf::prescriptionLines(english, true),
      (QStringList{
          QString::fromUtf8(
              "آموکسی‌سیلین ۵۰۰ میلی‌گرم، ۱ کپسول، روزی سه بار، ۷ روز"),
          QString::fromUtf8("Mystery rinse، 10 ml")}));
}

}  // namespace
}  // namespace qiv
