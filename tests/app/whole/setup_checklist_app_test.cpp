// The "Getting started" card through the app's own wiring: on the owner's
// home it leads to the price list by its fees row and ticks the row once
// the fees are set; the Help & about settings page switches it off on this
// device, and it stays off after a restart.
#include "core/di/service_registry.h"
#include "core/locale/locale_cubit.h"
#include "core/settings/preferences.h"
#include "data/access/access.h"
#include "data/analytics/analytics_service.h"
#include "data/session/clinic_config.h"
#include "presentation/features/home/orvane_home_page.h"
#include "presentation/features/onboarding/setup_checklist_card.h"
#include "presentation/features/settings/services_fees_page.h"
#include "presentation/features/settings/settings_page_view.h"
#include "presentation/features/settings/settings_shell.h"
#include "presentation/features/shell/app_root.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/router/router.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

namespace qiv::test {
namespace {

SetupChecklistCard* homeChecklist(AppHarness& app) {
  auto* home = app.pageAs<OrvaneHomePage>();
  return home && home->view() ? qobject_cast<SetupChecklistCard*>(home->view()->checklist()) : nullptr;
}

const OnboardingChecklistItem* checklistItem(SetupChecklistCard* card, OnboardingTask task) {
  if (!card || !card->items()) return nullptr;
  for (const OnboardingChecklistItem& i : *card->items())
    if (i.task == task) return &i;
  return nullptr;
}

TEST(WholeAppSetupChecklist, TheFeesRowLeadsToThePriceListTicksOnceFeesAreSetAndHelpAndAboutSwitchesItOff) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  // A clinic that has set no fees yet: the demo's price list taken off.
  Json settings = app.backend().row(QStringLiteral("clinic_settings"), app.demoClinicId()).value_or(Json::object());
  ASSERT_TRUE(settings.contains("procedure_catalog")) << "the demo clinic comes with its fees";
  settings["procedure_catalog"] = "{}";
  app.backend().putRow(QStringLiteral("clinic_settings"), settings);
  ASSERT_TRUE(app.signIn(QStringLiteral("owner"))) << app.location().toStdString();
  ASSERT_TRUE(app.waitForSplashDone());
  app.root()->window()->resize(1280, 900);
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  ASSERT_TRUE(app.go(QStringLiteral("/home")));

  // The clinic has providers, patients and a team, but no fees. The
  // card follows what the first sync pulls: its providers tick the row once
  // they are in the store, which may be after the card's first reading.
  SetupChecklistCard* card = nullptr;
  const bool providersTicked = AppHarness::waitUntil([&] {
    card = homeChecklist(app);
    const OnboardingChecklistItem* providers =
        card && card->shows() ? checklistItem(card, OnboardingTask::providers) : nullptr;
    return providers && providers->done && checklistItem(card, OnboardingTask::team);
  });
  ASSERT_TRUE(card && checklistItem(card, OnboardingTask::providers));
  EXPECT_TRUE(providersTicked);
  const OnboardingChecklistItem* fees = checklistItem(card, OnboardingTask::fees);
  ASSERT_TRUE(fees);
  EXPECT_FALSE(fees->done);
  const QString countBefore = card->countLabel()->text();
  app.shootEveryLook(QStringLiteral("setup_checklist"), QStringLiteral("home"), 1280);
  app.shootEveryLook(QStringLiteral("setup_checklist"), QStringLiteral("home_narrow"), 720);
  app.root()->window()->resize(1280, 900);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return homeChecklist(app) && homeChecklist(app)->shows(); }));
  card = homeChecklist(app);

  // The fees row opens the price list over the home.
  card->setExpanded(true);
  QWidget* row = card->row(OnboardingTask::fees);
  ASSERT_TRUE(row);
  QTest::mouseClick(row, Qt::LeftButton);
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/admin/services")));
  auto* page = app.pageAs<ServicesFeesPage>();
  ASSERT_TRUE(page);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->loading(); }));
  // A fee for every service the clinic's plans use, and one more by hand.
  const QStringList inUse = runTask(app.registry().get<AnalyticsService>().procedureCodesInUse());
  ASSERT_TRUE(runTask(page->editCatalog([inUse](QString text) {
    for (const QString& code : inUse) text = ProcedureCatalog::withFee(text, code, Money::fromReal(100));
    return text;
  })));
  for (ServiceFeeBlock* b : page->shownBlocks())
    if (const int i = b->indexOf(QStringLiteral("D0150")); i >= 0)
      QTest::mouseClick(b, Qt::LeftButton, {}, b->rowRect(i).center());
  FeeDialog* dialog = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (QWidget* w : QApplication::allWidgets())
      if (auto* d = qobject_cast<FeeDialog*>(w); d && d->isVisible()) dialog = d;
    return dialog != nullptr;
  }));
  dialog->field()->lineEdit()->clear();
  app.type(dialog->field()->lineEdit(), QStringLiteral("80"));
  app.click(dialog->saveButton());
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return ClinicConfig::instance().procedureCatalog.feeFor(QStringLiteral("D0150")) == Money::fromReal(80);
  }));

  // Back on the home, the row is ticked.
  app.router().pop();
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/home")));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    card = homeChecklist(app);
    const OnboardingChecklistItem* item = checklistItem(card, OnboardingTask::fees);
    return item && item->done;
  }));
  EXPECT_NE(card->countLabel()->text(), countBefore);
  EXPECT_TRUE(card->shows()) << "imaging is still open";

  // Help & about: "Getting started" switches it off on this device.
  ASSERT_TRUE(app.go(QStringLiteral("/admin/clinic/help")));
  SettingsShell* shell = nullptr;
  QWidget* entry = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    shell = app.pageAs<SettingsShell>();
    entry = shell && shell->pageView() ? shell->pageView()->card(QStringLiteral("setupChecklist")) : nullptr;
    return entry != nullptr;
  }));
  auto* toggle = entry->findChild<SetupChecklistVisibilitySwitch*>();
  ASSERT_TRUE(toggle);
  ASSERT_TRUE(toggle->box()->isChecked());
  saveScreenshot(app.root()->window(), QStringLiteral("setup_checklist_help_about"));
  app.click(toggle->box());
  EXPECT_FALSE(toggle->box()->isChecked());
  EXPECT_EQ(app.registry().get<Preferences>().getBool(SetupChecklistCard::kDismissedKey), true);
  ASSERT_TRUE(app.go(QStringLiteral("/home")));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return homeChecklist(app) && homeChecklist(app)->loadsFinished() > 0; }));
  EXPECT_FALSE(homeChecklist(app)->shows());

  // The next run keeps it off.
  ASSERT_TRUE(app.restart());
  ASSERT_TRUE(app.waitForSession());
  ASSERT_TRUE(app.go(QStringLiteral("/home")));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return homeChecklist(app) && homeChecklist(app)->loadsFinished() > 0; }));
  EXPECT_FALSE(homeChecklist(app)->shows());
}

// Each role of the demo clinic is offered what it may and should do: the
// admin rows for the owner alone (with the hours and chairs and the exit
// code), and the imaging row for the members who take films (the front desk
// may open the sensor's set-up but takes none); the settings switch follows
// the checklist.
TEST(WholeAppSetupChecklist, EachRoleIsOfferedTheRowsItMayOpen) {
  struct Case {
    const char* role;
    bool adminRows;
    bool imagingRow;
  };
  const Case cases[] = {
      {"owner", true, true},
      {"dentist", false, true},
      {"assistant", false, true},
      {"receptionist", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.role);
    AppHarness app;
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.signIn(QString::fromLatin1(c.role)));
    ASSERT_TRUE(app.go(QStringLiteral("/home")));
    SetupChecklistCard* card = nullptr;
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      card = homeChecklist(app);
      return card && card->items().has_value();
    }));
    bool adminRow = false;
    for (const OnboardingChecklistItem& i : *card->items())
      adminRow = adminRow || i.task == OnboardingTask::providers || i.task == OnboardingTask::fees ||
                 i.task == OnboardingTask::team || i.task == OnboardingTask::booking;
    EXPECT_EQ(adminRow, c.adminRows);
    EXPECT_EQ(checklistItem(card, OnboardingTask::hoursChairs) != nullptr, c.adminRows);
    EXPECT_EQ(checklistItem(card, OnboardingTask::exitCode) != nullptr, c.adminRows);
    ASSERT_TRUE(app.registry().get<Access>().allowsLocation(QStringLiteral("/radiology-setup")));
    const OnboardingChecklistItem* imaging = checklistItem(card, OnboardingTask::imaging);
    ASSERT_EQ(imaging != nullptr, c.imagingRow);
    if (imaging) EXPECT_EQ(imaging->route, QStringLiteral("/radiology-setup"));
    // The demo clinic's patients are in: for a member who takes films the next step is the sensor.
    if (!c.adminRows && c.imagingRow) {
      EXPECT_TRUE(AppHarness::waitUntil([&] {
        return card->shows() && card->nextStep() && card->nextStep()->objectName() == u"setupChecklist.next.imaging";
      })) << (card->nextStep() ? card->nextStep()->objectName().toStdString() : std::string("no next step"));
    } else if (!c.imagingRow) {
      // Once the demo clinic's patients are in, nothing is left for the front desk.
      EXPECT_TRUE(AppHarness::waitUntil([&] {
        card = homeChecklist(app);
        const OnboardingChecklistItem* first = checklistItem(card, OnboardingTask::firstPatient);
        return first && first->done && !card->shows();
      }));
    }

    ASSERT_TRUE(app.go(QStringLiteral("/admin/clinic/help")));
    SettingsShell* shell = nullptr;
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      shell = app.pageAs<SettingsShell>();
      return shell && shell->pageView() && shell->pageView()->card(QStringLiteral("helpSupport"));
    }));
    EXPECT_NE(shell->pageView()->card(QStringLiteral("setupChecklist")), nullptr);
  }
}

}  // namespace
}  // namespace qiv::test
