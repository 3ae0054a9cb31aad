/*
 * Checks the digit helpers on short texts in Latin, Persian and Arabic digits, then the phone
 * rules: what is stored, what is reported as a problem and which key a number gets.
 */
#include "core/utils/digits.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

TEST(DigitsTest, ConvertsBetweenDigitScripts) {
  EXPECT_EQ(faDigits(u"12:05"), QStringLiteral("۱۲:۰۵"));
  // Only Latin digits change: the Arabic ٣ stays as it is, while latinDigits below takes both
  // scripts.
  EXPECT_EQ(faDigits(u"a0b9 ۳٣"), QStringLiteral("a۰b۹ ۳٣"));
  EXPECT_EQ(latinDigits(u"۰۱۲۳۴۵۶۷۸۹ ٠١٢٣٤٥٦٧٨٩ x"), QStringLiteral("0123456789 0123456789 x"));
  EXPECT_EQ(digitsOnly(u"+98 (912) ۱۲۳-٤٥"), QStringLiteral("9891212345"));
  EXPECT_EQ(digitsOnly(std::optional<QString>()), QString());
  EXPECT_EQ(digitsOnly(std::optional<QString>(QStringLiteral("no digits"))), QString());
}

TEST(DigitsTest, StoredPhoneDropsMarksAndKeepsPunctuation) {
  EXPECT_EQ(storedPhone(QStringLiteral(" \u200e+98 (912) ۱۲۳-۴۵۶۷\u202c ")), QStringLiteral("+98 (912) 123-4567"));
  // With only spaces and direction marks nothing remains, and the result is no value, not an empty
  // text.
  EXPECT_EQ(storedPhone(QStringLiteral(" \u200f\u2066 \ufeff\u2069 ")), std::nullopt);
  EXPECT_EQ(storedPhone(std::nullopt), std::nullopt);
}

// A blank phone is no problem. Ten or twelve digits starting with 09 give the length problem, but
// a letter makes the number invalid first, as in 0912345678x. Five digits are too few and sixteen
// too many.
TEST(DigitsTest, PhoneProblems) {
  struct Case {
    const char16_t* text;
    std::optional<PhoneProblem> problem;
  };
  const Case cases[] = {
      {u"", std::nullopt},
      {u"   ", std::nullopt},
      {u"09123456789", std::nullopt},
      {u"۰۹۱۲ ۳۴۵ ۶۷۸۹", std::nullopt},
      {u"\u200e0912-345-6789\u200f", std::nullopt},
      {u"0912 345 678", PhoneProblem::vozeMobileLength},
      {u"091234567890", PhoneProblem::vozeMobileLength},
      {u"+49 30 1234567", std::nullopt},
      {u"(021) 8888.1234", std::nullopt},
      {u"12345", PhoneProblem::invalid},
      {u"1234567890123456", PhoneProblem::invalid},
      {u"call me", PhoneProblem::invalid},
      {u"0912345678x", PhoneProblem::invalid},
      {u"++98 912 345 6789", PhoneProblem::invalid},
  };
  for (const Case& c : cases) {
    const QString text = QString::fromUtf16(c.text);
    EXPECT_EQ(phoneProblem(text), c.problem) << text.toStdString();
  }
}

// For +98 912 345 6789 the digits are 98 and ten more; the 98 gives way to a 0, which makes
// 09123456789.
TEST(DigitsTest, PhoneKeyGivesIranianNumbersTheirNationalForm) {
  const QString national = QStringLiteral("09123456789");
  for (const char16_t* text :
       {u"09123456789", u"+98 912 345 6789", u"0098 912 345 6789", u"98-912-345-6789", u"۰۹۱۲۳۴۵۶۷۸۹"})
    EXPECT_EQ(phoneKey(QString::fromUtf16(text)), national);
  // Other lengths are left as their digits.
  EXPECT_EQ(phoneKey(u"+98 21 1234"), QStringLiteral("98211234"));
  EXPECT_EQ(phoneKey(u"+49 30 1234567"), QStringLiteral("49301234567"));
  EXPECT_EQ(phoneKey(std::optional<QString>()), QString());
}

}  // namespace
}  // namespace qiv
