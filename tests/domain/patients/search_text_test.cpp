/*
 * Checks two ways of folding text for matching, each against a table of inputs.
 * normalizeSearchText runs the words together, while foldForCommandMatch leaves one space between
 * them; both turn Arabic letter variants into their Persian forms.
 */
#include "domain/patients/search_text.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

TEST(SearchTextTest, NormalizeFoldsLettersAndDropsSpacesAndPunctuation) {
  struct Case {
    const char16_t* text;
    const char16_t* folded;
  };
  // Digits keep their script, so ۱۲ does not become 12, and the straight apostrophe survives while
  // hyphens, dots, slashes and the plus sign go.
  const Case cases[] = {
      {u"Ali Reza", u"alireza"},
      {u"Mohammad-Reza", u"mohammadreza"},
      {u"  O'Brien (Jr.) & Co/+1 ", u"o'brienjrco1"},
      {u"علي", u"علی"},
      {u"كريم", u"کریم"},
      {u"آرش أحمد إيمان", u"ارشاحمدایمان"},
      {u"مؤمن زادۀ", u"مومنزاده"},
      {u"مُحَمَّد ـ رضا", u"محمدرضا"},
      {u"می\u200cخواهم\u200f", u"میخواهم"},
      {u"a·b—c–d_e,f،g", u"abcdefg"},
      {u"۱۲ 34", u"۱۲34"},
      {u"", u""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(normalizeSearchText(QString::fromUtf16(c.text)), QString::fromUtf16(c.folded))
        << QString::fromUtf16(c.text).toStdString();
}

TEST(SearchTextTest, CommandFoldingKeepsWordsApart) {
  struct Case {
    const char16_t* text;
    const char16_t* folded;
  };
  // A zero-width non-joiner inside a word becomes a space here, whereas normalizeSearchText drops
  // it. The hyphen stays.
  const Case cases[] = {
      {u"  New   Patient ", u"new patient"},
      {u"پرونده\u200cهای بیمار", u"پرونده های بیمار"},
      {u"\u200c\u2067 گزارش \u200c \u2069", u"گزارش"},
      {u"كليك-ها", u"کلیک-ها"},
      {u"Tab\tand\nline", u"tab and line"},
      {u"\u202bمُراجعه\u202c", u"مراجعه"},
      {u"", u""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(foldForCommandMatch(QString::fromUtf16(c.text)), QString::fromUtf16(c.folded))
        << QString::fromUtf16(c.text).toStdString();
}

}  // namespace
}  // namespace qiv
