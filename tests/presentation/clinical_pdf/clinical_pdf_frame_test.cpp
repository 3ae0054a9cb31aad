/*
 * Checks the small `ClinicalPdf` functions that turn stored values into printed words, sort keys
 * and row order, without making a PDF. Each test calls them directly with a value and a language
 * flag and compares the exact result, so half-spaces and direction marks count here. The tests
 * share no state and can run in any order.
 */
#include "presentation/features/clinical_pdf/clinical_pdf.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// Chart statuses come in several spellings: "diagnosed" and "PLANNED" both print as planned,
// "done" as completed, and a missing status as existing.
TEST(ClinicalPdfFrameTest, StatusNames) {
  struct Case {
    QString stored;
    bool fa;
    QString printed;
  };
  const Case cases[] = {{QStringLiteral("diagnosed"), false, QStringLiteral("Planned")},
                        {QStringLiteral("done"), false, QStringLiteral("Completed")},
                        {QString(), false, QStringLiteral("Existing")},
                        {QStringLiteral("WATCH"), true, QStringLiteral("تحت نظر")},
                        {QStringLiteral("PLANNED"), true, QStringLiteral("برنامه‌ریزی‌شده")}};
  for (const Case& c : cases) EXPECT_EQ(ClinicalPdf::statusName(c.stored, c.fa), c.printed) << c.stored.toStdString();
  EXPECT_EQ(ClinicalPdf::planStatusName(QStringLiteral("In-Progress"), false), QStringLiteral("In progress"));
  EXPECT_EQ(ClinicalPdf::planStatusName(QStringLiteral("Accepted"), true), QStringLiteral("پذیرفته‌شده"));
  // Plan statuses are matched with their case: "Accepted" is translated, while "accepted" is not
  // recognised and comes back as stored.
  EXPECT_EQ(ClinicalPdf::planStatusName(QStringLiteral("accepted"), false), QStringLiteral("accepted"));
  // The surface is trimmed and compared without regard to case, so " whole " is still the whole
  // tooth and prints a dash.
  EXPECT_EQ(ClinicalPdf::surfaceName(QStringLiteral(" whole "), 16, false), QStringLiteral("—"));
}

TEST(ClinicalPdfFrameTest, ChartOrder) {
  using N = ToothNumberingSystem;
  struct Case {
    int tooth;
    N numbering;
    int order;
  };
  // Permanent teeth sort by Universal number less one: 18 is number 1 and gives 0, 48 is number 32
  // and gives 31. Primary teeth start at 100, from 55 (A) to 85 (T, the twentieth) at 119. The
  // unknown tooth 99 goes behind them all at 1000 + 99, while under FDI it keeps its own number.
  const Case cases[] = {{18, N::universal, 0},   {48, N::universal, 31},   {55, N::universal, 100},
                        {85, N::universal, 119}, {99, N::universal, 1099}, {99, N::fdi, 99}};
  for (const Case& c : cases) EXPECT_EQ(ClinicalPdf::chartOrder(c.tooth, c.numbering), c.order) << c.tooth;
}

TEST(ClinicalPdfFrameTest, AgeLabels) {
  struct Case {
    DateTime born, asOf;
    bool fa;
    QString label;
  };
  // Ages are in months until the second birthday: born 10 June 2024, a child is 23 months old on 9
  // June 2026 and "age 2" a day later. A birth date after the reference day counts as 0 months
  // instead of going negative. The pair 20 March 2025 and 2026 gives 12 in both languages, so the
  // language changes the wording and not the count.
  const Case cases[] = {
      {DateTime::local(2024, 6, 10), DateTime::local(2026, 6, 9, 12), false, QStringLiteral("23 months old")},
      {DateTime::local(2024, 6, 10), DateTime::local(2026, 6, 10, 12), false, QStringLiteral("age 2")},
      {DateTime::local(2026, 7, 1), DateTime::local(2026, 6, 10, 12), false, QStringLiteral("0 months old")},
      {DateTime::local(2025, 3, 20), DateTime::local(2026, 3, 19, 12), false, QStringLiteral("11 months old")},
      {DateTime::local(2025, 3, 20), DateTime::local(2026, 3, 20, 12), false, QStringLiteral("12 months old")},
      {DateTime::local(2026, 2, 10), DateTime::local(2026, 3, 10, 12), false, QStringLiteral("1 month old")},
      {DateTime::local(2025, 3, 20), DateTime::local(2026, 3, 20, 12), true, QStringLiteral("۱۲ ماهه")},
      {DateTime::local(1990, 1, 1), DateTime::local(2026, 3, 20, 12), true, QStringLiteral("۳۶ ساله")}};
  for (const Case& c : cases) EXPECT_EQ(ClinicalPdf::rxAgeLabel(c.born, c.asOf, c.fa), c.label);
}

TEST(ClinicalPdfFrameTest, NationalIdAndDetails) {
  // The number is handled as text, so its leading zeros survive the change of digits in either
  // direction.
  EXPECT_EQ(ClinicalPdf::nationalId(QStringLiteral("0012345678"), true), QStringLiteral("۰۰۱۲۳۴۵۶۷۸"));
  EXPECT_EQ(ClinicalPdf::nationalId(QStringLiteral("۰۰۱۲"), false), QStringLiteral("0012"));
  // An ID with letters keeps its Latin digits and, in Persian, is wrapped in U+202A and U+202C so
  // that it reads left to right inside the right-to-left line.
  EXPECT_EQ(ClinicalPdf::nationalId(QStringLiteral("AB12"), true), QStringLiteral("\u202AAB12\u202C"));
  EXPECT_EQ(ClinicalPdf::nationalId(QStringLiteral("AB12"), false), QStringLiteral("AB12"));

  Patient p;
  // A patient with neither birth date nor national ID gives an empty string, with no labels left
  // standing.
  EXPECT_EQ(ClinicalPdf::rxPatientDetails(p, false, DateTime::now()), QString());
  p.dateOfBirth = DateTime::local(1990, 5, 1);
  p.nationalId = QStringLiteral(" 0012345678 ");
  // The reference day is one day after the birthday, so 1990 to 2026 is a full 36 years. The
  // spaces stored around the ID must not reach the end of the line.
  const QString details = ClinicalPdf::rxPatientDetails(p, false, DateTime::local(2026, 5, 2, 12));
  EXPECT_TRUE(details.startsWith(QStringLiteral("Date of Birth: "))) << details.toStdString();
  EXPECT_TRUE(details.contains(QStringLiteral("(age 36)"))) << details.toStdString();
  EXPECT_TRUE(details.endsWith(QStringLiteral("National ID: 0012345678"))) << details.toStdString();
}

TEST(ClinicalPdfFrameTest, LaidOutMirrorsPersianRows) {
  const QStringList row{QStringLiteral("16"), QStringLiteral("c"), QStringLiteral("s"), QStringLiteral("x")};
  EXPECT_EQ(ClinicalPdf::laidOut(row, false), row);
  // The whole row is reversed, so the tooth, first in reading order, ends up in the rightmost
  // column of a Persian page.
  EXPECT_EQ(ClinicalPdf::laidOut(row, true),
            (QStringList{QStringLiteral("x"), QStringLiteral("s"), QStringLiteral("c"), QStringLiteral("16")}));
}

}  // namespace
}  // namespace qiv
