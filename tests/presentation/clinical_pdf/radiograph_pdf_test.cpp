/*
 * Builds radiograph reports and consultations and checks the finished PDF through its extracted
 * text, the position of words and, for the film itself, rendered pixels. The report helper
 * supplies an input with a chosen number of measurements, and the tests alter a copy of it before
 * passing it to radiographReportDocument. Sixty measurements are used where a report must run over
 * several pages. One test changes the shared clinic configuration and has to put it back, because
 * the consultation test after it depends on the tooth numbering.
 */
#include "presentation/features/clinical_pdf/clinical_pdf.h"

#include "clinical_pdf_fixture.h"
#include "data/session/clinic_config.h"
#include "support/pdf_read_back.h"
#include "support/qstring_printer.h"

namespace qiv {
namespace {

using test::readable;

// Makes a complete input without a second picture or a note about another person; tests add those
// themselves. The image is a flat grey PNG, so its pixels can later be recognised on the rendered
// page.
RadiographReportInput report(bool fa, int measurements) {
  RadiographReportInput in;
  in.fa = fa;
  in.calibration = QStringLiteral("0.1 mm/px");
  in.capturedAt = DateTime::local(2026, 5, 2, 10);
  in.clinicName = QStringLiteral("Mehr Dental");
  in.image = test::pngOf(600, 450, Qt::gray);
  // Values count up from zero while the printed rows count from one: i = 0 gives "0.5 mm" in row
  // 1, and i = 1 gives "1.5 mm" in row 2.
  for (int i = 0; i < measurements; ++i)
    in.measurements.append({QStringLiteral("Length"), QStringLiteral("%1.5 mm").arg(i)});
  in.patientName = QStringLiteral("Sara Karimi");
  in.teeth = QStringLiteral("36");
  in.type = fa ? QStringLiteral("پری‌اپیکال") : QStringLiteral("Periapical");
  return in;
}

TEST(RadiographPdfTest, ReportOfOnePage) {
  const auto back = test::readBack(ClinicalPdf::radiographReportDocument(report(false, 2), std::nullopt),
                                   QStringLiteral("radiograph-report-en"));
  // Two measurements fit on one page with the film, the signature and the footer, so the closing
  // parts must not spill over.
  EXPECT_EQ(back->pageCount(), 1);
  const QString text = readable(back->text());
  for (const char* expected : {"RadiographReport", "Image:Periapical", "Teeth:36", "Captured:May2,2026", "#KindValue",
                               "1Length0.5mm", "2Length1.5mm", "Calibration:0.1mm/px", "Dentist:______",
                               "Dentist'ssignatureandstamp", "GeneratedbyQiv.", "Page1of1"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
  // One page: the title once, no running header.
  EXPECT_EQ(text.count(QStringLiteral("RadiographReport")), 1) << text.toStdString();
}

// A film whose file named another person says so under the patient it is
// filed for, on the first page and on the later ones.
TEST(RadiographPdfTest, AFilmWhoseFileNamedAnotherPersonSaysSo) {
  // Sixty rows force further pages, which is what makes the repetition of the note testable.
  RadiographReportInput in = report(false, 60);
  in.namedInFile = QStringLiteral("Its file named Dave Stranger (ID X-88002).");
  const auto back = test::readBack(ClinicalPdf::radiographReportDocument(in, std::nullopt),
                                   QStringLiteral("radiograph-report-named"));
  ASSERT_GT(back->pageCount(), 1);
  const QString text = readable(back->text());
  EXPECT_TRUE(text.contains(QStringLiteral("Patient:SaraKarimi"))) << text.toStdString();
  // Comparing the count with the page count ties the note to the pages: a report of three pages
  // has to contain it three times.
  EXPECT_EQ(text.count(QStringLiteral("ItsfilenamedDaveStranger(IDX-88002).")), back->pageCount())
      << text.toStdString();
  // The counter-case: with namedInFile left unset, no trace of the sentence may appear.
  const QString plain = readable(test::readBack(ClinicalPdf::radiographReportDocument(report(false, 1), std::nullopt),
                                                QStringLiteral("radiograph-report-plain"))
                                     ->text());
  EXPECT_FALSE(plain.contains(QStringLiteral("Itsfilenamed"))) << plain.toStdString();
}

// The viewer hands its baked film over as a picture, PNG bytes stay for other
// callers: either way the film stands on the page, and without either none does.
TEST(RadiographPdfTest, TheFilmPrintsFromAPictureOrFromPngBytes) {
  // Renders the first page and counts pixels close to the film's grey. Text extraction cannot tell
  // whether a picture was drawn, so the film is looked for by its colour.
  const auto greyPixels = [](const RadiographReportInput& in, const QString& shot) {
    const auto back = test::readBack(ClinicalPdf::radiographReportDocument(in, std::nullopt), shot);
    const QImage page(back->renderFirstPage(shot));
    int count = 0;
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x) {
        const QRgb c = page.pixel(x, y);
        // Qt::gray is (160, 160, 164). Each channel may be off by at most 11, so a red value of
        // 149 still counts and 148 does not, which leaves room for scaling and colour conversion.
        // The boolean adds 0 or 1 to the count.
        count += std::abs(qRed(c) - 160) < 12 && std::abs(qGreen(c) - 160) < 12 && std::abs(qBlue(c) - 164) < 12;
      }
    return count;
  };
  // Three inputs that differ in the film alone: PNG bytes, a decoded picture with the bytes
  // cleared, and neither. The other fields are equal, so a difference in the pixel count comes
  // from the film.
  RadiographReportInput bytes = report(false, 1);
  RadiographReportInput picture = bytes;
  picture.picture = QImage::fromData(bytes.image);
  picture.image.clear();
  RadiographReportInput neither = bytes;
  neither.image.clear();
  const int fromBytes = greyPixels(bytes, QStringLiteral("radiograph-report-bytes"));
  // A floor on the absolute count. Without it, the equality below would also hold for two pages
  // that both lack the film.
  EXPECT_GT(fromBytes, 2000);
  EXPECT_EQ(greyPixels(picture, QStringLiteral("radiograph-report-picture")), fromBytes);
  // Not compared with zero, because other grey parts of the page, such as soft text edges, may
  // fall within the tolerance.
  EXPECT_LT(greyPixels(neither, QStringLiteral("radiograph-report-no-film")), fromBytes / 4) << fromBytes;
}

TEST(RadiographPdfTest, LongReportRepeatsTheTableHeaderAndCountsPages) {
  RadiographReportInput in = report(false, 60);
  // Replaces the helper's length rows by angles, so the degree sign also passes through the table.
  in.measurements.clear();
  for (int i = 0; i < 60; ++i) in.measurements.append({QStringLiteral("Angle"), QStringLiteral("%1°").arg(i)});
  const auto doc = ClinicalPdf::radiographReportDocument(in, std::nullopt);
  // Reads the document's bytes directly, since this test needs no named output.
  const test::PdfReadback back(doc->toBytes());
  // Fatal, because the checks that follow read page 2.
  ASSERT_GE(back.pageCount(), 2);
  const QString second = readable(back.text(false, 2));
  // A later page opens with whose report it continues, then the table's header.
  EXPECT_TRUE(second.startsWith(QStringLiteral("RadiographReport·SaraKarimi·Captured:May2,2026")))
      << second.toStdString();
  EXPECT_TRUE(second.contains(QStringLiteral("#KindValue")));
  EXPECT_TRUE(second.contains(QStringLiteral("GeneratedbyQiv.")));
  EXPECT_TRUE(second.contains(QStringLiteral("Page2of%1").arg(back.pageCount())));
}

TEST(RadiographPdfTest, PersianReportNumbersRowsInPersianDigitsRightmost) {
  const auto back = test::readBack(ClinicalPdf::radiographReportDocument(report(true, 2), std::nullopt),
                                   QStringLiteral("radiograph-report-fa"));
  const QString text = readable(back->text());
  EXPECT_TRUE(text.contains(readable(QStringLiteral("۱Length")))) << text.toStdString();
  // The Persian 2 is the number of the second row, while "1.5" belongs to that row's value, which
  // keeps the digits it was given. Comparing their horizontal positions shows the column order.
  const double position = test::xOf(*back, QStringLiteral("۲")), kind = test::xOf(*back, QStringLiteral("1.5"));
  // Both texts must be found on the page before their order means anything.
  ASSERT_GT(position, 0);
  ASSERT_GT(kind, 0);
  EXPECT_GT(position, kind);
}

// The report's small grey lines and its signature keep each half-space
// inside its word: a search typed with it finds "طول‌ها" and "دندان‌پزشک".
TEST(RadiographPdfTest, PersianReportKeepsItsHalfSpacesInsideTheirWords) {
  RadiographReportInput in = report(true, 1);
  in.calibration = QStringLiteral("کالیبره نشده — طول‌ها به پیکسل است.");
  const auto back = test::readBack(ClinicalPdf::radiographReportDocument(in, std::nullopt),
                                   QStringLiteral("radiograph-report-fa-half-spaces"));
  // Kept as raw text, without readable, because the half-spaces themselves are being tested here.
  const QString read = back->text();
  for (const QString& word : {QStringLiteral("طول‌ها"), QStringLiteral("دندان‌پزشک"),
                              QStringLiteral("پری‌اپیکال")})
    EXPECT_TRUE(read.contains(word)) << word.toStdString() << "\n" << read.toStdString();
  // An empty list means that no half-space was read back with a gap beside it. Comparing with a
  // list, not a count, makes a failure print the offending pieces.
  EXPECT_EQ(test::spacedHalfSpaces(read), QStringList());
}

TEST(RadiographPdfTest, ConsultLineHeadings) {
  // The configuration is one instance shared by the whole process, so the change reaches later
  // tests until it is undone at the end of this one.
  ClinicConfig::instance().toothNumbering = ToothNumberingSystem::universal;
  // The tooth is stored by its FDI number. FDI 36 is tooth 19 in universal numbering, which is why
  // the headings below say 19.
  ConsultLine line{36,        QStringLiteral("CARIES"),  QStringLiteral("caries"), QString(),
                   QString(), QStringLiteral("MODERATE")};
  EXPECT_EQ(ClinicalPdf::consultLineHeading(line, false), QStringLiteral("Tooth 19 · caries (Moderate)"));
  // A severity that is not recognised is left out together with its brackets, so the raw word does
  // not reach the reader.
  line.severity = QStringLiteral("unknown");
  EXPECT_EQ(ClinicalPdf::consultLineHeading(line, false), QStringLiteral("Tooth 19 · caries"));
  // With no severity and a title of blanks alone, the separator goes as well and the heading ends
  // after the tooth number.
  line.severity = std::nullopt;
  line.title = QStringLiteral("  ");
  EXPECT_EQ(ClinicalPdf::consultLineHeading(line, false), QStringLiteral("Tooth 19"));
  // Reached even when a check above fails, since EXPECT does not leave the function. The
  // consultation test expects "Tooth 16", which universal numbering would print as 3.
  ClinicConfig::instance().toothNumbering = ToothNumberingSystem::fdi;
}

TEST(RadiographPdfTest, ConsultationInBothLanguages) {
  for (const bool fa : {false, true}) {
    RadiographConsultInput in;
    in.fa = fa;
    in.patientName = QStringLiteral("Sara Karimi");
    in.image = test::pngOf(500, 250, Qt::gray);
    in.report.summary = fa ? QStringLiteral("دو مورد نیازمند بررسی است.") : QStringLiteral("Two findings need a look.");
    // One finding under attention and none elsewhere, so the section for existing and noted
    // findings has nothing to hold and must be absent, heading included.
    in.report.attention = {{16, QStringLiteral("CARIES"), QStringLiteral("Caries"), QStringLiteral("A cavity."),
                            QStringLiteral("Filling"), QStringLiteral("mild")}};
    const auto back =
        test::readBack(ClinicalPdf::radiographConsultDocument(in, std::nullopt),
                       fa ? QStringLiteral("radiograph-consult-fa") : QStringLiteral("radiograph-consult-en"));
    const QString text = readable(back->text());
    // Persian checks stay with a section heading, a severity and the recommendation label: words
    // the document supplies or translates, as opposed to the English finding text passed in.
    if (fa) {
      for (const QString& expected : {QStringLiteral("نیازمند بررسی"), QStringLiteral("خفیف"), QStringLiteral("توصیه")})
        EXPECT_TRUE(text.contains(readable(expected))) << expected.toStdString() << "\n" << text.toStdString();
    } else {
      for (const char* expected : {"RadiographConsultation", "Twofindingsneedalook.", "Needsattention",
                                   "Tooth16·Caries(Mild)", "Acavity.", "Recommended:Filling", "AI-assisted"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
      EXPECT_FALSE(text.contains(QStringLiteral("Existing&noted")));
      EXPECT_FALSE(text.contains(QStringLiteral("GeneratedbyQiv")));
      // Nothing may print after the closing sentence about confirmation, which also rules out a
      // trailing footer on the last page.
      EXPECT_TRUE(text.endsWith(QStringLiteral("willconfirm."))) << text.toStdString();
    }
  }
}

}  // namespace
}  // namespace qiv
