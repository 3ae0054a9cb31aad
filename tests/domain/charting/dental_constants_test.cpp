/*
 * Pins the dental lookups to literal values: tooth labels and names, the condition catalogue,
 * surface labels, status colours, and the anatomy tables for sizes, roots, cusps and tilt. Nearly
 * all are plain static lookups, so the tests can run in any order. The one piece of shared state
 * is the source of clinic colour overrides, which a single test installs and clears again before
 * it ends.
 */
#include "domain/charting/dental_constants.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// Universal numbers run 1 to 16 from 18 across to 28, then 17 to 32 from 38 back to 48; primary
// teeth take A to T along the same path. Two cases are no teeth: 99 keeps its digits, while 56,
// past the fifth tooth of a primary quadrant, gives a question mark.
TEST(DentalConstantsTest, UniversalLabelsOfEveryQuadrant) {
  struct Case {
    int fdi;
    const char16_t* universal;
  };
  const Case cases[] = {{18, u"1"},  {11, u"8"},  {21, u"9"}, {28, u"16"}, {38, u"17"}, {31, u"24"},
                        {41, u"25"}, {48, u"32"}, {55, u"A"}, {51, u"E"},  {61, u"F"},  {65, u"J"},
                        {75, u"K"},  {71, u"O"},  {81, u"P"}, {85, u"T"},  {99, u"99"}, {56, u"?"}};
  for (const Case& c : cases) {
    EXPECT_EQ(DentalConstants::toothLabel(c.fdi, ToothNumberingSystem::universal), QString::fromUtf16(c.universal))
        << c.fdi;
    // The FDI label is the number itself, even for 56 and 99, so this system does no validity
    // check.
    EXPECT_EQ(DentalConstants::toothLabel(c.fdi, ToothNumberingSystem::fdi), QString::number(c.fdi));
  }
}

// Digits are swapped after the numbering is converted: 36 becomes universal 19 and only then ۱۹. A
// primary tooth's letter has no digit to swap.
TEST(DentalConstantsTest, PersianDigitsLeaveLettersAlone) {
  EXPECT_EQ(DentalConstants::toothLabel(36, ToothNumberingSystem::fdi, true), QStringLiteral("۳۶"));
  EXPECT_EQ(DentalConstants::toothLabel(36, ToothNumberingSystem::universal, true), QStringLiteral("۱۹"));
  EXPECT_EQ(DentalConstants::toothLabel(55, ToothNumberingSystem::universal, true), QStringLiteral("A"));
}

// The match is exact: a capital, a leading space or a missing value all fall back to FDI instead
// of failing.
TEST(DentalConstantsTest, OnlyExactlyUniversalSelectsUniversal) {
  EXPECT_EQ(parseToothNumbering(QStringLiteral("universal")), ToothNumberingSystem::universal);
  for (const auto& text :
       {std::optional<QString>(), std::optional<QString>(QStringLiteral("fdi")),
        std::optional<QString>(QStringLiteral("Universal")), std::optional<QString>(QStringLiteral(" universal"))})
    EXPECT_EQ(parseToothNumbering(text), ToothNumberingSystem::fdi);
}

}  // namespace
}  // namespace qiv

namespace qiv {
namespace {

TEST(DentalConstantsTest, CatalogueOrderLookupsAndTeeth) {
  const auto& all = DentalConstants::conditions();
  ASSERT_EQ(all.size(), 14u);
  EXPECT_EQ(all.front().code, "CARIES");
  EXPECT_EQ(all.back().code, "PERIAPICAL");
  // Position carries meaning here: indexes 0 to 4 are surface conditions and 5 to 13 whole-tooth
  // ones. A condition added to the catalogue shifts this boundary or the size above.
  for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].wholeTooth, i >= 5) << all[i].code.toStdString();
  EXPECT_EQ(DentalConstants::conditionByCode(QStringLiteral("CROWN"))->color, QColor(0xFF, 0xB3, 0x00));
  // Lookup by code is case-sensitive and answers null for no match, so callers must check the
  // pointer. The label function instead hands back the unknown code as its text.
  EXPECT_EQ(DentalConstants::conditionByCode(QStringLiteral("caries")), nullptr);
  EXPECT_EQ(DentalConstants::conditionByCode(QString()), nullptr);
  EXPECT_EQ(conditionLabel(false, QStringLiteral("caries")), "caries");
  EXPECT_EQ(conditionLabel(true, QStringLiteral("RCT")), "عصب‌کشی");
  // An unknown code ranks at 14, one past the last index, so it sorts behind the whole catalogue.
  EXPECT_EQ(DentalConstants::conditionRank(QStringLiteral("XYZ")), 14);

  const auto& teeth = DentalConstants::allTeeth();
  // 32 permanent and 20 primary teeth, in rows: upper permanent from index 0, lower permanent from
  // 16, upper primary from 32, the lower primary row ending at 75.
  ASSERT_EQ(teeth.size(), 52u);
  EXPECT_EQ(teeth[0], 18);
  EXPECT_EQ(teeth[16], 48);
  EXPECT_EQ(teeth[32], 55);
  EXPECT_EQ(teeth.back(), 75);
  EXPECT_TRUE(DentalConstants::isValidFdi(85));
  EXPECT_FALSE(DentalConstants::isValidFdi(19));
  EXPECT_FALSE(DentalConstants::isValidFdi(56));
}

// The same letter reads differently by tooth: B is Facial on incisor 11 but Buccal on molar 16,
// and O is Incisal on canine 33 but Occlusal on 36. Codes are trimmed and matched in any case, and
// an unknown one such as x comes back as given.
TEST(DentalConstantsTest, SurfaceLabelsFollowTheTooth) {
  struct Case {
    int tooth;
    const char* surface;
    const char16_t* en;
    const char16_t* fa;
  };
  const Case cases[] = {
      {11, " b ", u"Facial", u"فاسیال"},  {16, "B", u"Buccal", u"باکال"}, {33, "O", u"Incisal", u"اینسایزال"},
      {36, "O", u"Occlusal", u"اکلوزال"}, {36, "x", u"x", u"x"},          {36, "whole", u"Whole tooth", u"کل دندان"},
      {36, "l", u"Lingual", u"لینگوال"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(surfaceLabel(false, c.tooth, QString::fromLatin1(c.surface)), QString::fromUtf16(c.en)) << c.surface;
    EXPECT_EQ(surfaceLabel(true, c.tooth, QString::fromLatin1(c.surface)), QString::fromUtf16(c.fa)) << c.surface;
  }
}

// The first digit gives jaw, side and dentition, the second the tooth: 65 is upper left primary,
// fifth from the midline. Only primary teeth have their dentition spelled out.
TEST(DentalConstantsTest, ToothNames) {
  EXPECT_EQ(toothName(false, 65), "Upper left primary second molar");
  EXPECT_EQ(toothName(false, 36), "Lower left first molar");
  EXPECT_EQ(toothName(false, 48), "Lower right third molar (wisdom tooth)");
  EXPECT_EQ(toothName(true, 16), "آسیای بزرگ اول بالا راست");
  EXPECT_EQ(toothName(true, 83), "نیش شیری پایین راست");
}

TEST(DentalConstantsTest, StatusLabelsAndColoursWithClinicOverrides) {
  // Stored statuses may be older or looser words: done reads as COMPLETED, and no status at all
  // counts as existing.
  EXPECT_EQ(ToothStatusVisuals::label(false, QStringLiteral("done")), "Completed");
  EXPECT_EQ(ToothStatusVisuals::label(false, std::nullopt), "Existing");
  ToothStatusVisuals::setOverrideSource([] {
    return QMap<QString, QString>{{QStringLiteral("PLANNED"), QStringLiteral("#00FF00")},
                                  {QStringLiteral("WATCH"), QStringLiteral("not a colour")}};
  });
  // The status is normalised before the override is looked up, so proposed finds the entry for
  // PLANNED. WATCH has an entry that is no colour, and keeps its built-in one.
  EXPECT_EQ(ToothStatusVisuals::color(QStringLiteral("proposed")), QColor(0, 0xFF, 0));
  EXPECT_EQ(ToothStatusVisuals::color(QStringLiteral("WATCH")), QColor(0xEA, 0xB3, 0x08));
  EXPECT_FALSE(ToothStatusVisuals::overrideColor(QStringLiteral("COMPLETED")));
  // The source outlives the test, so without this reset later tests in the same process would see
  // green plans.
  ToothStatusVisuals::setOverrideSource({});
  EXPECT_EQ(ToothStatusVisuals::color(QStringLiteral("proposed")), QColor(0xEF, 0x44, 0x44));
}

}  // namespace
}  // namespace qiv

namespace qiv::test {
namespace {

std::vector<double> cuspHeights(int fdi) {
  std::vector<double> heights;
  for (const Cusp& c : ToothAnatomy::cusps(fdi)) heights.push_back(c.height);
  return heights;
}

// The size assertion leaves this helper before the loop could index past the shorter list; the
// calling test carries on. The tolerance is needed because scaled heights such as 1.6 x 0.8 need
// not be exact in binary.
void expectHeights(int fdi, const std::vector<double>& expected) {
  const std::vector<double> actual = cuspHeights(fdi);
  ASSERT_EQ(actual.size(), expected.size()) << fdi;
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-9) << fdi << " cusp " << i;
}

TEST(ToothAnatomyTablesTest, SizesRootsAndCuspsOfTheTeethTheyName) {
  // 55: a primary upper right second molar.
  EXPECT_TRUE(ToothAnatomy::isUpper(55) && ToothAnatomy::isRight(55) && ToothAnatomy::isPrimary(55));
  EXPECT_EQ(ToothAnatomy::kind(55), ToothKind::secondMolar);
  const ToothDims d55 = ToothAnatomy::dims(55);
  EXPECT_EQ(d55.crownHeight, 5.5);
  EXPECT_EQ(d55.roots.roots.size(), 3u);
  EXPECT_EQ(d55.roots.trunk, 3.0);
  // These are 0.75 of 1.5, 1.2, 1.6 and 1.1 mm, the same four heights that tooth 38 below has at
  // 0.8.
  expectHeights(55, {1.125, 0.9, 1.2, 0.825});

  // 34: a single root and a lingual cusp of 0.7 mm; 14: buccal and palatal roots on a 3 mm trunk.
  EXPECT_EQ(ToothAnatomy::dims(34).roots.roots.size(), 1u);
  expectHeights(34, {1.9, 0.7});
  const RootLayout r14 = ToothAnatomy::dims(14).roots;
  ASSERT_EQ(r14.roots.size(), 2u);
  EXPECT_EQ(r14.trunk, 3.0);
  // Offsets are positive towards the buccal side and negative towards the palatal, with the buccal
  // root listed first.
  EXPECT_GT(r14.roots[0].blOffset, 0);
  EXPECT_LT(r14.roots[1].blOffset, 0);
  // 38: the second molar's cusps at 0.8 of their height.
  expectHeights(38, {1.2, 0.96, 1.28, 0.88});
  // Incisors have none; a canine one, slightly buccal.
  EXPECT_TRUE(ToothAnatomy::cusps(11).empty());
  ASSERT_EQ(ToothAnatomy::cusps(43).size(), 1u);
  EXPECT_EQ(ToothAnatomy::cusps(43)[0].blOffset, 0.05);
  // Lower first molars have five cusps; the table's sizes of one tooth per kind and jaw.
  EXPECT_EQ(ToothAnatomy::cusps(46).size(), 5u);
  // Left and right share one set of sizes. The roots on the expected side come from tooth 36, so
  // this line proves only that both have the same roots; the trunk is pinned further down.
  EXPECT_EQ(ToothAnatomy::dims(46), (ToothDims{7.5, 14.0, 11.0, 10.5, ToothAnatomy::dims(36).roots}));
  EXPECT_EQ(ToothAnatomy::dims(21).mesiodistal, 8.5);
  EXPECT_EQ(ToothAnatomy::dims(73).rootLength, 11.5);
  EXPECT_EQ(ToothAnatomy::dims(64).buccolingual, 8.5);
  EXPECT_EQ(ToothAnatomy::dims(36).roots.trunk, 2.5);
}

TEST(ToothAnatomyTablesTest, CrownsLeanByKindAndJawAndNumbersOfNoToothAreRefused) {
  // Primary teeth lean like the permanent kind in the same jaw: 52 matches 11 at 14 degrees, and
  // 75 matches 46 at -6.
  const std::vector<std::pair<int, double>> tilts = {{11, 14}, {41, 5}, {13, 9},  {33, 3},  {15, 4},
                                                     {45, 0},  {16, 5}, {46, -6}, {52, 14}, {75, -6}};
  for (const auto& [tooth, degrees] : tilts) EXPECT_EQ(ToothAnatomy::buccalTiltDeg(tooth), degrees) << tooth;
  // The last digit must be 1 to 8 in a permanent quadrant and 1 to 5 in a primary one, so 10 and
  // 80 fall below the range and 19, 56, 68 and 89 above it.
  for (int bad : {10, 19, 56, 68, 80, 89}) EXPECT_THROW(ToothAnatomy::dims(bad), std::out_of_range) << bad;
  EXPECT_THROW(ToothAnatomy::kind(59), std::out_of_range);
  EXPECT_FALSE(ToothAnatomy::isValid(56));
  EXPECT_TRUE(ToothAnatomy::isValid(85));
  // The chart's names still answer for such a number, as before.
  EXPECT_FALSE(toothName(false, 19).isEmpty());
}

}  // namespace
}  // namespace qiv::test
