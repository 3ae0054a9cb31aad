/*
 * Checks how a typed phone number is laid out for reading, by running raw text and a domestic flag
 * through displayPhone. A number that fits a known pattern is regrouped, and anything else must
 * come back as typed. A second test covers isolatedPhone, which puts direction marks around the
 * grouped number.
 */
#include "domain/patients/phone_display.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

TEST(PhoneDisplayTest, GroupsKnownNumbersOrLeavesThemAsTyped) {
  struct Case {
    const char16_t* raw;
    bool domestic;
    const char16_t* shown;
  };
  // The flag matters for numbers without a country code: 09123456789 is grouped when it is true
  // and left alone when false, while +98 and +1 numbers group either way.
  const Case cases[] = {
      {u"09123456789", true, u"0912 345 6789"},
      {u"02188881234", true, u"021 8888 1234"},
      {u"+989123456789", true, u"+98 912 345 6789"},
      {u"00989123456789", true, u"+98 912 345 6789"},
      {u"+982188881234", true, u"+98 21 8888 1234"},
      {u"+12125551234", true, u"+1 212 555 1234"},
      {u"0912-345-6789", true, u"0912 345 6789"},
      {u"+98 912 345 6789", true, u"+98 912 345 6789"},
      {u"0098 912-345-6789", true, u"+98 912 345 6789"},
      {u"0912 3456789", true, u"0912 3456789"},
      {u"۰۹۱۲۳۴۵۶۷۸۹", true, u"0912 345 6789"},
      {u" 09123456789 ", true, u"0912 345 6789"},
      {u"+980123456789", true, u"+980123456789"},
      {u"12345", true, u"12345"},
      {u"call 0912", true, u"call 0912"},
      {u"", true, u""},
      {u"+4930123456", true, u"+4930123456"},
      {u"+12125551234", false, u"+1 212 555 1234"},
      {u"09123456789", false, u"09123456789"},
      {u"+989123456789", false, u"+98 912 345 6789"},
      {u"+1 012 555 1234", true, u"+1 012 555 1234"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(displayPhone(QString::fromUtf16(c.raw), c.domestic), QString::fromUtf16(c.shown))
        << QString::fromUtf16(c.raw).toStdString() << " domestic=" << c.domestic;
}

TEST(PhoneDisplayTest, IsolatesLeftToRight) {
  // U+2066 and U+2069 open and close a left-to-right isolate, so the digit groups keep their order
  // inside right-to-left text.
  EXPECT_EQ(isolatedPhone(QStringLiteral("09123456789"), true), QStringLiteral("\u20660912 345 6789\u2069"));
}

}  // namespace
}  // namespace qiv
