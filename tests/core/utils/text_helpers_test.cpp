/*
 * Checks small helpers for showing and comparing text in Persian and English. They isolate names
 * from the direction of the text around them, sort and join names, recover a JSON object from
 * surrounding or cut-off text, and convert colours and durations. Sorting goes through a key that
 * folds letter variants, so strings that differ only in such forms compare as equal. Blank input
 * gives an empty text or is skipped, so that no stray marks or separators appear.
 */
#include "core/utils/text_helpers.h"

#include "support/qstring_printer.h"

#include "l10n/app_localizations.h"

#include <gtest/gtest.h>
#include <QColor>
#include <QLocale>
#include <QWidget>
#include <algorithm>

namespace qiv {
namespace {

TEST(TextHelpersTest, IsolatesOnceAndNeverAroundNothing) {
  // Marks and blanks alone give an empty string, not an empty pair of isolates. Text that is
  // already isolated keeps a single pair, and an override around a name is replaced by isolates.
  EXPECT_EQ(isolatedText(u" \u202b \u2067\u2069 "), QString());
  EXPECT_EQ(isolatedText(u"\u2068Sara\u2069"), QStringLiteral("\u2068Sara\u2069"));
  EXPECT_EQ(isolatedText(u"  \u202eعلی\u202c "), QStringLiteral("\u2068علی\u2069"));
  EXPECT_EQ(withoutBidiControls(u"\u2066 0912 \u2069"), QStringLiteral("0912"));
}

TEST(TextHelpersTest, ANameInASentenceIsIsolatedAndNeverBroken) {
  // Each inner space becomes a no-break space one for one, so a double space stays double; only
  // the outer ones are trimmed.
  EXPECT_EQ(nameInSentence(u" Sara  Ahmadi "), QStringLiteral("\u2068Sara\u00A0\u00A0Ahmadi\u2069"));
  EXPECT_EQ(nameInSentence(u"سارا احمدی"), QStringLiteral("\u2068سارا\u00A0احمدی\u2069"));
  EXPECT_EQ(nameInSentence(u" \u2067\u2069 "), QString());
}

TEST(TextHelpersTest, CollationPutsPersianAfterLatinInPersianOrder) {
  QStringList names{QStringLiteral("اسب"),  QStringLiteral("zoe"),  QStringLiteral("آب"),   QStringLiteral("پری"),
                    QStringLiteral("Adam"), QStringLiteral("بهار"), QStringLiteral("ژاله"), QStringLiteral("زهرا"),
                    QStringLiteral("یاس"),  QStringLiteral("گل"),   QStringLiteral("کوه")};
  // std::sort needs a strict ordering, so equal names must give false; hence the comparison with
  // 0. By plain code points پری would come after زهرا, since U+067E is greater than U+0632.
  std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return compareCollated(a, b) < 0; });
  EXPECT_EQ(names,
            (QStringList{QStringLiteral("Adam"), QStringLiteral("zoe"), QStringLiteral("آب"), QStringLiteral("اسب"),
                         QStringLiteral("بهار"), QStringLiteral("پری"), QStringLiteral("زهرا"), QStringLiteral("ژاله"),
                         QStringLiteral("کوه"), QStringLiteral("گل"), QStringLiteral("یاس")}));
}

// Besides Arabic yeh and kaf, the key ignores vowel marks, the stretching tatweel, the non-joiner,
// outer blanks and case, and it treats teh marbuta as heh.
TEST(TextHelpersTest, CollationFoldsArabicFormsMarksAndCase) {
  EXPECT_EQ(collationKey(u"علي كريمي"), collationKey(u"علی کریمی"));
  EXPECT_EQ(collationKey(u"مُحَمَّد"), collationKey(u"محمد"));
  EXPECT_EQ(collationKey(u"مـحـمـد"), collationKey(u"محمد"));
  EXPECT_EQ(collationKey(u"می\u200cخواهم"), collationKey(u"میخواهم"));
  EXPECT_EQ(collationKey(u"فاطمة"), collationKey(u"فاطمه"));
  EXPECT_EQ(collationKey(u"  Sara "), collationKey(u"sARA"));
  EXPECT_EQ(compareCollated(u"Sara", u"sara"), 0);
  EXPECT_LT(compareCollated(u"آب", u"اسب"), 0);
}

TEST(TextHelpersTest, ProviderNamesAndOrder) {
  // The Persian title brings the Persian comma even after a Latin name. A blank title leaves no
  // comma behind.
  EXPECT_EQ(providerDisplayName(QStringLiteral(" Dr. Amini "), QStringLiteral(" ارتودنتیست ")),
            QStringLiteral("Dr. Amini، ارتودنتیست"));
  EXPECT_EQ(providerDisplayName(QStringLiteral("Sara Amini"), QStringLiteral("Orthodontist")),
            QStringLiteral("Sara Amini, Orthodontist"));
  EXPECT_EQ(providerDisplayName(QStringLiteral("Sara"), QStringLiteral("  ")), QStringLiteral("Sara"));
  // The names are equal once case is folded, so the second value of each pair breaks the tie, a
  // before b. In the last check the names differ and decide alone, although z comes after a.
  EXPECT_LT(
      compareProvidersByName(QStringLiteral("Sara"), QStringLiteral("a"), QStringLiteral("sara"), QStringLiteral("b")),
      0);
  EXPECT_GT(
      compareProvidersByName(QStringLiteral("Sara"), QStringLiteral("b"), QStringLiteral("Sara"), QStringLiteral("a")),
      0);
  EXPECT_LT(
      compareProvidersByName(QStringLiteral("Zed"), QStringLiteral("z"), QStringLiteral("آرش"), QStringLiteral("a")),
      0);
}

TEST(TextHelpersTest, JoinPartsSkipsMissingAndBlankParts) {
  EXPECT_EQ(joinParts({std::nullopt, QStringLiteral("  "), QStringLiteral("a"), QStringLiteral("b")}, false),
            QStringLiteral("a · b"));
  // A part that isn't blank is joined as it is, so the spaces around a survive.
  EXPECT_EQ(joinParts({QStringLiteral(" a "), QStringLiteral("ب")}, true), QStringLiteral(" a ، ب"));
  EXPECT_EQ(joinParts({}, true), QString());
}

TEST(TextHelpersTest, ExtractsBalancedJsonObjects) {
  struct Case {
    const char16_t* text;
    std::optional<QString> object;
  };
  // The first balanced object wins, and braces inside strings don't count, even after an escaped
  // quote. For text that was cut off, the unfinished pair is dropped and missing braces are added;
  // if no pair is left, there is no object. Only braces are added: the open array stays open, so a
  // result need not be valid JSON. A closing brace before any opening one is skipped.
  const Case cases[] = {
      {u"Here it is: {\"a\": {\"b\": [1, 2]}, \"c\": \"x\"} hope that helps {\"d\": 1}",
       QStringLiteral("{\"a\": {\"b\": [1, 2]}, \"c\": \"x\"}")},
      {u"{\"a\": \"he said \\\"}\\\" twice\"} tail", QStringLiteral("{\"a\": \"he said \\\"}\\\" twice\"}")},
      {u"{\"a\": 1, \"b\": \"cut off he", QStringLiteral("{\"a\": 1}")},
      {u"{\"a\": 1, \"bb", QStringLiteral("{\"a\": 1}")},
      {u"{\"only\": \"cut", std::nullopt},
      {u"{\"a\": {\"b\": 12", QStringLiteral("{\"a\": {\"b\": 12}}")},
      {u"{\"a\": [1, 2", QStringLiteral("{\"a\": [1, 2}")},
      {u"no object here", std::nullopt},
      {u"} {", QStringLiteral("{}")},
  };
  for (const Case& c : cases) {
    const QString text = QString::fromUtf16(c.text);
    EXPECT_EQ(extractBalancedJsonObject(text), c.object) << text.toStdString();
  }
}

TEST(TextHelpersTest, ColoursFromAndToHex) {
  const auto a = colorFromHex(QStringLiteral("#1e88e5"));
  const auto b = colorFromHex(QStringLiteral(" 1E88E5 "));
  ASSERT_TRUE(a);
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(a->alpha(), 255);
  EXPECT_EQ(a->red(), 0x1E);
  const auto half = colorFromHex(QStringLiteral("#801E88E5"));
  ASSERT_TRUE(half);
  // With eight digits the alpha comes first: 0x80 is 128. Six digits mean fully opaque.
  EXPECT_EQ(half->alpha(), 128);
  EXPECT_EQ(half->blue(), 0xE5);
  // The signed texts matter because a number parser could accept them. Five and ten digits are
  // refused as well.
  for (const char* bad : {"#12345", "", "#GGGGGG", "#-1E88E5", "+1E88E5", "#1E88E5FF00"})
    EXPECT_FALSE(colorFromHex(QString::fromLatin1(bad))) << bad;
  EXPECT_FALSE(colorFromHex(std::nullopt));
  EXPECT_EQ(colorToHex(QColor(255, 0, 0)), QStringLiteral("#FF0000"));
  // The alpha is left out when writing, so a translucent colour does not survive a round trip.
  EXPECT_EQ(colorToHex(*half), QStringLiteral("#1E88E5"));
  // A channel of one half comes out as 0x80, not 0x7F.
  EXPECT_EQ(colorToHex(QColor::fromRgbF(0.5f, 0.0f, 1.0f)), QStringLiteral("#8000FF"));
}

TEST(TextHelpersTest, DurationLabels) {
  struct Case {
    int minutes;
    const char16_t* en;
    const char16_t* fa;
  };
  // 125 minutes are two hours and 5. A zero minute part is left out after whole hours, but zero
  // alone still shows minutes, and a negative duration counts as zero. The Persian label also uses
  // Persian digits.
  const Case cases[] = {
      {0, u"0 min", u"۰ دقیقه"}, {45, u"45 min", u"۴۵ دقیقه"}, {125, u"2 h 5 min", u"۲ ساعت و ۵ دقیقه"},
      {120, u"2 h", u"۲ ساعت"},  {-5, u"0 min", u"۰ دقیقه"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(durationLabel(false, c.minutes), QString::fromUtf16(c.en)) << c.minutes;
    EXPECT_EQ(durationLabel(true, c.minutes), QString::fromUtf16(c.fa)) << c.minutes;
  }
  // The other overload takes its language from the localizations found for a widget, here through
  // the widget's locale. Creating a QWidget requires that a QApplication already exists.
  QWidget persian;
  persian.setLocale(QLocale(QStringLiteral("fa_IR")));
  QWidget english;
  english.setLocale(QLocale(QStringLiteral("en_US")));
  EXPECT_EQ(durationLabel(AppLocalizations::of(&persian), 90), QStringLiteral("۱ ساعت و ۳۰ دقیقه"));
  EXPECT_EQ(durationLabel(AppLocalizations::of(&english), 90), QStringLiteral("1 h 30 min"));
}

}  // namespace
}  // namespace qiv
