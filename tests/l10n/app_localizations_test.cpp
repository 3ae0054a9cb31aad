/*
 * Checks the app's texts in English and Persian, both through the lookup by locale and in the JSON
 * resources they are embedded from. The lookup tests cover region codes, widgets and languages
 * without texts. The resource test holds the two languages to the same keys, placeholders and
 * plural forms, and the rest compare finished sentences, where digits, plural forms and inserted
 * arguments meet.
 */
#include "l10n/app_localizations.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QWidget>

namespace qiv {
namespace {

const AppLocalizations& en() { return lookupAppLocalizations(QLocale(QLocale::English)); }
const AppLocalizations& fa() { return lookupAppLocalizations(QLocale(QLocale::Persian)); }

// A failed open is reported but does not end the test, since gtest's ASSERT cannot be used in a
// function that returns a value. The object is then empty, as it is for broken JSON.
QJsonObject embedded(const QString& language) {
  QFile f(QStringLiteral(":/l10n/app_%1.json").arg(language));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << language.toStdString();
  return QJsonDocument::fromJson(f.readAll()).object();
}

// Gathers the names as a set, so a translation may put its placeholders in another order or repeat
// one: "{a} of {b}" and "{b}: {a}" give the same result.
QSet<QString> placeholders(const QString& text) {
  QSet<QString> out;
  static const QRegularExpression re(QStringLiteral("\\{([A-Za-z]+)\\}"));
  for (auto it = re.globalMatch(text); it.hasNext();) out.insert(it.next().captured(1));
  return out;
}

TEST(AppLocalizationsTest, LooksUpByLanguageCodeAlone) {
  EXPECT_EQ(lookupAppLocalizations(QLocale("fa_IR")).localeName(), "fa");
  EXPECT_TRUE(lookupAppLocalizations(QLocale("fa_IR")).isPersian());
  EXPECT_EQ(lookupAppLocalizations(QLocale("en_GB")).localeName(), "en");
  try {
    lookupAppLocalizations(QLocale("de"));
    // FAIL returns from the test when nothing was thrown; the catch below takes the expected error
    // alone, and any other type fails the test.
    FAIL() << "German must not load";
  } catch (const UnsupportedLocaleError& e) {
    EXPECT_TRUE(e.text().startsWith("AppLocalizations.delegate failed to load unsupported locale \"de"))
        << e.text().toStdString();
  }
  EXPECT_TRUE(isSupportedLocale(QLocale("en_US")));
  EXPECT_FALSE(isSupportedLocale(QLocale("ar")));
}

TEST(AppLocalizationsTest, OfFollowsTheWidgetsLocaleAndRefusesOthers) {
  QWidget parent;
  // The child is given no locale of its own, so it takes on each one set on its parent, as Qt
  // passes locales down.
  QWidget child(&parent);
  parent.setLocale(QLocale(QLocale::Persian));
  EXPECT_EQ(AppLocalizations::of(&child).retry(), QStringLiteral("تلاش دوباره"));
  parent.setLocale(QLocale(QLocale::English));
  EXPECT_EQ(AppLocalizations::of(&child).retry(), "Retry");
  parent.setLocale(QLocale(QLocale::German));
  EXPECT_THROW(AppLocalizations::of(&child), UnsupportedLocaleError);
}

TEST(AppLocalizationsTest, BothLanguagesHoldTheSameKeysAndPlaceholders) {
  const QJsonObject e = embedded("en");
  const QJsonObject f = embedded("fa");
  ASSERT_FALSE(e.isEmpty());
  const QStringList ek = e.keys();
  const QStringList fk = f.keys();
  EXPECT_EQ(QSet<QString>(ek.begin(), ek.end()), QSet<QString>(fk.begin(), fk.end()));
  QStringList all = AppLocalizations::plainKeyNames() + AppLocalizations::messageKeyNames();
  // The key names known to the code must number as many as the keys in the resource, so a text
  // added on one side alone shows here.
  EXPECT_EQ(all.size(), e.size());
  for (const QString& key : AppLocalizations::plainKeyNames()) {
    EXPECT_TRUE(e.value(key).isString()) << key.toStdString();
    EXPECT_FALSE(f.value(key).toString().trimmed().isEmpty()) << key.toStdString();
  }
  for (const QString& key : AppLocalizations::messageKeyNames()) {
    const QJsonObject em = e.value(key).toObject();
    const QJsonObject fm = f.value(key).toObject();
    EXPECT_EQ(placeholders(em.value("other").toString()), placeholders(fm.value("other").toString()))
        << key.toStdString();
    // The keys of both languages are joined, since a form may exist in one alone; a misspelt form
    // name in either is caught.
    for (const QString& form : em.keys() + fm.keys())
      EXPECT_TRUE(form == "zero" || form == "one" || form == "other") << key.toStdString();
  }
}

// With 1234 the number is both grouped and, in Persian, written in that language's own digits and
// separator; with 1 English takes its singular wording.
TEST(AppLocalizationsTest, CountsUseTheLanguagesDigitsAndGrouping) {
  EXPECT_EQ(en().syncBannerOfflinePending(1),
            "Offline — 1 change saved on this device, uploads when you are back online");
  EXPECT_EQ(en().syncBannerOfflinePending(1234),
            "Offline — 1,234 changes saved on this device, uploads when you are back online");
  EXPECT_EQ(fa().syncStatusPending(1234), QStringLiteral("۱٬۲۳۴ تغییر در انتظار همگام\u200cسازی"));
  EXPECT_EQ(en().syncStatusPending(1), "1 change pending");
  EXPECT_EQ(en().captureSequenceNext("FMX", "UR molars", 3, 18), "Capturing into FMX — next: UR molars (3/18)");
}

TEST(AppLocalizationsTest, PluralFormsFallBackToOther) {
  struct Case {
    QString got;
    QString expected;
  };
  // A count takes the form made for it if the language has one, else other. So 0 gives "Nothing is
  // charted" where a zero form exists but "0 visits" where none does, and a sentence with no form
  // for one keeps its plural, as in "1 changes". Long texts are cut to the part that tells the
  // forms apart: four words of the Persian one, 43 characters of the English.
  const Case cases[] = {
      {en().perioDeleteExamBody(0, "Mar 3"), "The perio exam of Mar 3 will be deleted. Nothing is charted in it yet."},
      {fa().perioDeleteExamBody(0, "x").section(' ', 0, 3), QStringLiteral("معاینهٔ پریو x حذف")},
      {en().perioDeleteExamBody(1, "Mar 3"), "The perio exam of Mar 3 and the 1 tooth charted in it will be deleted."},
      // Persian has no one form.
      {fa().perioDeleteExamBody(1, "x"), QStringLiteral("معاینهٔ پریو x و ۱ دندانِ ثبت\u200cشده در آن حذف می\u200cشود.")},
      // No zero form: 0 takes other.
      {en().followUpReasonUnclosed(0, "Mon"), "0 visits on Mon were never closed"},
      {fa().followUpReasonUnclosed(0, "x"), QStringLiteral("۰ نوبتِ x هنوز بسته نشده\u200cاند")},
      {en().procedureCompletedStockShort("Gloves", 0, "2"),
       "Procedure completed. None of 2 taken for Gloves: out of stock."},
      {en().procedureCompletedStockShort("Gloves", 1, "2"),
       "Procedure completed. Only 1 of 2 taken for Gloves: stock ran short."},
      {en().wrapupSignSummary(1, 1, 1, "Done").left(43), "On signing: 1 changes to the record · a SOA"},
      {en().followUpReasonTreatmentAccepted("Crown", 1), "Crown accepted yesterday, not booked yet"},
      {en().recurringSummary(1, "May 2"), "1 visit on May 2"},
      {fa().recurringSummary(1, "x"), QStringLiteral("۱ ویزیت تا x")},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

// An argument that itself looks like a placeholder must come out as typed, so inserted text may
// not be searched for placeholders again.
TEST(AppLocalizationsTest, ArgumentsAreInsertedAsGivenAndNotReExpanded) {
  EXPECT_EQ(en().supportMessageClinic("{code}"), "Clinic: {code}");
  EXPECT_EQ(en().familyCoverGained("Sara", "Tamin", "Ali"), "Sara's family insurance (Tamin) will cover Ali.");
  EXPECT_EQ(fa().interviewHistoryThen("a", "b"), QStringLiteral("a، سپس b"));
}

}  // namespace
}  // namespace qiv
