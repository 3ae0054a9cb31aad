#include "app/routing/navigation_guard.h"
#include "app/session/session_services.h"
#include "app/startup/app_launch.h"
#include "core/di/service_registry.h"
#include "core/locale/locale_cubit.h"
#include "core/settings/preferences.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"
#include "domain/entities/clinic_member.h"
#include "presentation/features/navigation/nav_rail.h"
#include "presentation/features/navigation/shell_frame.h"
#include "presentation/features/navigation/surface_chrome.h"
#include "presentation/features/shell/app_root.h"
#include "support/app/app_harness.h"
#include "support/qstring_printer.h"
#include "uikit/router/router.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QUrl>

namespace qiv::test {
namespace {

QStringList railRoutesOf(ShellFrame* frame) {
  QStringList routes;
  if (!frame) return routes;
  for (const NavDestination& d : frame->rail()->destinations()) routes.append(d.route);
  return routes;
}

// The preferences as main() builds them: the per-user store of the app's
// organization and name, in the device's home folder.
TEST(WholeAppPreferences, TheAppsOwnStoreKeepsWhatIsWrittenAcrossARun) {
  AppHarness device(false);
  applyAppIdentity();
  {
    SettingsPreferences prefs;
    EXPECT_TRUE(prefs.setString(QStringLiteral("app_locale"), QStringLiteral("en")));
    EXPECT_TRUE(prefs.setStringList(QStringLiteral("recent"), {QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(prefs.remove(QStringLiteral("recent")));
  }
  SettingsPreferences next;
  EXPECT_EQ(next.getString(QStringLiteral("app_locale")), QStringLiteral("en"));
  EXPECT_FALSE(next.contains(QStringLiteral("recent")));
  EXPECT_TRUE(QFile::exists(QDir(device.home()).filePath(QStringLiteral(".config/Qiv/qiv_desk.conf"))));
}

// A store that refused one write says yes to the next one that lands:
// QSettings keeps its first error for the life of the object. (A folder in
// the file's place refuses the write, whoever the user is.)
TEST(WholeAppPreferences, AWriteAfterARefusedOneIsJudgedByItself) {
  AppHarness device(false);
  applyAppIdentity();
  SettingsPreferences prefs;
  ASSERT_TRUE(prefs.setString(QStringLiteral("first"), QStringLiteral("1")));
  const QString file = QDir(device.home()).filePath(QStringLiteral(".config/Qiv/qiv_desk.conf"));
  ASSERT_TRUE(QFile::remove(file));
  ASSERT_TRUE(QDir().mkpath(file));
  EXPECT_FALSE(prefs.setString(QStringLiteral("second"), QStringLiteral("2")));
  ASSERT_TRUE(QDir(file).removeRecursively());
  EXPECT_TRUE(prefs.setString(QStringLiteral("third"), QStringLiteral("3")));
  EXPECT_EQ(SettingsPreferences().getString(QStringLiteral("third")), QStringLiteral("3"));
}

// A write of the value the store holds leaves its file as it is: each write
// rewrites the whole file and syncs it, and a start saves a dozen unchanged
// keys. (A comment line added to the file is gone once the file is written.)
TEST(WholeAppPreferences, AValueTheStoreHoldsIsNotWrittenAgain) {
  AppHarness device(false);
  applyAppIdentity();
  SettingsPreferences prefs;
  const QString file = QDir(device.home()).filePath(QStringLiteral(".config/Qiv/qiv_desk.conf"));
  const auto markFile = [&] {
    QFile f(file);
    return f.open(QIODevice::Append) && f.write("\n; not written since\n") > 0;
  };
  const auto marked = [&] {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) && f.readAll().contains("; not written since");
  };
  ASSERT_TRUE(prefs.setString(QStringLiteral("session_role"), QStringLiteral("owner")));
  ASSERT_TRUE(markFile());
  EXPECT_TRUE(prefs.setString(QStringLiteral("session_role"), QStringLiteral("owner")));
  EXPECT_TRUE(marked());
  EXPECT_TRUE(prefs.setString(QStringLiteral("session_role"), QStringLiteral("admin")));
  EXPECT_FALSE(marked());
  EXPECT_EQ(SettingsPreferences().getString(QStringLiteral("session_role")), QStringLiteral("admin"));
}

// The welcome page's language switch takes effect at once: the choice is
// stored, so the language holder takes it.
TEST(WholeAppPreferences, TheWelcomePagesLanguageSwitchTurnsThePageAtOnce) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/welcome"))) << app.location().toStdString();
  LocaleCubit& locale = app.root()->locale();
  const bool wasPersian = locale.isPersian();
  auto* other = app.page()->findChild<QAbstractButton*>(wasPersian ? QStringLiteral("languageSwitch:en")
                                                                   : QStringLiteral("languageSwitch:fa"));
  ASSERT_TRUE(other);
  app.click(other);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return locale.isPersian() != wasPersian; }));
  EXPECT_EQ(app.page()->layoutDirection(), wasPersian ? Qt::LeftToRight : Qt::RightToLeft);

  ASSERT_TRUE(app.restart());
  EXPECT_EQ(app.root()->locale().isPersian(), !wasPersian);
}

// A member who signed in restarts the app while the server is unreachable:
// the shell comes back with the rights it had, and once the server is back
// the sync resumes without a sign-in.
TEST(WholeAppRestart, OfflineRestartOpensTheShellWithTheCachedRightsAndSyncResumesLater) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner"))) << app.location().toStdString();
  const QString signedInAt = QUrl(app.location()).path();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !railRoutesOf(app.frame()).isEmpty(); }));
  const QStringList online = railRoutesOf(app.frame());
  EXPECT_EQ(ClinicSession::instance().role, UserRole::owner);

  app.quit();
  app.stopBackend();
  ASSERT_TRUE(app.start());
  EXPECT_EQ(QUrl(app.location()).path(), signedInAt);
  EXPECT_FALSE(NavigationGuard::isPublic(QUrl(app.location()).path()));
  EXPECT_EQ(ClinicSession::instance().role, UserRole::owner);
  EXPECT_EQ(ClinicSession::instance().clinicId, app.demoClinicId());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return railRoutesOf(app.frame()) == online; }))
      << railRoutesOf(app.frame()).join(u' ').toStdString();
  ASSERT_TRUE(app.waitForSession());
  SyncEngine& sync = app.registry().get<SyncEngine>();
  EXPECT_FALSE(sync.status().value().lastSyncedAt.has_value());

  // Back online: the next cycle completes; the member stays where she was.
  ASSERT_TRUE(app.startBackend());
  const int pullsBefore = app.backend().requestCount();
  QStringList visited;
  QObject::connect(&app.router(), &Router::locationChanged, [&](const QString& l) { visited.append(l); });
  ASSERT_TRUE(AppHarness::waitUntil([&] { return sync.status().value().lastSyncedAt.has_value(); }, 60000))
      << AppHarness::logLines(QStringLiteral("Sync")).join(u'\n').toStdString();
  EXPECT_GT(app.backend().requestCount(), pullsBefore);
  EXPECT_EQ(QUrl(app.location()).path(), signedInAt);
  for (const QString& l : visited) EXPECT_FALSE(NavigationGuard::isPublic(QUrl(l).path())) << l.toStdString();
}

}  // namespace
}  // namespace qiv::test
