#pragma once

#include <QByteArray>
#include <QUrl>
#include <optional>

namespace qiv {

class EnvFile;
class ServiceRegistry;
struct UpdateScreensDeps;

// Deployment settings of the updater, in the app's environment file.
inline constexpr char kUpdateManifestUrlKey[] = "QIV_UPDATE_MANIFEST_URL";
inline constexpr char kUpdateDemoPublicKeyKey[] = "QIV_UPDATE_DEMO_PUBLIC_KEY";
inline constexpr char kMakerSiteKey[] = "QIV_MAKER_SITE_URL";

// The maker's web site, whose "/<language>/download" page a manual download
// opens: the deployment's https address, else the screens' default.
struct UpdateMakerSite {
  QUrl url;
};
std::optional<QUrl> makerSiteOf(const EnvFile& env);
// The registered site, else the screens' default.
QUrl makerSiteIn(ServiceRegistry& registry);

// The maker's manifest address of the environment: https, or http on the
// loopback address where the local backend serves its demo manifest. None
// when the setting is absent or names no such address.
std::optional<QUrl> updateManifestUrlOf(const EnvFile& env);
// The key a manifest from `manifestUrl` must be signed with: the one built
// into the app, except for a manifest on the loopback address, whose demo
// backend signs with a key of its own data folder that the environment names.
QByteArray updatePublicKeyFor(const QUrl& manifestUrl, const EnvFile& env);

// The update service with the address and key above and the downloader of
// its installers (from the manifest's host only), before the rest of the
// wiring so that a test's registrations can replace it; none when the
// environment names no manifest, and the screens then say checking is not
// available. The start-up road starts it once the app is wired.
void registerUpdateService(ServiceRegistry& registry, const EnvFile& env);

// What the update screens reach in the registry: the service, the installer
// and the browser, each null while not registered.
UpdateScreensDeps updateScreensDeps(ServiceRegistry& registry);

}  // namespace qiv
