// The updater through the app's own wiring: the start-up road starts the
// registered service against the manifest address of the environment file,
// here the local backend's signed demo manifest, and the screens follow it.

#include "core/di/service_registry.h"
#include "core/settings/preferences.h"
#include "data/update/remote_update_service.h"
#include "data/update/update_downloader.h"
#include "data/update/update_installers.h"
#include "domain/update/update_signature.h"
#include "presentation/features/settings/device_settings_cards.h"
#include "presentation/features/settings/settings_page_view.h"
#include "presentation/features/settings/settings_shell.h"
#include "presentation/features/shell/update/app_update_tile.h"
#include "presentation/features/shell/update/force_update_page.h"
#include "presentation/features/shell/update/update_available_dialog.h"
#include "support/app/app_harness.h"
#include "support/app/recorded_links.h"
#include "uikit/components/orvane_button.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>

namespace qiv::test {
namespace {

// One seed serves both sides: the backend signs the manifest with it, and the app is given the
// public key derived from it. If the two came from different seeds, the signature would not verify
// against the key.
const QByteArray kDemoSeed(32, '\x05');

// The offered version is fixed at 9.0.0, so `minimum` decides which road a test takes. With
// "0.0.0" the running app is not below the minimum and the update is merely offered; with "9.0.0"
// it is below, and the update is required. The digest is the letter b repeated 64 times, not
// computed from a file, so this manifest suits tests that do not install anything.
QByteArray newerManifest(const char* minimum) {
  return QStringLiteral(R"({"version": "9.0.0", "minSupportedVersion": "%1", "notes": {"en": "Faster charts."},)"
                        R"( "platforms": {"windows": {"url": "https://127.0.0.1/qiv-setup.exe", "sha256": "%2"}}})")
      .arg(QString::fromLatin1(minimum), QString(64, u'b'))
      .toUtf8();
}

// The app pointed at the local backend's manifest, which it signs with the
// demo key the environment names.
void serveSignedManifest(AppHarness& app, const QByteArray& manifest) {
  // The address and the key reach the app as environment entries, so the tests call this before
  // start(). An empty manifest leaves the backend with its own, which names the running version.
  app.backend().setUpdateSigningSeed(kDemoSeed);
  app.backend().setUpdateManifest(manifest);
  app.addEnvironment(QStringLiteral("QIV_UPDATE_MANIFEST_URL"),
                     app.backend().baseUrl().toString() + QStringLiteral("/update.json"));
  // The result of fromSeed is dereferenced without a check, so the seed has to be one it accepts.
  // The key travels as Base64 because an environment entry is text.
  app.addEnvironment(QStringLiteral("QIV_UPDATE_DEMO_PUBLIC_KEY"),
                     QString::fromLatin1(UpdateSigningKey::fromSeed(kDemoSeed)->publicKey().toBase64()));
}

TEST(WholeAppUpdates, TheLocalBackendsOwnManifestSaysTheAppIsUpToDate) {
  AppHarness app;
  serveSignedManifest(app, QByteArray());
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  // English and light. The notice looked for at the end is English text, so the language has to be
  // set before it is shown.
  app.setLook(false, false);
  ASSERT_TRUE(app.registry().isRegistered<UpdateService>());
  // A cast to a reference throws when another implementation is registered, which fails the test
  // here instead of further down.
  auto& updates = dynamic_cast<RemoteUpdateService&>(app.registry().get<UpdateService>());
  // Started by the road: its first check has asked the backend.
  ASSERT_TRUE(
      AppHarness::waitUntil([&] { return app.backend().requestCount(QStringLiteral("/update.json.sig")) > 0; }));
  ASSERT_TRUE(app.waitIdle());
  // The request count rises as soon as the signature is asked for, before the answer has been
  // worked through. Waiting for no running check and a known manifest makes the reads below see
  // the final state, and makes it valid to dereference latest().
  ASSERT_TRUE(AppHarness::waitUntil([&] { return updates.checksRunning() == 0 && updates.latest(); }));
  EXPECT_EQ(updates.latest()->version, QCoreApplication::applicationVersion());
  EXPECT_EQ(updates.status(), UpdateStatus::none);
  EXPECT_FALSE(updates.retryPending());

  // The about card checks through the same service.
  ASSERT_TRUE(app.go(QStringLiteral("/admin/clinic/help")));
  AppUpdateTile* tile = nullptr;
  // The tile is looked up again on each poll, because the page may not be there yet when the route
  // has just changed.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    tile = app.page() ? app.page()->findChild<AppUpdateTile*>() : nullptr;
    return tile && tile->isVisible();
  }));
  app.click(tile->checkButton());
  EXPECT_TRUE(AppHarness::sawNotice(
      app.appWindow(), [](const QString& text) { return text.contains(QStringLiteral("latest version")); }));
}

TEST(WholeAppUpdates, ANewerVersionIsOfferedOverHomeOnceAndLaterIsRemembered) {
  AppHarness app;
  serveSignedManifest(app, newerManifest("0.0.0"));
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/home")));
  app.setLook(false, false);
  auto* offer = app.shownDialog<UpdateAvailableDialog>();
  ASSERT_TRUE(offer);
  EXPECT_TRUE(offer->versionLine().contains(QStringLiteral("9.0.0"))) << offer->versionLine().toStdString();
  app.click(offer->laterButton());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !offer || !offer->isVisible(); }));
  // The preference holds the version that was put off, not a plain yes or no.
  EXPECT_EQ(app.registry().get<Preferences>().getString(RemoteUpdateService::kSnoozeVersionKey),
            std::optional<QString>(QStringLiteral("9.0.0")));
}

// Starts no process. `started` grows with each call, so its size shows how often a start was asked
// for, while `args` keeps just the arguments of the latest call.
class RecordingLauncher : public InstallerLauncher {
 public:
  void startDetached(const QString& program, const QStringList& arguments) override {
    started.append(program);
    args = arguments;
  }
  QStringList started;
  QStringList args;
};

class RecordingTerminator : public AppTerminator {
 public:
  // Unlike a real exit this returns, so the test process lives on and can check what happened
  // before it.
  void exitNow(int code) override { codes.append(code); }
  QList<int> codes;
};

// Where the setup program can be started (a launcher is registered, as on
// Windows), "Update now" downloads the installer from the manifest's host,
// proves it, starts it from the app's own folder and ends the app.
TEST(WholeAppUpdates, UpdateNowDownloadsTheProvenInstallerStartsItAndEndsTheApp) {
  AppHarness app;
  // 2 MiB of one letter plus a nine-byte ending, 2097161 bytes in all. The distinct ending makes a
  // file cut short differ from the whole one.
  const QByteArray setup = QByteArray(2 * 1024 * 1024, 's') + QByteArray("setup-end");
  app.backend().setUpdateFile(QStringLiteral("/qiv-setup.exe"), setup);
  const QString digest = QString::fromLatin1(QCryptographicHash::hash(setup, QCryptographicHash::Sha256).toHex());
  // The first arg call fills %1 and %2 together; the second then fills the lowest marker left, %3,
  // with the size as a bare JSON number.
  const QByteArray manifest =
      QStringLiteral(R"({"version": "9.0.0", "notes": {"en": "Faster charts."}, "platforms": {"windows": )"
                     R"({"url": "%1/qiv-setup.exe", "sha256": "%2", "sizeBytes": %3}}})")
          .arg(app.backend().baseUrl().toString(), digest)
          .arg(setup.size())
          .toUtf8();
  serveSignedManifest(app, manifest);
  auto* launcher = new RecordingLauncher;
  auto* terminator = new RecordingTerminator;
  // The lambda hands both raw pointers to the registry, which owns them from then on; the test
  // just reads through them while the app lives. It may run once only, as a second run would give
  // the same objects a second owner.
  app.overrides = [launcher, terminator](ServiceRegistry& registry) {
    registry.registerSingleton<InstallerLauncher>(std::unique_ptr<InstallerLauncher>(launcher));
    registry.registerSingleton<AppTerminator>(std::unique_ptr<AppTerminator>(terminator));
  };
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/home")));
  app.setLook(false, false);
  auto* offer = app.shownDialog<UpdateAvailableDialog>();
  ASSERT_TRUE(offer);
  OrvaneButton* now = offer->flow()->primaryButton();
  app.click(now);
  // The exit is the last step of the flow, so once it is recorded the launcher's record is
  // complete and needs no wait of its own.
  const bool ended = AppHarness::waitUntil([&] { return !terminator->codes.isEmpty(); });
  ASSERT_TRUE(ended);
  EXPECT_EQ(terminator->codes, QList<int>{0});
  ASSERT_EQ(launcher->started.size(), 1);
  const QString started = launcher->started.first();
  EXPECT_TRUE(started.startsWith(app.home())) << started.toStdString();
  EXPECT_TRUE(started.endsWith(QStringLiteral("/qiv_updates/qiv-update-setup.exe"))) << started.toStdString();
  QFile file(started);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Compared byte for byte with what the backend served, so the file started is the one whose
  // digest the manifest names.
  EXPECT_EQ(file.readAll(), setup);
  EXPECT_TRUE(launcher->args.last().startsWith(QStringLiteral("/RELAUNCH=")));
  EXPECT_EQ(app.backend().requestCount(QStringLiteral("/qiv-setup.exe")), 1);
}

// Where the setup program cannot run (this Linux build), "Update now" opens
// the maker's download page instead, and downloads nothing.
TEST(WholeAppUpdates, WithoutASetupProgramUpdateNowOpensTheDownloadPage) {
  AppHarness app;
  serveSignedManifest(app, newerManifest("0.0.0"));
  // The maker's site is a deployment setting.
  app.addEnvironment(QStringLiteral("QIV_MAKER_SITE_URL"), QStringLiteral("https://downloads.qiv.example"));
  // Set up before start(), so the app opens its links through the recorder from the beginning.
  RecordingUrlOpener* opener = recordOpenedLinks(app);
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/home")));
  app.setLook(false, false);
  auto* offer = app.shownDialog<UpdateAvailableDialog>();
  ASSERT_TRUE(offer);
  app.click(offer->flow()->primaryButton());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !opener->opened.isEmpty(); }));
  // The site setting with "/en/download" added; comparing the whole list also proves that one link
  // was opened, not several.
  EXPECT_EQ(opener->opened, QList<QUrl>{QUrl(QStringLiteral("https://downloads.qiv.example/en/download"))});
  EXPECT_EQ(app.backend().requestCount(QStringLiteral("/qiv-setup.exe")), 0);
}

TEST(WholeAppUpdates, ARequiredUpdateHoldsTheAppOnTheUpdatePageAlsoOfflineAfterARestart) {
  AppHarness app;
  // The minimum equals the offered version, so the running app falls below it. Nobody signs in
  // here: the update page comes up without a session.
  serveSignedManifest(app, newerManifest("9.0.0"));
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/update-required")));
  EXPECT_TRUE(app.pageAs<ForceUpdatePage>());
  // Lets the first run finish its work while the backend still answers, since the restart below
  // relies on what that run kept.
  ASSERT_TRUE(app.waitIdle());

  // The kept, signed copy decides at the next start, with the backend gone.
  app.stopBackend();
  ASSERT_TRUE(app.restart());
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/update-required")));
  ASSERT_TRUE(app.pageAs<ForceUpdatePage>());
  EXPECT_TRUE(app.registry().get<UpdateService>().isUpdateRequired());
  ASSERT_TRUE(app.startBackend());
}

}  // namespace
}  // namespace qiv::test
