#include "app/startup/app_launch.h"
#include "presentation/features/shell/app_root.h"
#include "support/app/app_harness.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QSignalSpy>

namespace qiv::test {
namespace {

// The road starts once the splash is drawn: the splash's own paint ends the
// wait, not the time limit. The start-up log times the splash's frame and
// the first page drawn, once per run.
TEST(WholeAppStartUp, TheRoadStartsOnTheSplashsFrameAndTheFirstPageDrawnIsLoggedOnce) {
  AppHarness app;
  // The app's own opening splash, held and faded as a member sees it.
  app.splash = SplashHold{};
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run == 0 ? "first run" : "restart");
    ASSERT_TRUE(run == 0 ? app.start() : app.restart());
    EXPECT_EQ(app.launch().splashWait(), AppLaunch::SplashWait::drawn);
    EXPECT_TRUE(app.launch().splashFrameOf().contains(QStringLiteral("qiv::SplashScreen")))
        << app.launch().splashFrameOf().join(u' ').toStdString();
    EXPECT_TRUE(AppHarness::logLines(QStringLiteral("No frame of the splash drawn")).isEmpty());
    // The splash's frame is logged with its time, for the start-up benchmark.
    EXPECT_FALSE(AppHarness::logLines(QStringLiteral("Splash drawn, ")).isEmpty());

    ASSERT_TRUE(app.waitForSplashDone());
    ASSERT_TRUE(
        AppHarness::waitUntil([] { return !AppHarness::logLines(QStringLiteral("First page drawn")).isEmpty(); }));
    const QStringList lines = AppHarness::logLines(QStringLiteral("First page drawn"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().contains(QStringLiteral("First page drawn: /welcome, "))) << lines.first().toStdString();
    EXPECT_TRUE(lines.first().contains(QStringLiteral(" ms after start"))) << lines.first().toStdString();

    // Later pages are not start-up.
    ASSERT_TRUE(app.go(QStringLiteral("/login")));
    app.page()->repaint();
    EXPECT_EQ(AppHarness::logLines(QStringLiteral("First page drawn")).size(), 1);
  }
}

}  // namespace
}  // namespace qiv::test
