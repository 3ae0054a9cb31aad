// The perio exam's document read back: the arch tables and their cells, what
// an empty or one-arch exam prints, and the Persian document's mirrored columns.

#include "presentation/features/perio/perio_pdf.h"

#include "data/session/clinic_config.h"
#include "presentation/clinical_pdf/clinical_pdf_fixture.h"
#include "support/qstring_printer.h"

namespace qiv::test {
namespace {

// Only the tooth number and depths are required. The defaults stand for a tooth with no recession,
// no bleeding list at all and no grades, so a test names only what it checks.
PerioMeasurement perioTooth(int number, QList<int> depths, QList<int> recession = {0, 0, 0, 0, 0, 0},
                            QList<bool> bleeding = {}, std::optional<int> mobility = std::nullopt,
                            std::optional<int> furcation = std::nullopt) {
  PerioMeasurement m;
  m.toothNumber = number;
  m.probingDepths = std::move(depths);
  m.recession = std::move(recession);
  m.bleeding = std::move(bleeding);
  m.mobility = mobility;
  m.furcation = furcation;
  return m;
}

PerioPdfInput mixedExam(bool fa) {
  PerioPdfInput in;
  in.examDate = DateTime::local(2026, 5, 2, 10);
  in.fa = fa;
  in.fileNumber = QStringLiteral("0042");
  in.patientName = QStringLiteral("Sara Karimi");
  in.summaryLine = QStringLiteral("BOP 25% · 4 sites ≥ 4 mm · 1 site ≥ 6 mm");
  // The order is part of the test: primary tooth 55 comes before permanent 16, so a document that
  // merely kept the input order would fail the checks on order.
  in.measurements = {
      perioTooth(55, {2, 2, 2, 0, 0, 0}),
      // Site 1 bled but was not probed: "–" without "*". Site 3: recession -5 under a depth of 2 attaches at 0.
      perioTooth(16, {3, 0, 4, 2, 2, 5}, {1, 0, 0, -5, 0, 1}, {true, true, false, false, false, true}, 0, 2),
      perioTooth(36, {3, 3, 3, 3, 3, 3}, {0, 0, 0, 0, 0, 0}, {}, std::nullopt, 1),
      perioTooth(99, {9, 9, 9, 9, 9, 9}),  // no tooth of either arch
  };
  return in;
}

TEST(PerioPdfTest, ArchesPrintPermanentTeethFirstAndEachRowItsSites) {
  const auto [upper, lower] = PerioPdf::archesOf(mixedExam(false).measurements);
  ASSERT_EQ(upper.size(), 2);
  EXPECT_EQ(upper[0].toothNumber, 16);
  EXPECT_EQ(upper[1].toothNumber, 55);
  ASSERT_EQ(lower.size(), 1);
  EXPECT_EQ(lower[0].toothNumber, 36);
  // Each CAL value is depth plus recession, held at zero from below: 3+1=4, unprobed site 1 gives
  // a dash, 4+0=4, then 2-5 becomes 0, 2+0=2 and 5+1=6. Mobility 0 is a real grade and prints as
  // "0".
  EXPECT_EQ(PerioPdf::row(upper[0], ToothNumberingSystem::fdi, false),
            QStringList({"16", "3* – 4", "2 2 5*", "4 – 4 / 0 2 6", "0", "2"}));
  // An unset grade prints as a long dash, unlike grade 0, and an empty bleeding list adds no
  // stars.
  EXPECT_EQ(PerioPdf::row(lower[0], ToothNumberingSystem::fdi, false),
            QStringList({"36", "3 3 3", "3 3 3", "3 3 3 / 3 3 3", "—", "1"}));
  // The Persian row reverses the order of the columns but not of the sites inside a cell: the
  // palatal cell still reads 2, 2, 5*.
  EXPECT_EQ(PerioPdf::row(upper[0], ToothNumberingSystem::fdi, true),
            QStringList({"۲", "۰", "۴ – ۴ / ۰ ۲ ۶", "۲ ۲ ۵*", "۳* – ۴", "۱۶"}));
  EXPECT_EQ(PerioPdf::headers(false, false),
            QStringList({"Tooth", "Buccal", "Lingual", "CAL", "Mobility", "Furcation"}));

  const auto back = readBack(PerioPdf::buildDocument(mixedExam(false), std::nullopt), QStringLiteral("perio-en"));
  // The expected strings below carry no spaces because they are matched against the readable()
  // form of the page text.
  const QString text = readable(back->text());
  for (const char* expected : {"PeriodontalCharting", "Patient:SaraKarimi", "Filenumber:0042", "Date:May2,2026",
                               "BOP25%·4sites≥4mm·1site≥6mm", "Upper", "ToothBuccalPalatalCALMobilityFurcation",
                               "Lower", "ToothBuccalLingualCALMobilityFurcation", "Eachfacereadsmesialtodistal"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
  // Both headings were found by the loop above, so this compares two real positions and not the -1
  // of a failed search.
  EXPECT_LT(text.indexOf(QStringLiteral("Upper")), text.indexOf(QStringLiteral("Lower")));
  EXPECT_LT(text.indexOf(QStringLiteral("16")), text.indexOf(QStringLiteral("55")));
  EXPECT_FALSE(text.contains(QStringLiteral("99")));
}

TEST(PerioPdfTest, AnEmptyExamSaysSoAndAOneArchExamPrintsOnlyItsTable) {
  // Patient, file number and date stay filled in, so what disappears from the page is due to the
  // cleared teeth and summary alone.
  PerioPdfInput empty = mixedExam(false);
  empty.measurements.clear();
  empty.summaryLine.clear();
  QString text = readable(PdfReadback(PerioPdf::buildDocument(empty, std::nullopt)->toBytes()).text());
  EXPECT_TRUE(text.contains(QStringLiteral("Nothingischartedinthisexam."))) << text.toStdString();
  for (const char* absent : {"Upper", "Lower", "Eachface", "BOP"})
    EXPECT_FALSE(text.contains(QString::fromUtf8(absent))) << absent;

  PerioPdfInput lowerOnly = mixedExam(false);
  lowerOnly.measurements = {perioTooth(46, {5, 5, 5, 5, 5, 5})};
  text = readable(PdfReadback(PerioPdf::buildDocument(lowerOnly, std::nullopt)->toBytes()).text());
  EXPECT_FALSE(text.contains(QStringLiteral("Upper")));
  EXPECT_TRUE(text.contains(QStringLiteral("Lower")));
  EXPECT_TRUE(text.contains(QStringLiteral("Eachface")));
}

TEST(PerioPdfTest, APersianDocumentPutsTheToothRightmostInPersianDigits) {
  const auto back = readBack(PerioPdf::buildDocument(mixedExam(true), std::nullopt), QStringLiteral("perio-fa"));
  const QString text = readable(back->text());
  // Words the text extraction reads back whole (it splits some joined letters).
  for (const char* expected : {"چارت", "فک", "بالا", "دندان", "چسبندگی", "لینگوال", "۱۶", "۰۰۴۲"})
    EXPECT_TRUE(text.contains(readable(QString::fromUtf8(expected)))) << expected << "\n" << text.toStdString();
  // Tooth 16's row: its label stands at the right edge and its furcation grade (2) at the left.
  const double toothX = xOf(*back, QStringLiteral("۱۶"));
  ASSERT_GE(toothX, 0);
  // The y of the tooth's label identifies its table row, since the extracted words carry positions
  // but no row or column.
  double rowY = -1;
  for (const auto& w : back->words())
    if (readable(w.text) == readable(QStringLiteral("۱۶"))) rowY = w.yMin;
  QList<PdfReadback::Word> row;
  // Words whose tops lie within one unit of the label's top count as the same row.
  for (const auto& w : back->words())
    if (std::abs(w.yMin - rowY) < 1) row.append(w);
  // Six columns give at least six words, so a smaller count means the row was not gathered whole
  // and its ends prove nothing.
  ASSERT_GE(row.size(), 6);
  // Sorted by left edge, the first word is the leftmost cell and the last the rightmost, whatever
  // order the extraction gave.
  std::sort(row.begin(), row.end(), [](const auto& a, const auto& b) { return a.xMin < b.xMin; });
  EXPECT_EQ(readable(row.last().text), readable(QStringLiteral("۱۶")));
  EXPECT_EQ(readable(row.first().text), readable(QStringLiteral("۲")));
}

}  // namespace
}  // namespace qiv::test
