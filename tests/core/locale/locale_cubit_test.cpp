/*
 * Checks how the app's language is picked at start, changed while running, and offered when the
 * clinic's default changes. The start reads two stored keys before the system's languages; a
 * switch writes one of those keys, then signals. Preferences come from a temporary store, with a
 * wrapper that can refuse writes for the failing path.
 */
#include "core/locale/locale_cubit.h"
#include "support/backend/run_task.h"
#include "support/temp_preferences.h"

#include <gtest/gtest.h>
#include <QSignalSpy>

namespace qiv {
namespace {

TEST(LocaleCubitStart, ChoiceThenClinicDefaultThenSystemLanguages) {
  struct Case {
    std::optional<QString> choice, clinic;
    QStringList system;
    QString expected;
  };
  // A stored value counts only if it is exactly a supported code: "de" and "EN" are both passed
  // over. The system list is then walked in order, so de-DE, en-US, fa gives "en", and with no
  // match at all the answer is "fa".
  const QList<Case> cases{
      {QStringLiteral("en"), QStringLiteral("fa"), {QStringLiteral("fa-IR")}, QStringLiteral("en")},
      {std::nullopt, QStringLiteral("fa"), {QStringLiteral("en-US")}, QStringLiteral("fa")},
      {std::nullopt, QStringLiteral("en"), {}, QStringLiteral("en")},
      {QStringLiteral("de"), std::nullopt, {QStringLiteral("en-GB")}, QStringLiteral("en")},
      {QStringLiteral("EN"), std::nullopt, {QStringLiteral("fr")}, QStringLiteral("fa")},
      {std::nullopt,
       std::nullopt,
       {QStringLiteral("de-DE"), QStringLiteral("en-US"), QStringLiteral("fa")},
       QStringLiteral("en")},
      {std::nullopt, std::nullopt, {QStringLiteral("de"), QStringLiteral("fr")}, QStringLiteral("fa")},
      {std::nullopt, std::nullopt, {QStringLiteral("fa-AF"), QStringLiteral("en")}, QStringLiteral("fa")},
  };
  for (const Case& c : cases) {
    test::TempPreferences store;
    if (c.choice) store.prefs().setString(QStringLiteral("app_locale"), *c.choice);
    if (c.clinic) store.prefs().setString(QStringLiteral("clinic_default_locale"), *c.clinic);
    SCOPED_TRACE(c.system.join(u',').toStdString());
    EXPECT_EQ(LocaleCubit::codeOf(LocaleCubit::initial(store.prefs(), c.system)), c.expected);
  }
}

TEST(LocaleCubitSwitch, StoresEveryChoiceAndSwitchesOnlyOnANewLanguage) {
  test::TempPreferences store;
  LocaleCubit cubit(store.prefs(), QLocale(QStringLiteral("en")));
  QSignalSpy spy(&cubit, &LocaleCubit::stateChanged);
  // Choosing the language already in use still stores it, which turns a language merely defaulted
  // to into an explicit choice, but sends no signal.
  test::runTask(cubit.setLocale(QLocale(QStringLiteral("en"))));
  EXPECT_EQ(store.prefs().getString(QStringLiteral("app_locale")), QStringLiteral("en"));
  EXPECT_EQ(spy.count(), 0);
  // The region is dropped: fa_IR is stored and reported as "fa", the form the start accepts.
  test::runTask(cubit.setLocale(QLocale(QStringLiteral("fa_IR"))));
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(cubit.languageCode(), QStringLiteral("fa"));
  EXPECT_EQ(store.prefs().getString(QStringLiteral("app_locale")), QStringLiteral("fa"));

  test::FlakyPreferences flaky(store.prefs());
  LocaleCubit refused(flaky, QLocale(QStringLiteral("fa")));
  flaky.refuseWrites = true;
  // The write has to succeed before the language changes; otherwise the screen would show one the
  // next start does not know of.
  EXPECT_NE(test::failureOf(refused.setLocale(QLocale(QStringLiteral("en")))), nullptr);
  EXPECT_EQ(refused.languageCode(), QStringLiteral("fa"));
}

TEST(LocaleCubitOffer, OffersOnlyANewSupportedDefaultOtherThanTheLanguageInUse) {
  const auto s = [](const char* t) { return std::optional<QString>(QString::fromUtf8(t)); };
  // An offer needs the first value to differ from both the second and the language in use. Values
  // are trimmed before comparing, so "fa" against "fa " is no change.
  EXPECT_EQ(LocaleCubit::clinicSwitchOffer(s(" fa "), s("en"), QStringLiteral("en")), QStringLiteral("fa"));
  EXPECT_FALSE(LocaleCubit::clinicSwitchOffer(s("fa"), s("fa "), QStringLiteral("en")));
  EXPECT_FALSE(LocaleCubit::clinicSwitchOffer(s("de"), s("en"), QStringLiteral("en")));
  EXPECT_FALSE(LocaleCubit::clinicSwitchOffer(s("fa"), s("en"), QStringLiteral("fa")));
  EXPECT_FALSE(LocaleCubit::clinicSwitchOffer(s(""), s("en"), QStringLiteral("en")));
  EXPECT_FALSE(LocaleCubit::clinicSwitchOffer(std::nullopt, s("en"), QStringLiteral("en")));
  EXPECT_EQ(ownLanguageName(QLocale(QStringLiteral("fa"))), QStringLiteral("فارسی"));
  EXPECT_EQ(ownLanguageName(QLocale(QStringLiteral("en"))), QStringLiteral("English"));
}

}  // namespace
}  // namespace qiv
