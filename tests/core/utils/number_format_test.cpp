/*
 * Checks both directions of number text: amounts and percents written for the screen in Persian or
 * English signs, and typed text read back as a double or as Money. Most tests run a table of
 * inputs, where a missing value means that the text must be refused. The two readers share their
 * grouping rule and their upper limit, so a change to one has to be matched in the other.
 */
#include "core/utils/number_format.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// Rounding comes before the fraction is judged: 12.004 becomes 12.00 and loses its zeros, while
// 12.5 keeps both places as 12.50. An amount that rounds to zero loses its minus sign too, so
// -0.001 gives "0".
TEST(NumberFormatTest, FormatAmountDropsAllZeroFractionsOnly) {
  struct Case {
    double amount;
    int decimals;
    const char* text;
  };
  const Case cases[] = {
      {12, 2, "12"},       {12.5, 2, "12.50"}, {12.004, 2, "12"},   {0.005, 2, "0.01"},
      {-1234, 2, "-1234"}, {1.5, 0, "2"},      {2.125, 3, "2.125"}, {-0.001, 2, "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatAmount(c.amount, c.decimals), QString::fromLatin1(c.text)) << c.amount;
}

TEST(NumberFormatTest, FormatMoneyGroupsInTheLanguagesSigns) {
  // Without a third argument two decimals are written.
  EXPECT_EQ(formatMoney(false, 1234567.5), QStringLiteral("1,234,567.50"));
  EXPECT_EQ(formatMoney(true, 1234567.5), QStringLiteral("۱٬۲۳۴٬۵۶۷٫۵۰"));
  EXPECT_EQ(formatMoney(false, -1234), QStringLiteral("-1,234"));
  // The minus sign stays the plain hyphen, in front, in Persian as well.
  EXPECT_EQ(formatMoney(true, -1234), QStringLiteral("-۱٬۲۳۴"));
  EXPECT_EQ(formatMoney(false, 999), QStringLiteral("999"));
  EXPECT_EQ(formatMoney(false, 1500000, 0), QStringLiteral("1,500,000"));
}

TEST(NumberFormatTest, ParseAmountReadsAnyDigitsAndGrouping) {
  // The same amount in Persian, Latin and Arabic digits, grouped by commas, an apostrophe or
  // several kinds of space, and once wrapped in invisible direction marks.
  for (const char16_t* text : {u"۱٬۲۵۰٫۵", u"1,250.5", u"1 250.5", u"1'250.5", u"١،٢٥٠٫٥", u"\u200f1\u00a0250.5\u200e",
                               u"1\u202f250.5", u" 1250.5 "})
    EXPECT_EQ(parseAmount(QString::fromUtf16(text)), 1250.5) << QString::fromUtf16(text).toStdString();
  EXPECT_EQ(parseAmount(u"-12"), -12.0);
  // "nan" and "inf" are words that a general number parser may accept; as amounts they must be
  // refused.
  for (const char16_t* text : {u"", u"  ", u"12a", u"1.2.3", u"nan", u"inf"})
    EXPECT_EQ(parseAmount(QString::fromUtf16(text)), std::nullopt) << QString::fromUtf16(text).toStdString();
}

TEST(NumberFormatTest, ParseMoneyReadsTypedDigitsStraightIntoMoney) {
  struct Case {
    const char16_t* text;
    std::optional<qint64> units;
  };
  // Units are ten-thousandths, so 0.1 gives 1000. Rounding may carry into the whole part: 0.99995
  // gives 10000, which is 1. The largest whole amount is 922337203685477, since one more, times
  // 10000, no longer fits a qint64.
  const Case cases[] = {
      {u"۱۲٬۰۰۰٫۵", 120005000},
      {u"1,234.56", 12345600},
      {u"0.1", 1000},
      // Past the fourth place, halves away from zero.
      {u"0.00005", 1},
      {u"0.00004", 0},
      {u"-2.00005", -20001},
      {u"0.99995", 10000},
      {u"۰٫۳", 3000},
      {u".5", 5000},
      {u"7.", 70000},
      {u"922337203685477", 9223372036854770000},
      {u"922337203685478", std::nullopt},
      {u"", std::nullopt},
      {u"-", std::nullopt},
      {u".", std::nullopt},
      {u"1e3", std::nullopt},
      {u"1.2.3", std::nullopt},
      {u"12a", std::nullopt},
      {u"nan", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto parsed = parseMoney(QString::fromUtf16(c.text));
    if (c.units) {
      // Stops here on a refused text, because the next line reads the parsed value.
      ASSERT_TRUE(parsed) << QString::fromUtf16(c.text).toStdString();
      EXPECT_EQ(parsed->units(), *c.units) << QString::fromUtf16(c.text).toStdString();
    } else {
      EXPECT_EQ(parsed, std::nullopt) << QString::fromUtf16(c.text).toStdString();
    }
  }
}

// A grouping sign counts only before a group of three digits of the whole
// part: "12,50" typed for twelve and a half is refused, never read as 1250.
// Both readers of typed amounts follow the same rule.
TEST(NumberFormatTest, TypedAmountsGroupOnlyWholeDigitsInThrees) {
  struct Case {
    const char16_t* text;
    std::optional<double> value;
  };
  // Refused rows cover short or uneven groups, signs at either end or doubled, grouping after the
  // decimal point, and exponent or hex forms.
  const Case cases[] = {
      {u"1,250", 1250},
      {u"12,500,000.75", 12500000.75},
      {u"۱۲٬۵۰۰", 12500},
      {u"-1,000", -1000},
      {u"999", 999},
      {u"1250,5", std::nullopt},
      {u"12,50", std::nullopt},
      {u"0,75", std::nullopt},
      {u"۰٬۷۵", std::nullopt},
      {u"1,25,000", std::nullopt},
      {u"1234,567", std::nullopt},
      {u",250", std::nullopt},
      {u"250,", std::nullopt},
      {u"1,,250", std::nullopt},
      {u"1,250.5,0", std::nullopt},
      {u"1.250,5", std::nullopt},
      {u"1e3", std::nullopt},
      {u"1E3", std::nullopt},
      {u"2.5e-1", std::nullopt},
      {u"0x10", std::nullopt},
      {u"- 5", std::nullopt},
  };
  for (const Case& c : cases) {
    const QString text = QString::fromUtf16(c.text);
    EXPECT_EQ(parseAmount(text), c.value) << text.toStdString();
    const auto money = parseMoney(text);
    // Money is turned back into a double so that one expected value serves both readers; a refusal
    // stays a refusal.
    EXPECT_EQ(money ? std::optional(money->toReal()) : std::nullopt, c.value) << text.toStdString();
  }
}

// Every typed amount is one that money holds: a fee of 10^15 is refused
// where it is typed, instead of failing the sums it would enter.
TEST(NumberFormatTest, TypedAmountsBeyondMoneyAreRefused) {
  // Well below 2^53, so the double holds this limit exactly.
  EXPECT_EQ(parseAmount(u"922337203685477"), 922337203685477.0);
  for (const char16_t* text : {u"1000000000000000", u"1,000,000,000,000,000", u"922337203685478"})
    EXPECT_EQ(parseAmount(QString::fromUtf16(text)), std::nullopt) << QString::fromUtf16(text).toStdString();
}

// 0.125 is 12.5 percent and goes to 13, and its negative to -13.
TEST(NumberFormatTest, FormatPercentRoundsHalvesAwayFromZero) {
  EXPECT_EQ(formatPercent(true, 0.125), QStringLiteral("۱۳٪"));
  EXPECT_EQ(formatPercent(false, 0.125), QStringLiteral("13%"));
  EXPECT_EQ(formatPercent(false, 0.004), QStringLiteral("0%"));
  EXPECT_EQ(formatPercent(false, -0.125), QStringLiteral("-13%"));
  EXPECT_EQ(formatPercent(false, 1.0), QStringLiteral("100%"));
  // Not a number is shown as zero percent rather than as text such as "nan".
  EXPECT_EQ(formatPercent(false, std::nan("")), QStringLiteral("0%"));
}

// Asks for the formats in both languages in turn, so a cache that mixed up the two would show the
// wrong digits.
TEST(NumberFormatTest, CachedFormatsUseTheirLocales) {
  EXPECT_EQ(moneyGroupingFormat().format(qint64(1234567)), QStringLiteral("1,234,567"));
  EXPECT_EQ(patternFormat(QStringLiteral("#,##0")).format(9876543.6), QStringLiteral("9,876,544"));
  EXPECT_EQ(patternFormat(QStringLiteral("0.00")).format(3.14159), QStringLiteral("3.14"));
  EXPECT_EQ(decimalFormatFor(true).format(1234.5), QStringLiteral("۱٬۲۳۴٫۵"));
  EXPECT_EQ(decimalFormatFor(false).format(1234.5), QStringLiteral("1,234.5"));
  EXPECT_EQ(decimalFormatFor(true).format(125), QStringLiteral("۱۲۵"));
}

}  // namespace
}  // namespace qiv
