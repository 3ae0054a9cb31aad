/*
 * Checks which language alerts are worded in, given what the preferences hold. The cases fill a
 * fresh store with the member's choice, the clinic's default, both or neither, and compare the
 * name of the texts chosen. The last test puts a store whose reads fail in front of a filled one.
 */
#include "l10n/alert_localizations.h"

#include "l10n/app_localizations.h"
#include "support/temp_preferences.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// An empty optional leaves its key out of the store, which is a different case from a blank text.
struct AlertLanguageCase {
  std::optional<QString> appLocale;
  std::optional<QString> clinicDefault;
  QString expected;
};

// A blank choice counts as none: with two spaces and fa_IR the clinic's language is taken, cut
// down to fa.
TEST(AlertLocalizationsTest, TheMembersChoiceThenTheClinicsThenEnglish) {
  const AlertLanguageCase cases[] = {
      {std::nullopt, std::nullopt, QStringLiteral("en")},
      {QStringLiteral("fa"), std::nullopt, QStringLiteral("fa")},
      {QStringLiteral("en"), QStringLiteral("fa"), QStringLiteral("en")},
      {std::nullopt, QStringLiteral("fa"), QStringLiteral("fa")},
      {QStringLiteral("  "), QStringLiteral("fa_IR"), QStringLiteral("fa")},
      // A language the app has no texts in reads as English, not as the clinic's.
      {QStringLiteral("de"), QStringLiteral("fa"), QStringLiteral("en")},
      {std::nullopt, QStringLiteral("zz"), QStringLiteral("en")},
  };
  for (const AlertLanguageCase& c : cases) {
    test::TempPreferences store;
    if (c.appLocale) store.prefs().setString(QStringLiteral("app_locale"), *c.appLocale);
    if (c.clinicDefault) store.prefs().setString(QStringLiteral("clinic_default_locale"), *c.clinicDefault);
    EXPECT_EQ(currentAlertLocalizations(store.prefs()).localeName(), c.expected)
        << c.appLocale.value_or(QStringLiteral("-")).toStdString() << " / "
        << c.clinicDefault.value_or(QStringLiteral("-")).toStdString();
  }
}

TEST(AlertLocalizationsTest, AStoreThatCannotBeReadGivesEnglish) {
  test::TempPreferences store;
  store.prefs().setString(QStringLiteral("app_locale"), QStringLiteral("fa"));
  // The wrapped store holds fa, so en here comes from the failed read and not from a missing key.
  test::FlakyPreferences flaky(store.prefs());
  flaky.failReads = true;
  EXPECT_EQ(currentAlertLocalizations(flaky).localeName(), QStringLiteral("en"));
}

}  // namespace
}  // namespace qiv
