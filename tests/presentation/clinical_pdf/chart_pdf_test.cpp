/*
 * Builds tooth chart reports from a small made-up input, reads the finished PDF back and checks
 * its words, their order and where they stand on the page. A shared builder supplies the input,
 * and a test changes just the fields it is about before the document goes through
 * `test::readBack`. Text is compared after `readable`, which closes up spaces, so an expected
 * string is either written without them or passed through the same function. The last test takes
 * another road, through `PdfExport` to files on disk.
 */
#include "presentation/features/clinical_pdf/clinical_pdf.h"

#include "clinical_pdf_fixture.h"
#include "core/utils/app_date.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "uikit/pdf/pdf_export.h"

#include <QTemporaryDir>

namespace qiv {
namespace {

using test::readable;

// `fromLatin1` is enough here because the surface, condition and status codes are plain ASCII.
ClinicalRecord finding(int tooth, const char* surface, const char* code, const char* status) {
  ClinicalRecord r;
  r.toothNumber = tooth;
  r.surfaceId = QString::fromLatin1(surface);
  r.conditionCode = QString::fromLatin1(code);
  r.status = QString::fromLatin1(status);
  return r;
}

// The file number is in Persian digits in both languages, so the English report has to turn "۱۲۳"
// into "123" to pass.
OdontogramInput input(bool fa) {
  OdontogramInput in;
  in.fa = fa;
  in.clinicName = fa ? QStringLiteral("دندان‌پزشکی مهر") : QStringLiteral("Mehr Dental");
  in.fileNumber = QStringLiteral("۱۲۳");
  in.patientName = fa ? QStringLiteral("سارا کریمی") : QStringLiteral("Sara Karimi");
  // The records are deliberately out of chart order, 21, 11, 21, 55, so a report that printed them
  // as stored would fail the order checks. `UNKNOWN_X` stands for a condition without a name,
  // which prints as its code, and "done" is a second spelling of a completed status.
  in.records = {finding(21, "M", "CARIES", "PLANNED"), finding(11, "WHOLE", "CROWN", "EXISTING"),
                finding(21, "O", "COMPOSITE", "COMPLETED"), finding(55, "WHOLE", "UNKNOWN_X", "done")};
  return in;
}

TEST(ChartPdfTest, EnglishReportReadsInChartOrder) {
  OdontogramInput in = input(false);
  // The picture brings the "3D view of the chart" caption into the text; the Persian test leaves
  // it out and expects no caption.
  in.chartPicture = test::pngOf(400, 200, Qt::blue);
  const auto back = test::readBack(ClinicalPdf::odontogramDocument(in, std::nullopt), QStringLiteral("chart-en"));
  EXPECT_EQ(back->pageCount(), 1);
  const QString text = readable(back->text());
  for (const char* expected : {"MehrDental", "ToothChartReport", "Patient:SaraKarimi", "Filenumber:123",
                               "3Dviewofthechart", "ToothConditionSurfaceStatus", "Generatedby"})
    EXPECT_TRUE(text.contains(QString::fromLatin1(expected))) << expected << "\n" << text.toStdString();
  // Tooth 11 first, then both rows of 21 in their given order, the primary tooth last.
  const qsizetype t11 = text.indexOf(QStringLiteral("11")), caries = text.indexOf(QStringLiteral("Planned")),
                  composite = text.indexOf(QStringLiteral("Completed")),
                  t55 = text.indexOf(QStringLiteral("UNKNOWN_X"));
  EXPECT_LT(t11, caries);
  EXPECT_LT(caries, composite);
  EXPECT_LT(composite, t55);
  // One row with its cells run together: tooth 55, the unnamed condition, a dash because the
  // surface is `WHOLE`, then "done" printed as "Completed".
  EXPECT_TRUE(text.contains(QStringLiteral("55UNKNOWN_X—Completed"))) << text.toStdString();
}

TEST(ChartPdfTest, UniversalNumberingOrdersAndLabelsTeeth) {
  OdontogramInput in = input(false);
  in.numbering = ToothNumberingSystem::universal;
  const auto back =
      test::readBack(ClinicalPdf::odontogramDocument(in, std::nullopt), QStringLiteral("chart-universal"));
  const QString text = readable(back->text());
  // 11 is Universal 8, 21 is 9, the primary 55 is A after every permanent tooth.
  EXPECT_LT(text.indexOf(QStringLiteral("StatusExisting")), 0);
  // The 9 and the A are sought together with their condition, since a lone digit or letter could
  // match elsewhere in the report.
  const qsizetype eight = text.indexOf(QStringLiteral("8")), nine = text.indexOf(QStringLiteral("9Caries")),
                  a = text.indexOf(QStringLiteral("AUNKNOWN_X"));
  // `indexOf` gives -1 for a missing string, which would let the next comparison pass. With 8
  // known to be present, the two checks after it also prove that 9 and A were found.
  EXPECT_GE(eight, 0);
  EXPECT_GT(nine, eight) << text.toStdString();
  EXPECT_GT(a, nine) << text.toStdString();
}

TEST(ChartPdfTest, PersianReportMirrorsColumns) {
  const auto back =
      test::readBack(ClinicalPdf::odontogramDocument(input(true), std::nullopt), QStringLiteral("chart-fa"));
  EXPECT_EQ(back->pageCount(), 1);
  const QString text = readable(back->text());
  // Words whose every letter poppler maps back (it loses a few glyphs of the face, such as "پ").
  for (const QString& expected :
       {QStringLiteral("گزارش چارت دندان"), QStringLiteral("سارا"), QStringLiteral("۱۲۳"),
        QStringLiteral("تهیه شده است."), QStringLiteral("۵۵UNKNOWN_X—انجام‌شده")})
    EXPECT_TRUE(text.contains(readable(expected))) << expected.toStdString() << "\n" << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("3D")));  // no picture, no caption
  // The tooth column is the rightmost: right of the condition.
  const double tooth = test::xOf(*back, QStringLiteral("۵۵")), status = test::xOf(*back, QStringLiteral("UNKNOWN_X"));
  // `xOf` returns -1 when no word matches exactly, so both positions are asserted before they are
  // compared.
  ASSERT_GT(tooth, 0);
  ASSERT_GT(status, 0);
  EXPECT_GT(tooth, status);
}

TEST(ChartPdfTest, TheReportCarriesItsPrintDateTheBirthDateAndTheDentist) {
  // The English dates are formatted by `AppDate` itself, so these cases check that the report
  // carries them, not how they are spelled. The Persian case looks for the Solar Hijri years: 14
  // May 1985 falls in 1364 and 18 December 2026 in 1405.
  const struct {
    bool fa;
    QString dentist;
    QStringList expected;
  } cases[] = {
      {false,
       QStringLiteral("Dr. Reza Nik"),
       {QStringLiteral("Date of birth"), AppDate::formatFor(DateTime::local(1985, 5, 14), false),
        QStringLiteral("Dentist"), QStringLiteral("Dr. Reza Nik"),
        AppDate::formatAtFor(DateTime::local(2026, 12, 18, 9, 30), false)}},
      {true,
       QStringLiteral("دکتر رضا نیک"),
       {QStringLiteral("رضا نیک"), QStringLiteral("۱۳۶۴"), QStringLiteral("۱۴۰۵")}},
  };
  for (const auto& c : cases) {
    OdontogramInput in = input(c.fa);
    in.dateOfBirth = DateTime::local(1985, 5, 14);
    in.dentistName = c.dentist;
    in.printedAt = DateTime::local(2026, 12, 18, 9, 30);
    // The second argument names the picture kept of the first page, and an older one of that name
    // is replaced, so each language needs its own name.
    const auto back = test::readBack(ClinicalPdf::odontogramDocument(in, std::nullopt),
                                     c.fa ? QStringLiteral("chart-who-fa") : QStringLiteral("chart-who-en"));
    const QString text = readable(back->text());
    for (const QString& expected : c.expected)
      EXPECT_TRUE(text.contains(readable(expected))) << expected.toStdString() << "\n" << text.toStdString();
  }
  // Without them the lines stay out.
  const auto bare =
      test::readBack(ClinicalPdf::odontogramDocument(input(false), std::nullopt), QStringLiteral("chart-who-none"));
  EXPECT_FALSE(readable(bare->text()).contains(QStringLiteral("Dentist")));
  EXPECT_FALSE(readable(bare->text()).contains(readable(QStringLiteral("Date of birth"))));
}

TEST(ChartPdfTest, NoRecordsSaysNothingRecorded) {
  for (const bool fa : {false, true}) {
    OdontogramInput in = input(fa);
    in.records.clear();
    in.clinicName.clear();
    // A zero-width space between two ordinary ones: trimming whitespace alone would leave U+200B
    // behind and the number would not count as blank.
    in.fileNumber = QStringLiteral(" \u200B ");
    const auto back = test::readBack(ClinicalPdf::odontogramDocument(in, std::nullopt),
                                     fa ? QStringLiteral("chart-empty-fa") : QStringLiteral("chart-empty-en"));
    const QString text = back->text();
    EXPECT_TRUE(readable(text).contains(
        readable(fa ? QStringLiteral("موردی ثبت نشده است.") : QStringLiteral("Nothing recorded."))))
        << text.toStdString();
    // Without clinic name and logo the title opens the page; a blank file number prints no pair.
    EXPECT_TRUE(readable(text).startsWith(
        readable(fa ? QStringLiteral("گزارش چارت دندان") : QStringLiteral("Tooth Chart Report"))))
        << text.toStdString();
    EXPECT_FALSE(
        readable(text).contains(readable(fa ? QStringLiteral("شماره پرونده") : QStringLiteral("File number"))));
  }
}

// Two exports of the same input at the same moment must give two files, the second with "-2"
// before the extension.
TEST(ChartPdfTest, ExportNeverOverwritesAnEarlierReport) {
  QTemporaryDir dir;
  PdfExport exporter;
  exporter.setFileOpener(nullptr);
  // The folder callback holds `dir` by reference. `dir` is declared before `exporter` and so
  // outlives it, and the folder is deleted with its files when the test ends.
  exporter.setFolders([&] { return dir.path(); }, [] { return QString(); });
  // The clock stands still so that both exports ask for the same name: 2 May 2026 at 10:00 becomes
  // "20260502-100000". With the real clock the second could differ by a second and never collide.
  exporter.setClock([] { return QDateTime(QDate(2026, 5, 2), QTime(10, 0)); });
  const QString first = test::runTask(ClinicalPdf::odontogram(exporter, input(false)));
  const QString second = test::runTask(ClinicalPdf::odontogram(exporter, input(false)));
  EXPECT_TRUE(first.endsWith(QStringLiteral("/odontogram-20260502-100000.pdf"))) << first.toStdString();
  EXPECT_TRUE(second.endsWith(QStringLiteral("/odontogram-20260502-100000-2.pdf"))) << second.toStdString();
  // The first file is read only after the second export, so this also shows that it still holds a
  // readable report.
  QFile file(first);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(readable(test::PdfReadback(file.readAll()).text()).contains(QStringLiteral("ToothChartReport")));
}

}  // namespace
}  // namespace qiv
