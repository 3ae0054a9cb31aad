// This device's settings cards over the real holders of the language and the
// look, a preferences file in a temporary folder, driven by events.
#include "presentation/features/settings/device_settings_cards.h"
#include "core/locale/locale_cubit.h"
#include "core/monitoring/crash_reporter.h"
#include "presentation/features/settings/default_provider_card.h"
#include "presentation/features/settings/device_language_offer.h"
#include "presentation/features/settings/settings_entries.h"
#include "presentation/features/settings/settings_services.h"
#include "presentation/features/shell/app_root.h"
#include "support/qstring_printer.h"
#include "support/temp_preferences.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/segmented_choice.h"
#include "uikit/theme/theme_cubit.h"
#include "uikit/theme/theme_preferences.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <cmath>
#include <limits>

namespace qiv::test {
namespace {

// Builds the cards of this device's settings over a temporary preferences file, works them with
// clicks and checks both what a card shows and what the file holds. The fixture's show() puts a
// card on screen and keeps it for TearDown, and press() clicks a segment. For the look and the
// language a cubit sits between the two: a click changes its state and the preference, and a
// change of its state comes back to the card. Other tests cover the rounding of text sizes, the
// order of entries on their pages and pictures of the cards.
Provider cardProvider(const QString& id, const QString& name, const QString& title = {}) {
  Provider p;
  p.id = id;
  p.name = name;
  p.title = title;
  return p;
}

// A click on the box itself, where a person clicks, whatever the widget's width.
void clickCheckBox(QCheckBox* box) {
  QStyleOptionButton option;
  option.initFrom(box);
  const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
  QTest::mouseClick(box, Qt::LeftButton, {}, indicator.center());
}

// The offered sizes in these cases are 0.9, 1.0, 1.15 and 1.3. A stored 1.1 is 0.05 from 1.15 and
// 0.1 from 1.0, so 1.15 shows; 2.0 lies past the end and shows 1.3. For NaN and infinity no
// offered size is nearer than another, and the answer is 0.9.
TEST(DeviceCardsScale, TheShownTextSizeIsTheNearestOffered) {
  struct Case {
    double stored;
    double shown;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const Case& c : {Case{1.0, 1.0}, Case{0.9, 0.9}, Case{1.15, 1.15}, Case{1.3, 1.3}, Case{1.1, 1.15},
                        Case{1.05, 1.0}, Case{2.0, 1.3}, Case{0.5, 0.9}, Case{1.2, 1.15}, Case{1.25, 1.3},
                        Case{-3.0, 0.9}, Case{nan, 0.9}, Case{inf, 0.9}})
    EXPECT_EQ(AppearanceCard::closestScale(c.stored), c.shown) << c.stored;
}

class DeviceCardsTest : public ::testing::Test {
 protected:
  void SetUp() override { applyLook(nullptr, false, false); }
  // The card goes here while the preferences still live, since members are destroyed after
  // TearDown. card_ is null if the test deleted its card itself, and deleting null does nothing.
  void TearDown() override {
    delete card_.data();
    applyLook(nullptr, false, false);
  }
  // Replaces card_ without deleting the card before it, so a test that shows a second card deletes
  // the first one itself.
  template <typename Card>
  Card* show(Card* card) {
    card_ = card;
    card->resize(640, card->sizeHint().height());
    card->show();
    return card;
  }
  static void press(SegmentedChoice* choice, const QVariant& value) {
    QTest::mouseClick(choice->segmentOf(value), Qt::LeftButton);
  }

  TempPreferences prefs_;
  QPointer<QWidget> card_;
};

TEST_F(DeviceCardsTest, AppearanceShowsTheStoredLookAndStoresEachChoice) {
  std::unique_ptr<ThemePreferences> store = AppRoot::themeStoreOver(prefs_.prefs());
  {
    // With nothing stored the card shows the defaults. The card and its cubit are gone before a
    // size is stored below, so only the second cubit reads it.
    ThemeCubit fresh(*store);
    auto* card = show(new AppearanceCard(false));
    card->bind(&fresh);
    EXPECT_EQ(card->themeChoice()->value(), int(ThemeModeSetting::system));
    EXPECT_EQ(card->scaleChoice()->value(), 1.0);
    EXPECT_FALSE(card->reduceTransparency()->isChecked());
    delete card;
  }
  // 1.1 is not among the offered sizes. The card shows 1.15 for it, but binding must not write
  // that back: the stored size changes only when a person picks one.
  prefs_.prefs().setValue(QStringLiteral("app_text_scale"), 1.1);
  ThemeCubit theme(*store);
  auto* card = show(new AppearanceCard(false));
  card->bind(&theme);
  EXPECT_EQ(card->scaleChoice()->value(), 1.15);
  EXPECT_EQ(card->scaleChoice()->segmentOf(1.15)->text(), u"115%");
  EXPECT_EQ(prefs_.prefs().getDouble(QStringLiteral("app_text_scale")), 1.1) << "showing changes nothing";

  press(card->themeChoice(), int(ThemeModeSetting::dark));
  ASSERT_TRUE(waitUntil([&] { return theme.state().themeMode == ThemeModeSetting::dark; }));
  EXPECT_EQ(prefs_.prefs().getString(QStringLiteral("app_theme_mode")), QStringLiteral("dark"));
  press(card->scaleChoice(), 1.3);
  ASSERT_TRUE(waitUntil([&] { return theme.state().textScale == 1.3; }));
  // The box and the setting run opposite ways: ticking it stores app_glass_enabled as false.
  clickCheckBox(card->reduceTransparency());
  ASSERT_TRUE(waitUntil([&] { return !theme.state().glassEnabled; }));
  EXPECT_EQ(prefs_.prefs().getBool(QStringLiteral("app_glass_enabled")), false);
  EXPECT_TRUE(card->reduceTransparency()->isChecked());
  EXPECT_EQ(card->themeChoice()->value(), int(ThemeModeSetting::dark));
}

TEST_F(DeviceCardsTest, TheLanguageCardSwitchesAtOnceAndNamesEachLanguageInItself) {
  LocaleCubit locale(prefs_.prefs(), QLocale(QLocale::English));
  auto* card = show(new AppLanguageCard(false));
  card->bind(&locale);
  EXPECT_EQ(card->choice()->value(), QStringLiteral("en"));
  // The card itself is in English here; the Persian segment keeps its own name and its own
  // direction.
  OrvaneButton* persian = card->choice()->segmentOf(QStringLiteral("fa"));
  EXPECT_EQ(persian->text(), u"فارسی");
  EXPECT_EQ(persian->layoutDirection(), Qt::RightToLeft);
  EXPECT_EQ(card->choice()->segmentOf(QStringLiteral("en"))->text(), u"English");

  press(card->choice(), QStringLiteral("fa"));
  ASSERT_TRUE(waitUntil([&] { return locale.isPersian(); }));
  EXPECT_EQ(prefs_.prefs().getString(QStringLiteral("app_locale")), QStringLiteral("fa"));
  EXPECT_EQ(card->choice()->value(), QStringLiteral("fa"));

  // A change made elsewhere shows at once.
  runTask(locale.setLocale(QLocale(QLocale::English)));
  EXPECT_EQ(card->choice()->value(), QStringLiteral("en"));
}

TEST_F(DeviceCardsTest, DefaultProviderKeepsAStaleChoiceStoredAndShowsAll) {
  prefs_.prefs().setString(QStringLiteral("default_provider_id"), QStringLiteral("gone"));
  const QList<Provider> providers{
      cardProvider(QStringLiteral("p1"), QStringLiteral("مریم رضایی"), QStringLiteral("متخصص ارتودنسی")),
      cardProvider(QStringLiteral("p2"), QStringLiteral("Sara Karimi"), QStringLiteral("DDS"))};
  // The stored id matches neither provider, so the box falls back to All. Showing the card must
  // leave the id in place until the person makes a choice.
  auto* card = show(new DefaultProviderCard(providers, &prefs_.prefs(), false));
  QComboBox* box = card->box();
  EXPECT_EQ(box->currentText(), u"All");
  EXPECT_FALSE(card->selected());
  EXPECT_EQ(prefs_.prefs().getString(QStringLiteral("default_provider_id")), QStringLiteral("gone"));
  // All, then the two providers. Name and title are joined by the comma that goes with their
  // script, even on this English card: a Persian one for the first and a Latin one for the second.
  ASSERT_EQ(box->count(), 3);
  EXPECT_TRUE(box->itemText(1).contains(u"مریم رضایی، متخصص ارتودنسی"));
  EXPECT_TRUE(box->itemText(2).contains(u"Sara Karimi, DDS"));

  box->setCurrentIndex(2);
  // Setting the index from code does not emit activated, which QComboBox sends for a person's
  // choice, so the test emits it.
  Q_EMIT box->activated(2);
  EXPECT_EQ(prefs_.prefs().getString(QStringLiteral("default_provider_id")), QStringLiteral("p2"));
  EXPECT_EQ(card->selected(), QStringLiteral("p2"));
  box->setCurrentIndex(0);
  Q_EMIT box->activated(0);
  EXPECT_FALSE(prefs_.prefs().getString(QStringLiteral("default_provider_id")));
}

// A missing preference counts as on, so the first click turns reports off and stores false; the
// second stores true.
TEST_F(DeviceCardsTest, TheErrorReportSwitchStoresTheChoice) {
  CrashReporter reporter;
  auto* card = show(new ErrorReportsCard(reporter, prefs_.prefs(), false));
  QCheckBox* box = card->toggle()->box();
  EXPECT_TRUE(box->isChecked()) << "on while nothing is stored";
  clickCheckBox(box);
  ASSERT_TRUE(waitUntil([&] { return prefs_.prefs().getBool(QStringLiteral("crash_reports_enabled")) == false; }));
  EXPECT_FALSE(box->isChecked());
  clickCheckBox(box);
  ASSERT_TRUE(waitUntil([&] { return prefs_.prefs().getBool(QStringLiteral("crash_reports_enabled")) == true; }));
}

TEST_F(DeviceCardsTest, EntriesOfThisDeviceStandWhereTheirPagesShowThem) {
  CrashReporter reporter;
  SettingsServices services;
  services.prefs = &prefs_.prefs();
  services.crashReports = &reporter;
  services.canSeeSurface = [](const QString&) { return true; };
  // Collects the ids in the order the page lists them, which first(), last() and indexOf() below
  // rely on. services is captured by reference, so a callback changed later counts from the next
  // call.
  const auto ids = [&](SettingsPageId page, QList<Provider> providers) {
    QStringList out;
    for (const SettingsEntry& e : entriesOn(page, SettingsContext{providers, &services})) out << e.id;
    return out;
  };
  EXPECT_EQ(ids(SettingsPageId::languageDisplay, {}).first(), QStringLiteral("appLanguage"));
  EXPECT_EQ(ids(SettingsPageId::languageDisplay, {}).last(), QStringLiteral("appearance"));
  // The default provider is offered only when there is a provider to choose.
  EXPECT_FALSE(ids(SettingsPageId::mySchedule, {}).contains(QStringLiteral("defaultProvider")));
  EXPECT_TRUE(ids(SettingsPageId::mySchedule, {cardProvider(QStringLiteral("p1"), QStringLiteral("A"))})
                  .contains(QStringLiteral("defaultProvider")));
  const QStringList privacy = ids(SettingsPageId::dataPrivacy, {});
  EXPECT_GT(privacy.indexOf(QStringLiteral("errorReports")), privacy.indexOf(QStringLiteral("auditLog")));
  EXPECT_EQ(ids(SettingsPageId::helpAbout, {}).last(), QStringLiteral("about"));
  EXPECT_TRUE(ids(SettingsPageId::screenLock, {}).contains(QStringLiteral("screenLock")));

  // New recovery codes: only for an account that signed up with a username.
  services.renewRecoveryCodes = [](QString, QString) -> QCoro::Task<std::optional<QStringList>> {
    co_return std::nullopt;
  };
  // The e-mail address decides: an ordinary one hides the entry, one ending in
  // kSyntheticEmailDomain shows it, and no address at all hides it.
  services.signedInEmail = []() -> std::optional<QString> { return QStringLiteral("dr.sara@example.com"); };
  EXPECT_FALSE(ids(SettingsPageId::screenLock, {}).contains(QStringLiteral("recoveryCodes")));
  services.signedInEmail = []() -> std::optional<QString> {
    return QStringLiteral("sara.k") + QLatin1String(kSyntheticEmailDomain);
  };
  EXPECT_TRUE(ids(SettingsPageId::screenLock, {}).contains(QStringLiteral("recoveryCodes")));
  services.signedInEmail = []() -> std::optional<QString> { return std::nullopt; };
  EXPECT_FALSE(recoveryCodesHere(services));
}

TEST_F(DeviceCardsTest, TheCardsInEveryLook) {
  LocaleCubit locale(prefs_.prefs(), QLocale(QLocale::English));
  std::unique_ptr<ThemePreferences> store = AppRoot::themeStoreOver(prefs_.prefs());
  ThemeCubit theme(*store);
  CrashReporter reporter;
  SettingsServices services;
  services.appVersion = []() -> std::optional<QString> { return QStringLiteral("1.4.2"); };
  // Held by card_, so TearDown deletes the column together with the cards in it.
  auto* column = new QWidget;
  card_ = column;
  auto* layout = new QVBoxLayout(column);
  // The cards take their language when they are constructed, so a change of language needs new
  // ones. takeAt() hands over the item but not its widget, so both are deleted, the widget first
  // because the item is what leads to it. The stretch is an item without a widget, hence the
  // check.
  const auto build = [&](bool fa) {
    while (QLayoutItem* item = layout->takeAt(0)) {
      if (item->widget()) delete item->widget();
      delete item;
    }
    auto* language = new AppLanguageCard(fa);
    language->bind(&locale);
    auto* look = new AppearanceCard(fa);
    look->bind(&theme);
    layout->addWidget(language);
    layout->addWidget(look);
    layout->addWidget(new ErrorReportsCard(reporter, prefs_.prefs(), fa));
    layout->addWidget(new AboutCard(services, fa));
    layout->addStretch(1);
  };
  column->resize(720, 1100);
  column->show();
  shootAndCheckEveryLook(
      QStringLiteral("device_settings"), QStringLiteral("cards"), column,
      [&](bool fa, bool dark) {
        applyLook(column, fa, dark);
        build(fa);
      },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral("زبان برنامه"), QStringLiteral("ظاهر و دسترس‌پذیری"),
                                QStringLiteral("کاهش شفافیت")}
                  : QStringList{QStringLiteral("App language"), QStringLiteral("Appearance & accessibility"),
                                QStringLiteral("Reduce transparency")};
      });
}

}  // namespace
}  // namespace qiv::test
