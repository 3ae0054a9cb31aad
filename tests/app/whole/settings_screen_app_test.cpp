// The settings screen through the app's own wiring: the real store, the
// local backend on 127.0.0.1 and the route table.
#include "backend/backend_client.h"
#include "core/locale/locale_cubit.h"
#include "core/utils/json.h"
#include "core/utils/sync_date.h"
#include "data/session/clinic_config.h"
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
#include "uikit/fields/text_editing_controller.h"
#include "uikit/router/router.h"
#include "uikit/theme/theme_cubit.h"

#include <gtest/gtest.h>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace qiv::test {
namespace {

// Drives the running app against the local backend and checks that a settings change reaches the
// widgets, the process-wide ClinicConfig, the backend's row and a second client. Each test builds
// its own AppHarness, signs in with one role, opens the settings by route and works through the
// shell's home list, page cards, editor and leave guard. Saves and syncs finish later than the
// click that starts them, so the steps poll with waitUntil before they read a result. ClinicConfig
// is one instance for the whole process and outlives each harness.
SettingsShell* settingsShellOf(AppHarness& app) {
  SettingsShell* shell = nullptr;
  // The shell is looked up afresh on every poll because the page may not exist yet. It counts as
  // ready once both the editor's settings and the providers have loaded; a caller gets null if the
  // last poll found no settings page.
  AppHarness::waitUntil([&] {
    shell = app.pageAs<SettingsShell>();
    return shell && shell->editor()->loaded() && shell->providersLoaded();
  });
  return shell;
}

// Reads the row straight from the backend, past the app's store and its signed-in session. With no
// row for the demo clinic it gives an empty object, so a caller's value(key, default) yields the
// default and a polling wait simply tries again.
Json serverSettings(AppHarness& app) {
  for (const Json& row : app.backend().rows(QStringLiteral("clinic_settings")))
    if (QString::fromStdString(row.value("clinic_id", std::string())) == app.demoClinicId()) return row;
  return Json::object();
}

// What another device of the clinic reads of the settings row from the server.
Json settingsSeenElsewhere(AppHarness& app, const QString& role) {
  BackendConfig config;
  config.baseUrl = app.backend().baseUrl();
  config.anonKey = app.backend().anonKey();
  // A client of its own, with its own sign-in, shares neither the app's session nor its local
  // store, so what it reads must have travelled through the backend.
  BackendClient other(config, nullptr);
  const auto& user = app.demoUser(role);
  // The backend's accounts sign in with the user name followed by the synthetic domain, not with
  // the bare user name. The sign-in has to finish before the select, which runs on that session.
  runTask(other.auth().signInWithPassword(user.username + app.backend().syntheticDomain(), user.password));
  const Json rows = runTask(other.rest().select(RestQuery(QStringLiteral("clinic_settings")).select()));
  for (const Json& row : rows)
    if (QString::fromStdString(row.value("clinic_id", std::string())) == app.demoClinicId()) return row;
  return Json::object();
}

// Picks an hour the way a user would. QComboBox emits activated only for a user's own choice, not
// for setCurrentIndex, so it is emitted by hand for whatever listens to it. An hour that is not in
// the list gives index -1, which clears the selection.
void chooseHour(QComboBox* box, qint64 hour) {
  const int index = box->findData(hour);
  box->setCurrentIndex(index);
  Q_EMIT box->activated(index);
}

// Follows one owner session from search to save. It covers the three ways a card saves: the hours
// by their button, the working days at each click, and the working-hours text on leaving the page.
// After that come the backend, the second device, the remembered page and the question before
// leaving.
TEST(WholeAppSettings, AnOwnerFindsHoursChangesThemSavesTypedInputOnLeavingAndAnotherDeviceSeesIt) {
  // The configuration is the process's own: an app an earlier test ran in this process can leave
  // its clinic's settings in it, and the wait below must see this app's, read from its store.
  ClinicConfig::instance().clear();
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner"))) << app.location().toStdString();
  ASSERT_TRUE(app.waitForSplashDone());
  // Set before the settings open, since the steps below need the wide layout, with the home list
  // and a page side by side.
  app.root()->window()->resize(1440, 960);
  // The demo clinic starts new devices in Persian; this run reads in English.
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  ClinicConfig& config = ClinicConfig::instance();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return config.settings.has_value(); }));

  // The shell's Settings button leads here.
  ASSERT_TRUE(app.go(QStringLiteral("/admin/clinic")));
  SettingsShell* shell = settingsShellOf(app);
  ASSERT_TRUE(shell);
  ASSERT_TRUE(shell->wide());
  SettingsHome* home = shell->home();
  ASSERT_TRUE(home->row(SettingsPageId::clinicProfile)) << "an owner sees the clinic's pages";
  EXPECT_TRUE(home->row(SettingsPageId::teamRoles));
  EXPECT_EQ(home->row(SettingsPageId::clinicProfile)->subtitle(), config.settings->clinicName.trimmed());

  // Typing filters the home's rows, so rows() now holds the matches. The expected title is in
  // English, which is why the language was set first.
  app.type(home->searchField()->lineEdit(), QStringLiteral("hours"));
  ASSERT_FALSE(home->rows().isEmpty());
  EXPECT_EQ(home->rows().first()->text(), u"Hours & chairs");
  app.click(home->rows().first());
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] { return shell->pageView() && shell->pageView()->page() == SettingsPageId::hoursChairs; }));
  SettingsPageView* page = shell->pageView();

  // The day hours as a group, saved by their own Save.
  auto* hours = qobject_cast<GeneratedSettingCard*>(page->card(QStringLiteral("card:dayStartHour")));
  ASSERT_TRUE(hours);
  chooseHour(hours->field(QStringLiteral("dayStartHour"))->hourBox(), 9);
  chooseHour(hours->field(QStringLiteral("dayEndHour"))->hourBox(), 17);
  EXPECT_TRUE(shell->guard()->pending());
  ASSERT_TRUE(hours->saveButton()->isEnabled());
  app.click(hours->saveButton());
  // The save is done once the card leaves its busy state holding nothing unsaved; the clinic's
  // configuration can follow the stored row a moment before that, so it is read after.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !hours->saveButton()->busy() && !shell->guard()->pending(); }));
  EXPECT_EQ(config.day().dayStartHour, 9);
  EXPECT_EQ(config.day().dayEndHour, 17);

  // The working days save as they change.
  auto* days = qobject_cast<GeneratedSettingCard*>(page->card(QStringLiteral("card:workingDays")));
  ASSERT_TRUE(days);
  QPushButton* friday = nullptr;
  // Each chip carries its day as text in the "option" property. The chip with "5" is the day that
  // worksOn(5) asks about.
  for (QPushButton* chip : days->field(QStringLiteral("workingDays"))->chips())
    if (chip->property("option").toString() == u"5") friday = chip;
  ASSERT_TRUE(friday);
  // A click toggles the day, so the check is that the value differs from the one before, whichever
  // way the demo clinic starts.
  const bool fridayBefore = config.worksOn(5);
  app.click(friday);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return config.worksOn(5) != fridayBefore; }));

  // Typed but not committed: leaving the screen saves it on the way out.
  auto* words = qobject_cast<GeneratedSettingCard*>(page->card(QStringLiteral("card:workingHours")));
  ASSERT_TRUE(words);
  app.type(words->field(QStringLiteral("workingHours"))->textField()->lineEdit(), QStringLiteral("9:00 - 17:00"));
  EXPECT_TRUE(shell->guard()->pending());
  ASSERT_TRUE(app.go(QStringLiteral("/patients")));
  EXPECT_TRUE(app.location().startsWith(QStringLiteral("/patients"))) << app.location().toStdString();
  ASSERT_TRUE(
      AppHarness::waitUntil([&] { return config.settings && config.settings->workingHours == u"9:00 - 17:00"; }));

  // Synced through the backend: another device of the clinic reads the change.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const Json row = serverSettings(app);
    return row.value("working_hours", std::string()) == "9:00 - 17:00" && row.value("day_end_hour", 0) == 17;
  }));
  const Json elsewhere = settingsSeenElsewhere(app, QStringLiteral("dentist"));
  EXPECT_EQ(elsewhere.value("day_start_hour", 0), 9);
  EXPECT_EQ(elsewhere.value("day_end_hour", 0), 17);
  EXPECT_EQ(elsewhere.value("working_hours", std::string()), "9:00 - 17:00");

  // The remembered page opens the next time on a wide window; a bad number asks before leaving.
  ASSERT_TRUE(app.go(QStringLiteral("/admin/clinic")));
  // Looked up again because the screen was left in between; the earlier pointer belongs to the
  // visit that ended.
  shell = settingsShellOf(app);
  ASSERT_TRUE(shell && shell->pageView());
  EXPECT_EQ(shell->pageView()->page(), SettingsPageId::hoursChairs);
  shell->open(SettingsPageId::moneyAlerts);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return shell->pageView()->page() == SettingsPageId::moneyAlerts; }));
  auto* overdue =
      qobject_cast<GeneratedSettingCard*>(shell->pageView()->card(QStringLiteral("card:overdueBalanceDays")));
  ASSERT_TRUE(overdue);
  overdue->controller(QStringLiteral("overdueBalanceDays"))->setText(QStringLiteral("999"));
  // Goes through the router directly, since this navigation is meant to be held back by the
  // question and not to arrive.
  app.router().go(QStringLiteral("/patients"));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return shell->leaveQuestion() && shell->leaveQuestion()->isVisible(); }));
  app.click(shell->leaveQuestion()->findChild<OrvaneButton*>(QStringLiteral("settings:keepEditing")));
  ASSERT_TRUE(app.waitSettled());
  EXPECT_TRUE(app.location().startsWith(QStringLiteral("/admin/clinic"))) << app.location().toStdString();

  // Grabs of the screen, wide and narrow, in both languages and looks.
  overdue->controller(QStringLiteral("overdueBalanceDays"))->setText(QStringLiteral("60"));
  AppRoot* root = app.root();
  shell->open(SettingsPageId::hoursChairs);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return shell->pageView()->page() == SettingsPageId::hoursChairs; }));
  app.shootEveryLook(QStringLiteral("settings_app"), QStringLiteral("wide_hours"));
  root->window()->resize(520, 960);
  // The layout follows the resize, so the narrow picture waits until the shell has left its wide
  // form.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !shell->wide(); }));
  app.shootEveryLook(QStringLiteral("settings_app"), QStringLiteral("narrow_list"));
}

// Closing the window passes the same guard as leaving by route, with two outcomes: input that
// cannot be saved brings up the question and keeps the window, while input that can be saved is
// stored and the window then closes by itself.
TEST(WholeAppSettings, ClosingTheWindowSavesTypedInputAndAsksOnlyForWhatCannotBeSaved) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner"))) << app.location().toStdString();
  ASSERT_TRUE(app.waitForSplashDone());
  app.root()->window()->resize(1440, 960);
  ClinicConfig& config = ClinicConfig::instance();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return config.settings.has_value(); }));
  ASSERT_TRUE(app.go(QStringLiteral("/admin/clinic")));
  SettingsShell* shell = settingsShellOf(app);
  ASSERT_TRUE(shell);
  QWidget* window = app.root()->window();

  // A number the schema refuses cannot be saved: closing asks, and keeping on editing keeps the window.
  shell->open(SettingsPageId::moneyAlerts);
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] { return shell->pageView() && shell->pageView()->page() == SettingsPageId::moneyAlerts; }));
  auto* overdue =
      qobject_cast<GeneratedSettingCard*>(shell->pageView()->card(QStringLiteral("card:overdueBalanceDays")));
  ASSERT_TRUE(overdue);
  overdue->controller(QStringLiteral("overdueBalanceDays"))->setText(QStringLiteral("999"));
  // QWidget::close returns false when the close event is ignored, which is how the window stays
  // open while the question is asked.
  EXPECT_FALSE(window->close());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return shell->leaveQuestion() && shell->leaveQuestion()->isVisible(); }));
  app.click(shell->leaveQuestion()->findChild<OrvaneButton*>(QStringLiteral("settings:keepEditing")));
  ASSERT_TRUE(app.waitSettled());
  EXPECT_TRUE(window->isVisible());
  overdue->controller(QStringLiteral("overdueBalanceDays"))->setText(QStringLiteral("60"));
  // The guard must be empty before the second case. If the overdue days were still unsaved, the
  // pending check after typing the hours would pass for the wrong reason.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !shell->guard()->pending(); }));

  // Typed but not committed: closing the window saves it first, then closes without asking.
  shell->open(SettingsPageId::hoursChairs);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return shell->pageView()->page() == SettingsPageId::hoursChairs; }));
  auto* words = qobject_cast<GeneratedSettingCard*>(shell->pageView()->card(QStringLiteral("card:workingHours")));
  ASSERT_TRUE(words);
  app.type(words->field(QStringLiteral("workingHours"))->textField()->lineEdit(), QStringLiteral("8:30 - 16:00"));
  ASSERT_TRUE(shell->guard()->pending());
  EXPECT_FALSE(window->close()) << "the close waits for the save";
  // Nothing calls close a second time: the window goes away on its own once the save is through,
  // so the configuration can be read right after this wait.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !window->isVisible(); }));
  EXPECT_FALSE(shell->leaveQuestion() && shell->leaveQuestion()->isVisible());
  EXPECT_EQ(config.settings->workingHours, u"8:30 - 16:00");
  // The save reaches the app's own configuration first and the backend by sync, so the server's
  // row needs a wait of its own even with the window closed.
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] { return serverSettings(app).value("working_hours", std::string()) == "8:30 - 16:00"; }));
}

// The home's line under "Language & display" says what the appearance card
// beside it was just set to, in either language, without the screen being
// opened again.
TEST(WholeAppSettings, TheLanguageAndDisplaySummaryFollowsAThemeChangeAtOnce) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("receptionist"))) << app.location().toStdString();
  ASSERT_TRUE(app.waitForSplashDone());
  app.root()->window()->resize(1280, 800);
  // fa chooses Persian over English, mode is the segment to click, and shown is the word the
  // summary must then contain in that language.
  struct Case {
    bool fa;
    ThemeModeSetting mode;
    const char16_t* shown;
  };
  // Dark and light alternate through all four cases, so each case after the first has to change
  // the mode; the waits cannot pass on what the case before it left.
  for (const Case& c : {Case{false, ThemeModeSetting::dark, u"Dark"}, Case{false, ThemeModeSetting::light, u"Light"},
                        Case{true, ThemeModeSetting::dark, u"تیره"}, Case{true, ThemeModeSetting::light, u"روشن"}}) {
    SCOPED_TRACE(QString::fromUtf16(c.shown).toStdString());
    runTask(app.root()->locale().setLocale(c.fa ? QLocale(QLocale::Persian, QLocale::Iran)
                                                : QLocale(QLocale::English, QLocale::UnitedStates)));
    ASSERT_TRUE(app.go(QStringLiteral("/admin/clinic/display")));
    SettingsShell* shell = settingsShellOf(app);
    ASSERT_TRUE(shell && shell->home() && shell->pageView());
    ASSERT_EQ(shell->pageView()->page(), SettingsPageId::languageDisplay);
    auto* appearance = shell->pageView()->findChild<AppearanceCard*>();
    ASSERT_TRUE(appearance);
    // The home's rows are made anew for a new summary: read each time.
    const auto summary = [&]() -> QString {
      SettingsRow* row = shell->home()->row(SettingsPageId::languageDisplay);
      return row ? row->subtitle() : QString();
    };
    ASSERT_FALSE(summary().isEmpty());
    // Segments are addressed by the number of the enum value, so their order in the control has to
    // match ThemeModeSetting.
    app.click(appearance->themeChoice()->segmentOf(int(c.mode)));
    ASSERT_TRUE(AppHarness::waitUntil([&] { return app.root()->theme().state().themeMode == c.mode; }));
    EXPECT_TRUE(AppHarness::waitUntil([&] { return summary().contains(QString::fromUtf16(c.shown)); }))
        << summary().toStdString();
    // Leaves the settings so that the next case opens them anew in its own language.
    ASSERT_TRUE(app.go(QStringLiteral("/patients")));
  }
}

// The route itself is accepted and the settings open, but on a page the role may see. The clinic's
// pages are missing from the list, and a note stands in the home.
TEST(WholeAppSettings, AReceptionistSeesNoClinicPageAndCannotReachOneByItsRoute) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("receptionist"))) << app.location().toStdString();
  app.root()->window()->resize(1440, 960);
  ASSERT_TRUE(app.go(QStringLiteral("/admin/clinic/hours")));
  SettingsShell* shell = settingsShellOf(app);
  ASSERT_TRUE(shell);
  ASSERT_TRUE(shell->home());
  for (SettingsPageId page : {SettingsPageId::clinicProfile, SettingsPageId::hoursChairs,
                              SettingsPageId::patientMessages, SettingsPageId::teamRoles, SettingsPageId::devices})
    EXPECT_FALSE(shell->home()->row(page)) << settingsPageSlug(page).toStdString();
  EXPECT_TRUE(shell->home()->row(SettingsPageId::languageDisplay));
  EXPECT_TRUE(shell->home()->findChild<QWidget*>(QStringLiteral("settings:clinicNote")));
  ASSERT_TRUE(shell->pageView());
  EXPECT_NE(shell->pageView()->page(), SettingsPageId::hoursChairs) << "the route's clinic page is not shown";
  app.type(shell->home()->searchField()->lineEdit(), QStringLiteral("chairs"));
  for (SettingsRow* row : shell->home()->rows()) EXPECT_NE(row->text(), u"Hours & chairs");
  saveScreenshot(app.root()->window(), QStringLiteral("settings_receptionist"));
}

// The right is taken away while the settings are open on a clinic page. The change goes into the
// backend only, so the app can learn of it through sync alone, and it must then drop the row,
// leave the page and refuse a write.
TEST(WholeAppSettings, AManagerWhoseRightIsWithdrawnBySyncLosesTheClinicPagesAndAWriteIsRefused) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  // The member has to exist before the sign-in below, which uses the short name "mina" and not the
  // address.
  app.backend().addMember(app.demoClinicId(), QStringLiteral("manager@example.test"), QStringLiteral("Manager-pass-1"),
                          QStringLiteral("manager"), QStringLiteral("Mina Manager"), QStringLiteral("mina"));
  ASSERT_TRUE(app.signInWith(QStringLiteral("mina"), QStringLiteral("Manager-pass-1"))) << app.location().toStdString();
  app.root()->window()->resize(1440, 960);
  ASSERT_TRUE(app.go(QStringLiteral("/admin/clinic/hours")));
  SettingsShell* shell = settingsShellOf(app);
  ASSERT_TRUE(shell);
  ASSERT_TRUE(shell->home()->row(SettingsPageId::hoursChairs)) << "a manager may change the clinic's settings";
  ASSERT_TRUE(shell->pageView());
  EXPECT_EQ(shell->pageView()->page(), SettingsPageId::hoursChairs);

  // The manager's role row for this clinic, its id made of the clinic's id and the role's name. It
  // turns off clinicSettingsWrite, the right this test is about.
  Json role{{"id", (app.demoClinicId() + QStringLiteral(":manager")).toStdString()},
            {"clinic_id", app.demoClinicId().toStdString()},
            {"role", "manager"},
            {"is_builtin", true},
            {"deleted", false},
            {"permissions", Json{{"clinicSettingsWrite", false}}}};
  role["updated_at"] = SyncDate::toIso(DateTime::now());
  app.backend().putRow(QStringLiteral("clinic_roles"), role);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !shell->access().clinic; }));
  // The list is waited for separately, as it is rebuilt from the access that has just changed.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !shell->home()->row(SettingsPageId::hoursChairs); }));
  EXPECT_NE(shell->pageView()->page(), SettingsPageId::hoursChairs);
  // The clinic's row as pulled (its city is set), so a later pull cannot pass for a write.
  ASSERT_TRUE(AppHarness::waitUntil(
      [] { return ClinicConfig::instance().settings && !ClinicConfig::instance().settings->clinicCity.isEmpty(); }));
  const QString city = ClinicConfig::instance().settings->clinicCity;
  // Calls the editor directly, past the hidden pages, to show that the write itself is refused and
  // not just its controls. The outcome is a variant, and SettingsRefused is the alternative
  // expected here.
  const SettingsWrite outcome = runTask(shell->editor()->put(QStringLiteral("clinicCity"), QStringLiteral("Qom")));
  EXPECT_TRUE(std::holds_alternative<SettingsRefused>(outcome));
  EXPECT_EQ(ClinicConfig::instance().settings->clinicCity, city) << "nothing saved";
}

}  // namespace
}  // namespace qiv::test
