#include "core/utils/search_text.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

TEST(SearchTextTest, NormalizeFoldsLettersAndDropsSpacesAndPunctuation) {
  struct Case {
    const char16_t* text;
    const char16_t* folded;
  };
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

// Folding written out as defined: full Unicode lower case, then each
// character's rule; the fast table must fold every character alike.
QString plainCommandFolding(QStringView text) {
  const QString lower = text.toString().toLower();
  QString out;
  bool pendingBlank = false;
  for (const QChar ch : lower) {
    char16_t c = ch.unicode();
    if ((c >= 0x064B && c <= 0x065F) || c == 0x0670 || c == 0x0640) continue;
    if (c == 0x200B || c == 0x200E || c == 0x200F || c == 0x061C || (c >= 0x202A && c <= 0x202E) ||
        (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF)
      continue;
    if (c == 0x200C || (c < 0x0600 || c > 0x06FF ? ch.isSpace() : false)) {
      pendingBlank = true;
      continue;
    }
    if (pendingBlank && !out.isEmpty()) out += u' ';
    pendingBlank = false;
    switch (c) {
      case 0x064A:
      case 0x0649:
      case 0x0626: c = 0x06CC; break;
      case 0x0643: c = 0x06A9; break;
      case 0x0624: c = 0x0648; break;
      case 0x06C0: c = 0x0647; break;
      case 0x0623:
      case 0x0625:
      case 0x0622: c = 0x0627; break;
      default: break;
    }
    out += QChar(c);
  }
  return out;
}

TEST(SearchTextTest, CommandFoldingOfEveryCharacterAgreesWithTheDefinition) {
  QString reused;
  int differing = 0;
  for (char32_t u = 0; u <= 0xFFFF; ++u) {
    const QChar c{char16_t(u)};
    // Alone, and among Latin and Persian letters and blanks that the fast way folds by itself.
    for (const QString& text : {QString(c), u"Ab "_qs + c + u"\u200c كي"_qs, c + u"\t\u00a0Z"_qs}) {
      const QString expected = plainCommandFolding(text);
      foldForCommandMatchInto(text, reused);
      if (foldForCommandMatch(QStringView(text)) != expected || reused != expected ||
          foldForCommandMatch(text) != expected)
        ADD_FAILURE() << "U+" << std::hex << quint32(u) << " in " << text.toStdString() << " (" << ++differing << ")";
      if (differing > 10) return;
    }
  }
  // Letters beyond the fast table and surrogate pairs take full case mapping.
  EXPECT_EQ(foldForCommandMatch(u"\U00010400 \u0130STANBUL \u1E9E"_qs), u"\U00010428 i\u0307stanbul \u00DF"_qs);
}

// Search folding written out as defined, like the command folding above but
// with blanks, half-spaces and the punctuation of names left out.
QString plainSearchFolding(QStringView text) {
  QString out;
  for (const QChar c : plainCommandFolding(text))
    if (!QStringView(u" -\u2013\u2014_()\u00b7.,\u060c&/+").contains(c)) out += c;
  return out;
}

TEST(SearchTextTest, SearchFoldingOfEveryCharacterAgreesWithTheDefinition) {
  int differing = 0;
  for (char32_t u = 0; u <= 0xFFFF; ++u) {
    const QChar c{char16_t(u)};
    for (const QString& text : {QString(c), u"Ab-"_qs + c + u"\u200c كي"_qs, c + u"\t\u00a0Z."_qs}) {
      const QString expected = plainSearchFolding(text);
      if (normalizeSearchText(text) != expected)
        ADD_FAILURE() << "U+" << std::hex << quint32(u) << " in " << text.toStdString() << " (" << ++differing << ")";
      if (differing > 10) return;
    }
  }
  EXPECT_EQ(normalizeSearchText(u"\U00010400 \u0130STANBUL-\u1E9E"_qs), u"\U00010428i\u0307stanbul\u00DF"_qs);
}

// The exact find agrees with the toolkit's at every start, over texts whose
// lengths put a needle's place before, across and after each eight-unit step,
// with needles of one to twenty units and repeats that share first and last
// units but differ between them.
TEST(SearchTextTest, ExactFindAgreesWithTheToolkitsFindAtEveryStart) {
  QString text;
  for (int i = 0; i < 61; ++i) text += QChar(char16_t(u"abcabیع￿"[i % 8] + (i % 29 == 0 ? 1 : 0)));
  const QString needles[] = {u"a"_qs,        u"ab"_qs,
                             u"abc"_qs,      u"cab"_qs,
                             u"bی"_qs,       u"￿"_qs,
                             u"ac"_qs,       u"abcabیع￿abc"_qs,
                             u"zz"_qs,       u"bcabیع￿ab"_qs,
                             text.right(20), text.right(1),
                             text,           text + u"a"_qs};
  int compared = 0;
  for (qsizetype size = 0; size <= text.size(); ++size) {
    const QStringView hay = QStringView(text).first(size);
    for (const QString& needle : needles)
      for (qsizetype from = 0; from <= size + 1; ++from) {
        const qsizetype expected = hay.indexOf(needle, from);
        ASSERT_EQ(findExact(hay, needle, from), expected)
            << "needle " << needle.toStdString() << " from " << from << " in " << size << " units";
        compared += expected >= 0 ? 1 : 0;
      }
  }
  // The table must find things, not only miss them.
  EXPECT_GT(compared, 1000);
  EXPECT_EQ(findExact(u"abc", QStringView(), 2), 2);
  EXPECT_EQ(findExact(u"abc", u"c", -5), 2);
}

}  // namespace
}  // namespace qiv
