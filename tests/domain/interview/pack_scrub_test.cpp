/*
 * Runs scrubForPack over a table of UTF-16 texts and compares each result with the expected one:
 * emails and long numbers in Latin, Persian or Arabic digits become [#], short numbers stay, and
 * whitespace is collapsed and trimmed.
 */
#include "domain/interview/pack_scrub.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// The shortest number hidden here has eight digits (2024-01-05), while the five of 12-345 stay.
// Separators, brackets and a leading plus are swallowed with the number.
TEST(PackScrubTest, HidesContactsAndLongNumbersInEveryScript) {
  const struct {
    const char16_t* text;
    const char16_t* scrubbed;
  } cases[] = {
      {u"call me at 0912 345 6789", u"call me at [#]"},
      {u"call me at ۰۹۱۲ ۳۴۵ ۶۷۸۹ please", u"call me at [#] please"},
      {u"کد ملی ٠١٢٣٤٥٦٧٨٩ است", u"کد ملی [#] است"},
      {u"mixed ۰۹۱۲-345-67۸9", u"mixed [#]"},
      {u"+98 (912) 345-6789", u"[#]"},
      {u"seen 2024-01-05", u"seen [#]"},
      {u"tooth 12-345 only", u"tooth 12-345 only"},
      {u"tooth ۱۲-۳۴۵ only", u"tooth ۱۲-۳۴۵ only"},
      {u"mail dr.x+1@clinic-a.co.ir now", u"mail [#] now"},
      {u"  two\t\nlines\u00a0here  ", u"two lines here"},
      {u"می‌خواهم", u"می‌خواهم"},  // the half-space is part of the word
      {u"", u""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(scrubForPack(QString::fromUtf16(c.text)), QString::fromUtf16(c.scrubbed))
        << QString::fromUtf16(c.text).toStdString();
}

}  // namespace
}  // namespace qiv
