// The app harness starts every app of a test program as a new process starts
// the app: what one app of the program left in the process-wide objects (the
// clinic's settings in force and its brand colour, the crash reporter and the
// store it reads, the sync status, the checklist's choice of the run) is not
// what the next one finds, so that no test passes or fails by the test that
// ran before it.
#include "core/di/service_registry.h"
#include "core/monitoring/crash_reporter.h"
#include "core/settings/preferences.h"
#include "data/session/clinic_config.h"
#include "data/sync/sync_engine.h"
#include "presentation/features/onboarding/setup_checklist_card.h"
#include "support/app/app_harness.h"
#include "uikit/theme/brand_color.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

TEST(WholeAppProcessStart, TheNextAppOfTheProgramFindsNothingTheOneBeforeLeft) {
  {
    AppHarness app;
    // The first device learns the clinic's error-tracking address and caches it.
    app.backend().putRow(QStringLiteral("client_config"),
                         Json{{"id", "1"}, {"key", "sentry_dsn"}, {"value", app.backend().crashReportDsn()}});
    // Its clinic tints the app with a colour of its own.
    Json settings = *app.backend().row(QStringLiteral("clinic_settings"), app.demoClinicId());
    settings["brand_color"] = "#00897B";
    settings["updated_at"] = "2030-01-01T00:00:00.000Z";
    app.backend().putRow(QStringLiteral("clinic_settings"), settings);
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.signIn(QStringLiteral("owner"))) << app.location().toStdString();
    ASSERT_TRUE(AppHarness::waitUntil([] { return CrashReporter::instance().isOn(); }));
    ASSERT_TRUE(AppHarness::waitUntil([] { return ThemeBrand::instance().color() == QColor(0x00, 0x89, 0x7B); }));
    ASSERT_TRUE(AppHarness::waitUntil([] { return SyncEngine::globalStatus().value().lastSyncedAt.has_value(); }));
    SetupChecklistCard::setHiddenHere(&app.registry().get<Preferences>(), true);
    ASSERT_EQ(SetupChecklistVisibility::instance().lastHidden(), true);
  }

  // Another device, whose clinic has no error-tracking address.
  AppHarness app;
  EXPECT_FALSE(ClinicConfig::instance().settings.has_value()) << "the earlier clinic's settings are not in force";
  EXPECT_FALSE(ThemeBrand::instance().color().has_value());
  EXPECT_FALSE(CrashReporter::instance().isOn());
  EXPECT_FALSE(SyncEngine::globalStatus().value().lastSyncedAt.has_value());
  EXPECT_FALSE(SetupChecklistVisibility::instance().lastHidden().has_value());
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner"))) << app.location().toStdString();
  ASSERT_TRUE(app.waitIdle());
  EXPECT_FALSE(CrashReporter::instance().isOn()) << "the reporter reads this device's store, not the earlier one's";
  EXPECT_TRUE(
      app.registry().get<Preferences>().getString(QStringLiteral("crash_reports_dsn")).value_or(QString()).isEmpty());
}

}  // namespace
}  // namespace qiv::test
