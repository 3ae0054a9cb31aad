// This device's settings cards through the app's own wiring: the screen lock
// and its PIN dialog over the app's lock service and gate, the error-report
// switch over the app's reporter across a restart, the language card over the
// app's language.
#include "core/di/service_registry.h"
#include "core/locale/locale_cubit.h"
#include "core/monitoring/crash_reporter.h"
#include "core/settings/preferences.h"
#include "core/utils/clock.h"
#include "core/utils/digits.h"
#include "data/app_lock/app_lock_service.h"
#include "data/session/clinic_config.h"
#include "presentation/features/app_lock/app_lock_gate.h"
#include "presentation/features/app_lock/app_lock_screen.h"
#include "presentation/features/app_lock/app_lock_settings_tile.h"
#include "presentation/features/app_lock/pin_dialog.h"
#include "presentation/features/settings/clinic_settings_editor.h"
#include "presentation/features/settings/device_settings_cards.h"
#include "presentation/features/settings/generated_setting_card.h"
#include "presentation/features/settings/setting_field.h"
#include "presentation/features/settings/settings_home.h"
#include "presentation/features/settings/settings_page_view.h"
#include "presentation/features/settings/settings_shell.h"
#include "presentation/features/shell/app_root.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/segmented_choice.h"
#include "uikit/fields/app_text_field.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

// The settings page of a slug, once its shell has its settings and providers.
SettingsPageView* deviceSettingsPage(AppHarness& app, const QString& slug) {
  // A slug such as "lock" becomes the route /admin/clinic/lock. If the app doesn't get there, the
  // caller receives null without the wait below.
  if (!app.go(QStringLiteral("/admin/clinic/") + slug)) return nullptr;
  SettingsShell* shell = nullptr;
  // The shell is fetched again at each poll because the page can appear or be replaced while the
  // loop runs. The editor's settings, the providers and the page view arrive separately, so all
  // three are awaited. The result of the wait is not checked: after a timeout the caller gets
  // whatever page view the last shell has, or null.
  AppHarness::waitUntil([&] {
    shell = app.pageAs<SettingsShell>();
    return shell && shell->editor()->loaded() && shell->providersLoaded() && shell->pageView();
  });
  return shell ? shell->pageView() : nullptr;
}

// Finds a card by its id on the page of a slug and waits until it is visible, going to that page
// first if another one is shown. Tests call it again after a change of language, look or page, and
// use the new pointer from then on. A null result means no such card, or one of another type, so
// callers check it before use.
template <typename Card>
Card* deviceCard(AppHarness& app, const QString& slug, const QString& id) {
  Card* card = nullptr;
  AppHarness::waitUntil([&] {
    SettingsPageView* page = app.pageAs<SettingsShell>() ? app.pageAs<SettingsShell>()->pageView() : nullptr;
    // Navigation happens only when the shown page isn't the wanted one, so asking for a card on
    // the current page leaves that page in place.
    if (!page || settingsPageSlug(page->page()) != slug) page = deviceSettingsPage(app, slug);
    card = page ? qobject_cast<Card*>(page->card(id)) : nullptr;
    return card && card->isVisible();
  });
  return card;
}

PinDialog* openPinDialog(AppHarness& app, PinDialogMode mode) {
  PinDialog* dialog = nullptr;
  AppHarness::waitUntil([&] {
    // The search covers the whole window and takes only a visible dialog of the asked mode. One
    // that was cancelled or confirmed earlier may still be a child of the window, and must not be
    // mistaken for the one just opened.
    for (PinDialog* d : app.root()->window()->findChildren<PinDialog*>())
      if (d->isVisible() && d->mode() == mode) dialog = d;
    return dialog != nullptr;
  });
  return dialog;
}

// Sends the text as key events, so it passes through the field's own key handling as typing does,
// which setText would skip. It adds to what the field holds: nothing is cleared first. It walks
// UTF-16 units, so each character must fit in one, as Persian digits do.
void typeKeys(QLineEdit* field, const QString& text) {
  field->setFocus();
  for (const QChar c : text) {
    // The character travels as the event's text and the key code is left unknown, so digits and
    // letters without a Qt key of their own can be typed too.
    QTest::sendKeyEvent(QTest::Press, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Release, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
}

// Where a person clicks a check box: on the box.
void clickBox(QCheckBox* box) {
  // The option carries the widget's rectangle, state and layout direction, so the style returns
  // the indicator where it is really drawn: on the left in English, on the right in Persian. The
  // centre of the whole widget could fall on empty space beyond the label, where a click does not
  // toggle the box.
  QStyleOptionButton option;
  option.initFrom(box);
  QTest::mouseClick(box, Qt::LeftButton, {},
                    box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).center());
}

// The tests compare English texts, so they call this after start and sign-in, before reading any
// label.
void inEnglish(AppHarness& app) {
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
}

// Follows one PIN, 2468, through the lock's life: chosen in the dialog, used on the lock screen,
// then asked for again to turn the lock off. Wrong tries are made in two places, the turn-off
// dialog and the lock screen, to show that both draw on the same count.
TEST(WholeAppDeviceSettings, TheScreenLockIsSwitchedOnLocksAfterTheIdleMinutesAndAWrongPinInTheDialogCounts) {
  // Virtual time: the idle minutes pass without waiting for them.
  Micros ahead{0};
  // The lambda reads the offset by reference, so adding to it moves the app's time at once. The
  // offset is declared before the override and the app, and therefore outlives both.
  ClockOverride clock([&ahead] { return DateTime::now().add(ahead); });
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner"))) << app.location().toStdString();
  ASSERT_TRUE(app.waitForSplashDone());
  app.root()->window()->resize(1440, 960);
  inEnglish(app);
  AppLockService& lock = app.registry().get<AppLockService>();
  // The steps below need a lock that starts off, because the first click on the switch is meant to
  // turn it on.
  ASSERT_FALSE(lock.enabled());

  auto* card = deviceCard<ScreenLockCard>(app, QStringLiteral("lock"), QStringLiteral("screenLock"));
  ASSERT_TRUE(card);
  AppLockSettingsTile* tile = card->tile();
  ASSERT_TRUE(tile->lockSwitch());
  EXPECT_FALSE(tile->minutesBox()->isVisible());

  // On, with a PIN typed in Persian digits.
  clickBox(tile->lockSwitch());
  // The click alone doesn't enable the lock. It opens the dialog, and the lock is on once a PIN
  // has been confirmed there.
  PinDialog* choose = openPinDialog(app, PinDialogMode::choose);
  ASSERT_TRUE(choose);
  typeKeys(choose->newField()->lineEdit(), QStringLiteral("۲۴۶۸"));
  typeKeys(choose->repeatField()->lineEdit(), QStringLiteral("۲۴۶۸"));
  // The field turns Persian digits into Latin ones, so the PIN chosen here is the same one typed
  // as 2468 on the lock screen later.
  EXPECT_EQ(choose->newField()->lineEdit()->text(), QStringLiteral("2468"));
  app.click(choose->confirmButton());
  // The service and the switch are both awaited: the service holds the real state and the switch
  // has to follow it.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return lock.enabled() && tile->lockSwitch()->isChecked(); }));
  EXPECT_TRUE(tile->minutesBox()->isVisible());
  EXPECT_EQ(tile->minutesBox()->currentText(), u"5 minutes idle");

  // In Persian the idle minutes read in Persian words and digits.
  app.setLook(true, false);
  // The two arguments are Persian and dark, so this is the light Persian look. The card is looked
  // up anew after the change instead of reusing the pointer from the English page.
  card = deviceCard<ScreenLockCard>(app, QStringLiteral("lock"), QStringLiteral("screenLock"));
  ASSERT_TRUE(card && card->tile()->minutesBox());
  EXPECT_EQ(withoutInvisibleMarks(card->tile()->minutesBox()->currentText()), u"۵ دقیقه بیکاری");
  app.shootEveryLook(QStringLiteral("device_settings_app"), QStringLiteral("screen_lock_on"));
  inEnglish(app);
  card = deviceCard<ScreenLockCard>(app, QStringLiteral("lock"), QStringLiteral("screenLock"));
  ASSERT_TRUE(card);
  tile = card->tile();

  // One idle minute.
  QComboBox* minutes = tile->minutesBox();
  // The entry is found by its data, the number of minutes, and so doesn't depend on its position
  // or on the language of its label.
  const int one = minutes->findData(1);
  minutes->setCurrentIndex(one);
  // Setting the index from code doesn't emit activated, which Qt sends when a person picks an
  // entry. The test emits it to stand for that pick, and the check on the service shows that it
  // was taken up.
  Q_EMIT minutes->activated(one);
  ASSERT_EQ(lock.minutes(), 1);
  // Thirty seconds of the sixty have passed, so the check that follows must leave the app
  // unlocked.
  ahead += 30s;
  lock.checkIdle();
  EXPECT_FALSE(lock.locked()) << "half a minute is not idle enough";
  // 30 + 31 = 61 seconds since the last activity, just over the one minute chosen.
  ahead += 31s;
  lock.checkIdle();  // the idle timer's tick
  auto* gate = app.root()->findChild<AppLockGate*>();
  ASSERT_TRUE(gate);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return gate->lockScreen() && gate->lockScreen()->isVisible(); }));
  EXPECT_FALSE(card->isVisible()) << "nothing of the pages shows behind the lock";
  AppLockScreen* screen = gate->lockScreen();
  typeKeys(screen->pinField()->lineEdit(), QStringLiteral("2468"));
  app.click(screen->unlockButton());
  // The card and tile from before the lock are still used here and below: the lock hides the page
  // and unlocking shows the same one again, without building a new one.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !lock.locked() && card->isVisible(); }));

  // Turning it off asks for the PIN; a wrong one counts toward the lock screen's five.
  clickBox(tile->lockSwitch());
  PinDialog* off = openPinDialog(app, PinDialogMode::turnOff);
  ASSERT_TRUE(off);
  typeKeys(off->currentField()->lineEdit(), QStringLiteral("1111"));
  app.click(off->confirmButton());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return off->wrongPin(); }));
  // Five tries less this one leaves four.
  EXPECT_EQ(off->currentField()->shownError(),
            QStringLiteral("That isn't your PIN. 4 tries left before you are logged out."));
  EXPECT_TRUE(lock.enabled());
  saveScreenshot(off, QStringLiteral("device_settings_app_turn_off_wrong"));
  app.click(off->cancelButton());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !off->isVisible(); }));
  EXPECT_TRUE(lock.enabled()) << "cancelled: the lock stays on";

  // Locks at once, without moving the clock. The screen is then read from the gate again, not kept
  // from the first lock.
  lock.lockNow();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return gate->lockScreen() && gate->lockScreen()->isVisible(); }));
  screen = gate->lockScreen();
  typeKeys(screen->pinField()->lineEdit(), QStringLiteral("9999"));
  app.click(screen->unlockButton());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !screen->wrongPinText().isEmpty(); }));
  // Five tries, less 1111 in the dialog and 9999 here, leaves three. Had the two places counted
  // separately, this would read four.
  EXPECT_EQ(screen->wrongPinText(), QStringLiteral("Wrong PIN. 3 tries left before you are logged out."))
      << "the dialog's wrong PIN was counted";
  // The typing helper doesn't clear the field, so this passes only if the rejected 9999 no longer
  // stands in the way of the new digits.
  typeKeys(screen->pinField()->lineEdit(), QStringLiteral("2468"));
  app.click(screen->unlockButton());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !lock.locked() && card->isVisible(); }));

  // Off with the right PIN.
  clickBox(tile->lockSwitch());
  off = openPinDialog(app, PinDialogMode::turnOff);
  ASSERT_TRUE(off);
  typeKeys(off->currentField()->lineEdit(), QStringLiteral("2468"));
  app.click(off->confirmButton());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !lock.enabled() && !tile->lockSwitch()->isChecked(); }));
  EXPECT_FALSE(tile->minutesBox()->isVisible());
  // Ten minutes is well past both settings seen in this test, five and one, so an enabled lock
  // would close here.
  ahead += 10min;
  lock.checkIdle();
  EXPECT_FALSE(lock.locked());
}

// Reporting depends on two things, an address and the user's consent. The test keeps the address
// in place throughout and changes only the consent, so each change in the reporter comes from the
// switch.
TEST(WholeAppDeviceSettings, ErrorReportsSwitchedOffStayOffAfterARestart) {
  AppHarness app;
  // The clinic's error-tracking address arrives with the remote configuration.
  app.backend().putRow(QStringLiteral("client_config"),
                       Json{{"id", "1"}, {"key", "sentry_dsn"}, {"value", app.backend().crashReportDsn()}});
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner"))) << app.location().toStdString();
  ASSERT_TRUE(app.waitForSplashDone());
  app.root()->window()->resize(1440, 960);
  inEnglish(app);
  // The reporter is a single instance reached through a static call. The reference is taken once
  // and read again after the restart.
  CrashReporter& reporter = CrashReporter::instance();
  // Awaited, not checked at once, since the address has to arrive before reporting can begin.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return reporter.isOn(); })) << "reporting runs while the user allows it";

  auto* card = deviceCard<ErrorReportsCard>(app, QStringLiteral("data"), QStringLiteral("errorReports"));
  ASSERT_TRUE(card);
  QCheckBox* box = card->toggle()->box();
  EXPECT_TRUE(box->isChecked());
  app.shootEveryLook(QStringLiteral("device_settings_app"), QStringLiteral("data_privacy"));
  // Taking the pictures changes the look, so the card and its box are fetched again before the
  // click.
  card = deviceCard<ErrorReportsCard>(app, QStringLiteral("data"), QStringLiteral("errorReports"));
  ASSERT_TRUE(card);
  box = card->toggle()->box();
  clickBox(box);
  EXPECT_FALSE(box->isChecked());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !reporter.isOn(); })) << "switched off at once";
  EXPECT_EQ(app.registry().get<Preferences>().getBool(QStringLiteral("crash_reports_enabled")), false);

  // The next run on this device: the cached address is there, reporting stays off.
  ASSERT_TRUE(app.restart());
  // There is no second sign-in: the restarted app is expected to bring back the stored session by
  // itself.
  ASSERT_TRUE(app.waitForSession());
  ASSERT_TRUE(app.waitForSplashDone());
  app.root()->window()->resize(1440, 960);
  inEnglish(app);
  card = deviceCard<ErrorReportsCard>(app, QStringLiteral("data"), QStringLiteral("errorReports"));
  ASSERT_TRUE(card);
  EXPECT_FALSE(card->toggle()->box()->isChecked());
  EXPECT_FALSE(reporter.isOn());
  // A missing value is turned into an empty string, so a missing and an empty address both fail.
  // With an address present, reporting is off because of the user's choice and not for want of
  // somewhere to send.
  EXPECT_FALSE(
      app.registry().get<Preferences>().getString(QStringLiteral("crash_reports_dsn")).value_or(QString()).isEmpty());

  // On again: reporting starts with the cached address.
  clickBox(card->toggle()->box());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return reporter.isOn(); }));
}

// The clinic's language for new devices is a chip of the region page; a
// change offers this device the same language.
QDialog* chooseClinicLanguage(AppHarness& app, const QString& code) {
  // Chooses a language for new devices and returns the offer to switch this device, or null when
  // none is showing. Null is also the answer when the card or chip isn't found or the save isn't
  // reported; the last of these records a failure of its own.
  auto* card = deviceCard<GeneratedSettingCard>(app, QStringLiteral("region"), QStringLiteral("card:defaultLocale"));
  if (!card) return nullptr;
  QPushButton* chip = nullptr;
  // Chips are matched by their option value, not their label, so the same code works on an English
  // and a Persian screen. An empty code picks the chip that leaves the language unset.
  for (QPushButton* c : card->field(QStringLiteral("defaultLocale"))->chips())
    if (c->property("option").toString() == code) chip = c;
  if (!chip) return nullptr;
  // The offer, when there is one, opens as the save reports back.
  // Shared: the card keeps this hook for its later saves, after this function returned.
  auto saved = std::make_shared<bool>(false);
  // The hook is wrapped before the click, so the save can't be missed. The card's own handler is
  // copied into the lambda and runs first; the flag is set after it returns, by which time an
  // offer made in that handler already exists. Choosing twice on the same card nests the wrappers,
  // and each still calls the one before it.
  card->onSaved = [saved, original = card->onSaved](const SettingsSaved& outcome) {
    original(outcome);
    *saved = true;
  };
  app.click(chip);
  if (!AppHarness::waitUntil([&] { return *saved; })) {
    ADD_FAILURE() << "the language for new devices was not saved";
    return nullptr;
  }
  // A dialog from an earlier choice may remain in the window after it was answered, so a hidden
  // one counts as no offer.
  auto* offer = app.root()->window()->findChild<QDialog*>(QStringLiteral("settings:switchDeviceLanguage"));
  return offer && offer->isVisible() ? offer : nullptr;
}

TEST(WholeAppDeviceSettings, ANewClinicLanguageForNewDevicesIsOfferedToThisDeviceToo) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner"))) << app.location().toStdString();
  ASSERT_TRUE(app.waitForSplashDone());
  app.root()->window()->resize(1440, 960);
  inEnglish(app);
  // The clinic's settings load in the background, and the choices below need them to be there.
  ASSERT_TRUE(AppHarness::waitUntil([] { return ClinicConfig::instance().settings.has_value(); }));
  Preferences& prefs = app.registry().get<Preferences>();

  // Persian for new devices, this one in English: kept as it is, and kept as its own choice.
  QDialog* offer = chooseClinicLanguage(app, QStringLiteral("fa"));
  ASSERT_TRUE(offer);
  auto* keep = offer->findChild<OrvaneButton*>(QStringLiteral("settings:keepDeviceLanguage"));
  ASSERT_TRUE(keep);
  EXPECT_EQ(keep->text(), u"Keep English");
  EXPECT_EQ(offer->findChild<OrvaneButton*>(QStringLiteral("settings:switchToOffered"))->text(), u"Switch to Persian");
  saveScreenshot(offer, QStringLiteral("device_settings_app_language_offer_en"));
  // The stored language is removed first, so the value that appears after the click must have been
  // written by the keep button and can't be left over from setting up the test.
  prefs.remove(QStringLiteral("app_locale"));
  app.click(keep);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return prefs.getString(QStringLiteral("app_locale")).has_value(); }));
  EXPECT_EQ(prefs.getString(QStringLiteral("app_locale")), QStringLiteral("en"));
  EXPECT_FALSE(app.root()->locale().isPersian());

  // English for new devices: this device is English already, nothing to offer.
  EXPECT_FALSE(chooseClinicLanguage(app, QStringLiteral("en")));

  // From Persian on this device, English offered and taken.
  app.setLook(true, false);
  // The clinic's language changes from English to Persian here, but the device is already in
  // Persian, so the offer depends on the device's language and not on the change alone.
  EXPECT_FALSE(chooseClinicLanguage(app, QStringLiteral("fa"))) << "the device reads Persian already";
  offer = chooseClinicLanguage(app, QStringLiteral("en"));
  ASSERT_TRUE(offer);
  auto* change = offer->findChild<OrvaneButton*>(QStringLiteral("settings:switchToOffered"));
  EXPECT_EQ(change->text(), u"تغییر به انگلیسی");
  saveScreenshot(offer, QStringLiteral("device_settings_app_language_offer_fa"));
  app.click(change);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !app.root()->locale().isPersian(); }));
  EXPECT_EQ(prefs.getString(QStringLiteral("app_locale")), QStringLiteral("en"));
}

// The card always shows the language in force, unset ("each device's own")
// included, and the home's line under Region & language reads in the screen's
// words: the demo clinic's "تومان" is "Toman" on an English screen.
TEST(WholeAppDeviceSettings, TheLanguageForNewDevicesShowsItsChoiceAndTheRegionLineReadsInTheScreensWords) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner"))) << app.location().toStdString();
  ASSERT_TRUE(app.waitForSplashDone());
  app.root()->window()->resize(1440, 960);
  inEnglish(app);
  ASSERT_TRUE(AppHarness::waitUntil([] { return ClinicConfig::instance().settings.has_value(); }));
  ASSERT_TRUE(ClinicConfig::instance().defaultLocale.isEmpty()) << "the demo clinic sets no language";
  // Lists every checked chip as option=label, for example "fa=فارسی", or "=Each device's own" when
  // unset. Comparing the whole list shows that exactly one chip is checked. A missing card gives a
  // readable word in the failure message instead of a crash.
  const auto chosen = [&app] {
    QStringList out;
    auto* card = deviceCard<GeneratedSettingCard>(app, QStringLiteral("region"), QStringLiteral("card:defaultLocale"));
    if (!card) return QStringList{QStringLiteral("no card")};
    for (QPushButton* c : card->field(QStringLiteral("defaultLocale"))->chips())
      if (c->isChecked()) out << c->property("option").toString() + u'=' + c->text();
    return out;
  };
  const auto regionLine = [&app] {
    auto* shell = app.pageAs<SettingsShell>();
    SettingsRow* row = shell && shell->home() ? shell->home()->row(SettingsPageId::regionLanguage) : nullptr;
    return row ? row->subtitle() : QStringLiteral("no row");
  };
  // A null code leaves the clinic as it is, while an empty one clicks the unset chip; the two
  // expect the same texts. Unset comes again after Persian to show that the choice can be taken
  // back, and the line then loses its leading language name.
  const struct {
    const char* code;
    const char16_t* chip;
    const char16_t* line;
  } steps[] = {
      {nullptr, u"=Each device's own", u"Toman · FDI"},
      {"fa", u"fa=فارسی", u"فارسی · Toman · FDI"},
      {"", u"=Each device's own", u"Toman · FDI"},
      {"en", u"en=English", u"English · Toman · FDI"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.code ? step.code : "as the clinic was made");
    if (step.code) {
      QDialog* offer = chooseClinicLanguage(app, QString::fromLatin1(step.code));
      // The offer is declined so that the device stays in English. Accepting Persian would change
      // the words of the region line and of the unset chip, which the next checks expect in
      // English.
      if (offer) offer->findChild<OrvaneButton*>(QStringLiteral("settings:keepDeviceLanguage"))->click();
      const QString stored = QString::fromLatin1(step.code);
      // The region line is read only once the app's shared clinic configuration holds the new
      // value, beyond the card having reported its save.
      ASSERT_TRUE(AppHarness::waitUntil([&] { return ClinicConfig::instance().defaultLocale == stored; }));
    }
    EXPECT_EQ(chosen(), QStringList{QString::fromUtf16(step.chip)});
    EXPECT_EQ(regionLine(), QString::fromUtf16(step.line));
  }
  // Brings the region page back with the card visible, so that the pictures show it and its title
  // can be looked for in each look.
  auto* card = deviceCard<GeneratedSettingCard>(app, QStringLiteral("region"), QStringLiteral("card:defaultLocale"));
  ASSERT_TRUE(card);
  shootAndCheckEveryLook(
      QStringLiteral("device_settings_app"), QStringLiteral("language_for_new_devices"), app.root()->window(),
      [&app](bool fa, bool dark) { app.setLook(fa, dark); },
      [](bool fa) {
        return QStringList{fa ? QStringLiteral("زبان دستگاه‌های تازه")
                              : QStringLiteral("Language for new devices")};
      });
  EXPECT_TRUE(app.waitForRoute(QStringLiteral("/admin/clinic/region")));
}

// Signed in as a receptionist, unlike the other tests here, which shows that this card doesn't
// need the owner's account.
TEST(WholeAppDeviceSettings, TheLanguageCardSwitchesTheAppToPersianAtOnce) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("receptionist"))) << app.location().toStdString();
  ASSERT_TRUE(app.waitForSplashDone());
  app.root()->window()->resize(1440, 960);
  inEnglish(app);
  auto* card = deviceCard<AppLanguageCard>(app, QStringLiteral("display"), QStringLiteral("appLanguage"));
  ASSERT_TRUE(card);
  EXPECT_EQ(card->choice()->value(), QStringLiteral("en"));
  app.shootEveryLook(QStringLiteral("device_settings_app"), QStringLiteral("language_display"));
  card = deviceCard<AppLanguageCard>(app, QStringLiteral("display"), QStringLiteral("appLanguage"));
  ASSERT_TRUE(card);

  // The about card sits on the help page: the mark, the tagline and the version.
  auto* about = deviceCard<AboutCard>(app, QStringLiteral("help"), QStringLiteral("about"));
  ASSERT_TRUE(about);
  auto* version = about->findChild<QLabel*>(QStringLiteral("about:version"));
  ASSERT_TRUE(version);
  // Only the leading v is compared, so a new version number doesn't break the test.
  EXPECT_TRUE(version->text().startsWith(u'v')) << version->text().toStdString();
  app.shootEveryLook(QStringLiteral("device_settings_app"), QStringLiteral("help_about"));
  // The help page is showing now, so this lookup also goes back to the display page.
  card = deviceCard<AppLanguageCard>(app, QStringLiteral("display"), QStringLiteral("appLanguage"));
  ASSERT_TRUE(card);

  app.click(card->choice()->segmentOf(QStringLiteral("fa")));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.root()->locale().isPersian(); }));
  // The whole window turns right to left along with the words, without a restart.
  EXPECT_EQ(app.root()->layoutDirection(), Qt::RightToLeft);
  EXPECT_EQ(app.registry().get<Preferences>().getString(QStringLiteral("app_locale")), QStringLiteral("fa"));
  // The page is the Persian one now; the language names stay as they are.
  auto* persian = deviceCard<AppLanguageCard>(app, QStringLiteral("display"), QStringLiteral("appLanguage"));
  ASSERT_TRUE(persian);
  EXPECT_EQ(persian->title(), u"زبان برنامه");
  EXPECT_EQ(persian->choice()->value(), QStringLiteral("fa"));
  // Each language is named in its own script on either screen, so someone who can't read the
  // current one still finds theirs.
  EXPECT_EQ(persian->choice()->segmentOf(QStringLiteral("en"))->text(), u"English");
  EXPECT_EQ(persian->choice()->segmentOf(QStringLiteral("fa"))->text(), u"فارسی");

  // The choice is this device's: it holds at the next start.
  ASSERT_TRUE(app.restart());
  ASSERT_TRUE(app.waitForSplashDone());
  EXPECT_TRUE(app.root()->locale().isPersian());
}

}  // namespace
}  // namespace qiv::test
