// Settings reached as a user reaches them, from the settings home: the
// clinic's time zone through its picker, and this device's default provider.

#include "core/di/service_registry.h"
#include "core/locale/locale_cubit.h"
#include "core/settings/preferences.h"
#include "data/session/clinic_config.h"
#include "data/settings/alert_prefs.h"
#include "domain/team/provider_repository.h"
#include "presentation/features/navigation/command_palette.h"
#include "presentation/features/navigation/command_palette_model.h"
#include "presentation/features/navigation/shell_frame.h"
#include "presentation/features/settings/clinic_settings_editor.h"
#include "presentation/features/settings/default_provider_card.h"
#include "presentation/features/settings/generated_setting_card.h"
#include "presentation/features/settings/setting_field.h"
#include "presentation/features/settings/settings_home.h"
#include "presentation/features/settings/settings_page_view.h"
#include "presentation/features/settings/settings_shell.h"
#include "presentation/features/settings/timezone_picker_dialog.h"
#include "presentation/features/shell/app_root.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "uikit/components/orvane_button.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/fields/text_editing_controller.h"

#include <gtest/gtest.h>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace qiv::test {
namespace {

// The settings home's row of `page`, pressed; the shown page once it is there.
SettingsPageView* openFromSettingsHome(AppHarness& app, SettingsPageId page) {
  // Null from any step means the page was not reached, so callers assert the result before using
  // it.
  if (!app.go(QStringLiteral("/admin/clinic"))) return nullptr;
  SettingsShell* shell = nullptr;
  // The row is pressed only once the settings and the providers have both loaded. The shell is
  // fetched anew on each poll and is the current one when the wait succeeds.
  if (!AppHarness::waitUntil([&] {
        shell = app.pageAs<SettingsShell>();
        return shell && shell->editor()->loaded() && shell->providersLoaded() && shell->home()->row(page);
      }))
    return nullptr;
  if (!app.click(shell->home()->row(page))) return nullptr;
  // After the click the shell may have no page view yet or still show another page, so the page's
  // id is compared and not just its presence.
  if (!AppHarness::waitUntil([&] { return shell->pageView() && shell->pageView()->page() == page; })) return nullptr;
  return shell->pageView();
}

TEST(WholeAppSettingsPaths, TheClinicsTimeZoneIsPickedFromItsPickerAndStored) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSplashDone());
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  ClinicConfig& config = ClinicConfig::instance();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return config.settings.has_value(); }));

  SettingsPageView* view = openFromSettingsHome(app, SettingsPageId::regionLanguage);
  ASSERT_TRUE(view);
  SettingField* field = nullptr;
  // The assignment inside the condition is deliberate: findChild gives null until the field has
  // been built, and the last result stays in field.
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] { return (field = view->findChild<SettingField*>(QStringLiteral("setting:defaultTimezone"))); }));
  ASSERT_TRUE(field->zoneButton());
  ASSERT_TRUE(app.click(field->zoneButton()));
  TimezonePickerDialog* picker = nullptr;
  // Searching below the field finds only the dialog this field opened.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    picker = field->findChild<TimezonePickerDialog*>();
    return picker && picker->isVisible();
  }));
  // The text is set through the controller, not by key presses, and the matches are read straight
  // away, so filtering has to happen within this call. Lower-case "berlin" must find
  // "Europe/Berlin", so neither case nor the part before the slash may matter.
  picker->searchField()->controller()->setText(QStringLiteral("berlin"));
  ASSERT_EQ(picker->matches(), QStringList{QStringLiteral("Europe/Berlin")});
  QListWidgetItem* row = picker->list()->item(0);
  ASSERT_TRUE(row);
  // A QPointer turns null if the dialog is deleted on closing, where the plain pointer would
  // dangle. The wait below accepts either a deleted or a hidden dialog.
  QPointer<TimezonePickerDialog> open(picker);
  // Item rectangles are in the viewport's coordinates and the viewport receives the mouse, so the
  // click goes there and not to the list itself.
  QTest::mouseClick(picker->list()->viewport(), Qt::LeftButton, {}, picker->list()->visualItemRect(row).center());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !open || !open->isVisible(); }))
      << "the picker closes with the chosen zone";
  ASSERT_TRUE(AppHarness::waitUntil([&] { return field->zoneButton()->text().contains(u"Berlin"); }))
      << field->zoneButton()->text().toStdString();
  // Saved with its card, as every typed choice of the page is.
  auto* card = qobject_cast<GeneratedSettingCard*>(field->parentWidget());
  // Climbs from the field to the nearest enclosing card, so the test does not depend on how deeply
  // the field is nested. It ends with null at the top window, which the assert catches.
  for (QWidget* w = field->parentWidget(); !card && w; w = w->parentWidget())
    card = qobject_cast<GeneratedSettingCard*>(w);
  ASSERT_TRUE(card);
  // Save is pressed only when it is shown and enabled; in either case the stored zone below
  // decides the test.
  if (card->saveButton() && card->saveButton()->isVisible() && card->saveButton()->isEnabled())
    ASSERT_TRUE(app.click(card->saveButton()));
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] { return config.settings && config.settings->defaultTimezone == QStringLiteral("Europe/Berlin"); }));
}

TEST(WholeAppSettingsPaths, ThisDevicesDefaultProviderIsChosenOnItsCard) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSplashDone());
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  QList<Provider> providers;
  // The providers may not have reached this desk when the splash ends, so the repository is asked
  // again until it returns some.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    providers = runTask(app.registry().get<ProviderRepository>().getProviders(true));
    return !providers.isEmpty();
  }));

  SettingsPageView* view = openFromSettingsHome(app, SettingsPageId::mySchedule);
  ASSERT_TRUE(view);
  DefaultProviderCard* card = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (card = view->findChild<DefaultProviderCard*>()); }));
  QComboBox* box = card->box();
  ASSERT_EQ(box->count(), providers.size() + 1) << "\"All\" and each active provider";
  // findData gives -1 for an id that is not listed, and row 0 is not a provider's, so the index
  // must be above 0.
  const int index = box->findData(providers.last().id);
  ASSERT_GT(index, 0);
  box->setFocus();
  // One Down press for each row between the current choice and the wanted one. With three
  // providers the box has 4 rows; going from row 0 to row 3 takes three presses.
  for (int i = box->currentIndex(); i < index; ++i) QTest::keyClick(box, Qt::Key_Down);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return card->selected() == providers.last().id; }));
  // A new SchedulePrefs over the app's Preferences reads the stored value, so this proves the
  // choice was saved and not just held by the card.
  EXPECT_EQ(SchedulePrefs(app.registry().get<Preferences>()).defaultProviderId(), providers.last().id);
}

}  // namespace
}  // namespace qiv::test

namespace qiv::test {
namespace {

// The palette finds the settings by their words, as the settings search does:
// "hours" (and the Persian «ساعت») leads to where the clinic's hours are set,
// and another settings word to its own page.
TEST(WholeAppSettingsPaths, ThePaletteFindsSettingsByTheirWords) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSplashDone());
  // Each case gives the language, the typed word, the start of the expected title and the start of
  // its route.
  const struct {
    bool fa;
    QString typed;
    QString row;
    QString route;
  } cases[] = {
      {false, QStringLiteral("hours"), QStringLiteral("Hours & chairs"), QStringLiteral("/admin/clinic/hours")},
      {true, QStringLiteral("ساعت"), QStringLiteral("ساعت‌ها و یونیت‌ها"),
       QStringLiteral("/admin/clinic/hours")},
      {false, QStringLiteral("currency"), QStringLiteral("Currency symbol"), QStringLiteral("/admin/clinic/region")},
  };
  for (const auto& c : cases) {
    // Titles are matched in the language on show, so the locale is set before the palette opens.
    runTask(app.root()->locale().setLocale(c.fa ? QLocale(QLocale::Persian, QLocale::Iran)
                                                : QLocale(QLocale::English, QLocale::UnitedStates)));
    // Every case starts from home. The first two lead to the same route, so without this the
    // second could pass on the page the first one left open.
    ASSERT_TRUE(app.go(QStringLiteral("/home")));
    ShellFrame* frame = app.frame();
    // The && keeps openPalette from being called until the app has settled; a false result is
    // tried again on the next poll.
    ASSERT_TRUE(AppHarness::waitUntil([&] { return app.settled() && frame->openPalette(); })) << c.typed.toStdString();
    QPointer<CommandPalette> palette = frame->palette();
    ASSERT_TRUE(palette);
    // Typed letter by letter as a keyboard of either script sends them.
    QLineEdit* query = palette->findChild<QLineEdit*>(QStringLiteral("paletteQuery"));
    ASSERT_TRUE(query);
    for (const QChar letter : c.typed)
      QTest::sendKeyEvent(QTest::Click, query, Qt::Key_unknown, QString(letter), Qt::NoModifier);
    int found = -1;
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      const auto& commands = palette->model().state().commands;
      // The search stops at the first matching title, and found keeps its index among the commands
      // alone, not among all the palette's rows.
      for (int i = 0; i < commands.size() && found < 0; ++i)
        if (commands[i].title.startsWith(c.row)) found = i;
      return found >= 0;
    })) << c.typed.toStdString();
    // Copied, because the palette's state may change once a row is chosen.
    const PaletteCommandData command = palette->model().state().commands[found];
    EXPECT_TRUE(command.route.startsWith(c.route)) << command.route.toStdString();
    // The model holding the command does not prove that it is shown, so the list widget's own rows
    // are searched as well.
    bool listed = false;
    for (int i = 0; i < palette->rows()->count(); ++i) listed |= palette->rows()->item(i)->text().contains(c.row);
    EXPECT_TRUE(listed) << c.typed.toStdString();
    // choose counts through the whole palette: patients first, then the "show all" row if there is
    // one, then the commands. With 2 patients, that row present and found at 1, the index is 2 + 1
    // + 1 = 4; without the row it is 3.
    palette->model().choose(int(palette->model().state().patients.size()) +
                            (palette->model().state().showAllCount ? 1 : 0) + found);
    ASSERT_TRUE(AppHarness::waitUntil([&] { return app.settled() && app.location().startsWith(c.route); }))
        << app.location().toStdString();
  }
  // Leaves the app in English whatever language the last case used.
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
}

}  // namespace
}  // namespace qiv::test
