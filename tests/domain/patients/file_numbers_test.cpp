/*
 * Checks how patient file numbers are tidied, turned into comparison keys, searched, displayed and
 * continued. A number is normalized first, then folded to a key in which digit script, case and
 * separator style no longer matter. A query gets its own set of keys, which fileNumberFinds()
 * holds against the stored number. Display form and next free number are tested on their own, the
 * latter on whole lists of stored numbers.
 */
#include "domain/patients/file_numbers.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

std::optional<QString> text(const char16_t* t) { return QString::fromUtf16(t); }

TEST(FileNumbersTest, NormalizedFormAndKeys) {
  // Direction marks go, Persian digits become Latin, and the run of three spaces shrinks to one. A
  // text with nothing left after that is absent, not an empty string.
  EXPECT_EQ(normalizeFileNumber(text(u" \u200e۱۲   ۳۴\u200f ")), QStringLiteral("12 34"));
  EXPECT_EQ(normalizeFileNumber(text(u" \u2066 \u2069")), std::nullopt);
  EXPECT_EQ(normalizeFileNumber(std::nullopt), std::nullopt);

  struct Case {
    const char16_t* number;
    std::optional<QString> key;
  };
  // Leading zeros fall away, though "0000" keeps one. A separator between digits becomes a hyphen,
  // but between a letter and a digit it vanishes, so "A-12/3" gives "a12-3".
  const Case cases[] = {
      {u"0042", QStringLiteral("42")},         {u"42", QStringLiteral("42")},
      {u"0000", QStringLiteral("0")},          {u"۰۰۴۲", QStringLiteral("42")},
      {u"A-12/3", QStringLiteral("a12-3")},    {u"a 12.3", QStringLiteral("a12-3")},
      {u"a12_3", QStringLiteral("a12-3")},     {u"12 34", QStringLiteral("12-34")},
      {u"12/34", QStringLiteral("12-34")},     {u"-12-", QStringLiteral("12")},
      {u"12 - / 34", QStringLiteral("12-34")}, {u"   ", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fileNumberKey(text(c.number)), c.key) << QString::fromUtf16(c.number).toStdString();
}

TEST(FileNumbersTest, QueriesFindByKeyFoldingOrDigitPrefix) {
  const auto a12 = fileNumberSearchKeys(text(u"A 12"));
  ASSERT_TRUE(a12);
  EXPECT_EQ(*a12, (FileNumberSearchKeys{QString(), QStringLiteral("a12"), QStringLiteral("a12")}));
  EXPECT_TRUE(fileNumberFinds(a12, text(u"a-12")));
  EXPECT_TRUE(fileNumberFinds(a12, text(u"A12")));
  EXPECT_FALSE(fileNumberFinds(a12, text(u"12")));

  const auto plain = fileNumberSearchKeys(text(u"1234"));
  // The stored number must be the beginning of the query, not the reverse: "1234" finds "12" and
  // "123", but not "234", and "12" does not find "1234".
  EXPECT_TRUE(fileNumberFinds(plain, text(u"12")));
  EXPECT_TRUE(fileNumberFinds(plain, text(u"۱۲۳")));
  EXPECT_TRUE(fileNumberFinds(plain, text(u"001234")));
  EXPECT_FALSE(fileNumberFinds(plain, text(u"234")));
  EXPECT_TRUE(fileNumberFinds(fileNumberSearchKeys(text(u"12-34")), text(u"12")));
  EXPECT_FALSE(fileNumberFinds(fileNumberSearchKeys(text(u"12")), text(u"1234")));

  EXPECT_FALSE(fileNumberFinds(std::nullopt, text(u"12")));
  EXPECT_FALSE(fileNumberFinds(plain, text(u"  ")));
  EXPECT_FALSE(fileNumberFinds(plain, std::nullopt));
  EXPECT_EQ(fileNumberSearchKeys(text(u" ")), std::nullopt);
}

TEST(FileNumbersTest, DisplayMarksOnlyWhereDirectionsMix) {
  EXPECT_EQ(fileNumberForDisplay(QStringLiteral("12/3"), true), QStringLiteral("۱۲/۳"));
  EXPECT_EQ(fileNumberForDisplay(QStringLiteral("12/3"), false), QStringLiteral("12/3"));
  // The isolate pair keeps a mixed number in reading order. A Latin letter also keeps its digits
  // Latin, while a Persian letter needs the pair in both languages because digits still run left
  // to right.
  EXPECT_EQ(fileNumberForDisplay(QStringLiteral("A12"), true), QStringLiteral("\u2068A12\u2069"));
  EXPECT_EQ(fileNumberForDisplay(QStringLiteral("A12"), false), QStringLiteral("A12"));
  EXPECT_EQ(fileNumberForDisplay(QStringLiteral("پ12"), false), QStringLiteral("\u2068پ12\u2069"));
  EXPECT_EQ(fileNumberForDisplay(QStringLiteral("پ12"), true), QStringLiteral("\u2068پ۱۲\u2069"));
}

TEST(FileNumbersTest, NextNumberKeepsTheWidestWidth) {
  struct Case {
    QList<std::optional<QString>> numbers;
    const char* next;
  };
  // The highest value plus one is padded to the stored width: 12 from "0012" gives "0013". On a
  // tie the wider form wins in either list order. Ten digits are passed over, so that list starts
  // at 1, while nine digits still count.
  const Case cases[] = {
      {{}, "1"},
      {{QStringLiteral("0099")}, "0100"},
      {{QStringLiteral("7"), QStringLiteral("0012"), QStringLiteral("A-3"), std::nullopt}, "0013"},
      {{QStringLiteral("099")}, "100"},
      {{QStringLiteral("999")}, "1000"},
      {{QStringLiteral("42"), QStringLiteral("0042")}, "0043"},
      {{QStringLiteral("0042"), QStringLiteral("42")}, "0043"},
      {{QStringLiteral("0912345678")}, "1"},
      {{QStringLiteral("999999999")}, "1000000000"},
      {{QStringLiteral(" ۰۰۵ ")}, "006"},
  };
  for (const Case& c : cases) EXPECT_EQ(nextFileNumberAfter(c.numbers), QString::fromLatin1(c.next)) << c.next;
}

}  // namespace
}  // namespace qiv
