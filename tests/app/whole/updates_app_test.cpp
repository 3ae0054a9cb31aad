// The updater through the app's own wiring: the start-up road starts the
// registered service against the manifest address of the environment file,
// here the local backend's signed demo manifest, and the screens follow it.

#include "core/di/service_registry.h"
#include "core/settings/preferences.h"
#include "data/update/remote_update_service.h"
#include "domain/update/update_signature.h"
#include "presentation/features/settings/device_settings_cards.h"
#include "presentation/features/settings/settings_page_view.h"
#include "presentation/features/settings/settings_shell.h"
#include "presentation/features/shell/update/app_update_tile.h"
#include "presentation/features/shell/update/force_update_page.h"
#include "presentation/features/shell/update/update_available_dialog.h"
#include "support/app/app_harness.h"
#include "uikit/components/orvane_button.h"

#include <gtest/gtest.h>
#include <QCoreApplication>

namespace qiv::test {
namespace {

const QByteArray kDemoSeed(32, '\x05');

QByteArray newerManifest(const char* minimum) {
  return QStringLiteral(R"({"version": "9.0.0", "minSupportedVersion": "%1", "notes": {"en": "Faster charts."},)"
                        R"( "platforms": {"windows": {"url": "https://127.0.0.1/qiv-setup.exe", "sha256": "%2"}}})")
      .arg(QString::fromLatin1(minimum), QString(64, u'b'))
      .toUtf8();
}

// The app pointed at the local backend's manifest, which it signs with the
// demo key the environment names.
void serveSignedManifest(AppHarness& app, const QByteArray& manifest) {
  app.backend().setUpdateSigningSeed(kDemoSeed);
  app.backend().setUpdateManifest(manifest);
  app.addEnvironment(QStringLiteral("QIV_UPDATE_MANIFEST_URL"),
                     app.backend().baseUrl().toString() + QStringLiteral("/update.json"));
  app.addEnvironment(QStringLiteral("QIV_UPDATE_DEMO_PUBLIC_KEY"),
                     QString::fromLatin1(UpdateSigningKey::fromSeed(kDemoSeed)->publicKey().toBase64()));
}

TEST(WholeAppUpdates, TheLocalBackendsOwnManifestSaysTheAppIsUpToDate) {
  AppHarness app;
  serveSignedManifest(app, QByteArray());
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  app.setLook(false, false);
  ASSERT_TRUE(app.registry().isRegistered<UpdateService>());
  auto& updates = dynamic_cast<RemoteUpdateService&>(app.registry().get<UpdateService>());
  // Started by the road: its first check has asked the backend.
  ASSERT_TRUE(
      AppHarness::waitUntil([&] { return app.backend().requestCount(QStringLiteral("/update.json.sig")) > 0; }));
  ASSERT_TRUE(app.waitIdle());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return updates.checksRunning() == 0 && updates.latest(); }));
  EXPECT_EQ(updates.latest()->version, QCoreApplication::applicationVersion());
  EXPECT_EQ(updates.status(), UpdateStatus::none);
  EXPECT_FALSE(updates.retryPending());

  // The about card checks through the same service.
  ASSERT_TRUE(app.go(QStringLiteral("/admin/clinic/help")));
  AppUpdateTile* tile = nullptr;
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
  EXPECT_EQ(app.registry().get<Preferences>().getString(RemoteUpdateService::kSnoozeVersionKey),
            std::optional<QString>(QStringLiteral("9.0.0")));
}

TEST(WholeAppUpdates, ARequiredUpdateHoldsTheAppOnTheUpdatePageAlsoOfflineAfterARestart) {
  AppHarness app;
  serveSignedManifest(app, newerManifest("9.0.0"));
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/update-required")));
  EXPECT_TRUE(app.pageAs<ForceUpdatePage>());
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
