// The clinic's interview set-up through the app's wiring: the owner opens it
// from the settings, a change is saved into the clinic's settings on the real
// store and read by every reader, and the exit code that patient mode checks
// is the one set here.

#include "core/di/service_registry.h"
#include "core/locale/locale_cubit.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "data/settings/clinic_settings_repository.h"
#include "domain/entities/clinic_settings.h"
#include "domain/interview/exit_code.h"
#include "presentation/features/interview_settings/interview_settings_page.h"
#include "presentation/features/shell/app_root.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>

namespace qiv::test {
namespace {

// Drives the interview set-up page in a fully started app, once as the owner and once as a
// receptionist. The owner's test clicks real widgets and follows the changes outward: to the
// shared ClinicConfig in memory, to the settings repository and to the backend's clinic_settings
// rows. The receptionist's test opens the same route and expects no settings page to be shown.
// Both finish by waiting for the app's background work.
TEST(WholeAppInterviewSettings, TheOwnerSetsTheInterviewUpAndPatientModeReadsIt) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSplashDone());
  ASSERT_TRUE(app.waitIdle());
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  ASSERT_TRUE(app.go(QStringLiteral("/admin/interview")));
  InterviewSettingsPage* page = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (page = app.pageAs<InterviewSettingsPage>()) != nullptr; }));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return page->part(QStringLiteral("rules"))->findChild<QWidget*>(QStringLiteral("rule:base_form")) != nullptr;
  })) << "the shipped catalog's rule files";

  auto* stale = qobject_cast<SettingsStepper*>(page->part(QStringLiteral("staleMonths")));
  ASSERT_TRUE(stale);
  // The start value is read, not assumed, so the test does not depend on the shipped default: a
  // clinic that starts at 6 must read 7 after one click. It does need a start below the upper
  // clamp, where plus could not raise it.
  const int before = ClinicConfig::instance().interview.clampedStaleMonths();
  QTest::mouseClick(stale->plus(), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->saving(); }));
  EXPECT_EQ(ClinicConfig::instance().interview.clampedStaleMonths(), before + 1);
  ClinicSettingsRepository& settings = app.registry().get<ClinicSettingsRepository>();
  const std::optional<ClinicSettings> stored = runTask(settings.get(app.registry().get<ClinicSession>().clinicId));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->interview.clampedStaleMonths(), before + 1);

  QTest::mouseClick(qobject_cast<QAbstractButton*>(page->part(QStringLiteral("exitCode:button"))), Qt::LeftButton);
  ExitCodeDialog* dialog = app.shownDialog<ExitCodeDialog>();
  ASSERT_TRUE(dialog);
  QTest::keyClicks(dialog->codeField(), QStringLiteral("246810"));
  QTest::keyClicks(dialog->repeatField(), QStringLiteral("246810"));
  QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
  // Both conditions matter: the checks below read the hash from the config, and the save must be
  // over before the test goes on to the server's copy.
  ASSERT_TRUE(
      AppHarness::waitUntil([&] { return ClinicConfig::instance().interview.hasExitCode() && !page->saving(); }));
  // The config holds a hash, not the code, so the code is tested through verifyExitCode. The
  // second code differs in its last digit alone, which shows that a near miss is refused.
  EXPECT_TRUE(runTask(verifyExitCode(QStringLiteral("246810"), ClinicConfig::instance().interview.exitCodeHash)));
  EXPECT_FALSE(runTask(verifyExitCode(QStringLiteral("246811"), ClinicConfig::instance().interview.exitCodeHash)));
  // On the clinic's server too, for its other devices.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    // A row for the clinic proves little by itself, since the stale months saved earlier may have
    // written one. The hash's scheme name inside the interview JSON shows that the exit code has
    // arrived as well.
    for (const Json& row : app.backend().rows(QStringLiteral("clinic_settings")))
      if (jsonString(row, "clinic_id") == app.demoClinicId() && jsonString(row, "interview_json").contains(u"pbkdf2"))
        return true;
    return false;
  }));
  ASSERT_TRUE(waitForAppWorkBack(app.registry()));
}

TEST(WholeAppInterviewSettings, AReceptionistIsNotLetIn) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("receptionist")));
  ASSERT_TRUE(app.waitIdle());
  // The result of go is left unchecked on purpose: what counts is which page is up once the app is
  // idle.
  app.go(QStringLiteral("/admin/interview"));
  ASSERT_TRUE(app.waitIdle());
  EXPECT_EQ(app.pageAs<InterviewSettingsPage>(), nullptr);
  ASSERT_TRUE(waitForAppWorkBack(app.registry()));
}

}  // namespace
}  // namespace qiv::test
