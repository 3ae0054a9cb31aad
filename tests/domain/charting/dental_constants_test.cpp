#include "domain/charting/dental_constants.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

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
    EXPECT_EQ(DentalConstants::toothLabel(c.fdi, ToothNumberingSystem::fdi), QString::number(c.fdi));
  }
}

TEST(DentalConstantsTest, PersianDigitsLeaveLettersAlone) {
  EXPECT_EQ(DentalConstants::toothLabel(36, ToothNumberingSystem::fdi, true), QStringLiteral("۳۶"));
  EXPECT_EQ(DentalConstants::toothLabel(36, ToothNumberingSystem::universal, true), QStringLiteral("۱۹"));
  EXPECT_EQ(DentalConstants::toothLabel(55, ToothNumberingSystem::universal, true), QStringLiteral("A"));
}

TEST(DentalConstantsTest, OnlyExactlyUniversalSelectsUniversal) {
  EXPECT_EQ(parseToothNumbering(QStringLiteral("universal")), ToothNumberingSystem::universal);
  for (const auto& text :
       {std::optional<QString>(), std::optional<QString>(QStringLiteral("fdi")),
        std::optional<QString>(QStringLiteral("Universal")), std::optional<QString>(QStringLiteral(" universal"))})
    EXPECT_EQ(parseToothNumbering(text), ToothNumberingSystem::fdi);
}

}  // namespace
}  // namespace qiv
