/*
 * Turns the environment file's update settings into registered services, and picks how an update
 * gets installed. registerUpdateService checks the addresses and registers the check and the
 * download only when there is a usable manifest address; registerUpdates adds the opener, the
 * terminator, the installer and the page for a required update. The two meet in the registry: the
 * installer and the screens test what is registered at the moment they are built, so a missing
 * service leads to a fallback or a null pointer and not to a failure.
 */
#include "app/injection/update_registrations.h"

#include "app/routing/page_registry.h"
#include "app/startup/app_launch.h"
#include "app/startup/env_file.h"
#include "core/di/service_registry.h"
#include "core/settings/preferences.h"
#include "core/utils/app_logger.h"
#include "data/update/remote_update_service.h"
#include "data/update/update_downloader.h"
#include "data/update/update_installers.h"
#include "presentation/features/shell/update/desktop_url_opener.h"
#include "presentation/features/shell/update/force_update_page.h"

#include <QCoreApplication>
#include <QHostAddress>

// The maker's release key, base64; set by the release build. A build without
// one trusts no downloaded manifest, and its update checks fail.
#ifndef QIV_UPDATE_PUBLIC_KEY
#define QIV_UPDATE_PUBLIC_KEY ""
#endif

namespace qiv {
QUrl makerSiteIn(ServiceRegistry& registry) {
  // Without a configured site the default written into UpdateScreensDeps is used, so callers get
  // that one fallback everywhere.
  return registry.isRegistered<UpdateMakerSite>() ? registry.get<UpdateMakerSite>().url : UpdateScreensDeps{}.makerSite;
}

namespace {

// QHostAddress parses numeric addresses only and looks no name up, so "localhost" has to be
// compared as text. Any other name gives a null address and counts as not loopback.
bool isLoopback(const QUrl& url) {
  const QHostAddress host(url.host());
  return url.host() == u"localhost" || (!host.isNull() && host.isLoopback());
}

}  // namespace

std::optional<QUrl> updateManifestUrlOf(const EnvFile& env) {
  const QString text = env.value(QString::fromLatin1(kUpdateManifestUrlKey)).trimmed();
  if (text.isEmpty()) return std::nullopt;
  const QUrl url(text, QUrl::StrictMode);
  // Plain http is accepted for this machine only: http on localhost passes, http on any other host
  // name is refused, https passes for both.
  const bool secure = url.scheme() == u"https" || (url.scheme() == u"http" && isLoopback(url));
  if (!url.isValid() || url.host().isEmpty() || !secure) {
    AppLogger::warning(QStringLiteral("Update"), QString::fromLatin1(kUpdateManifestUrlKey) +
                                                     QStringLiteral(" is not an https address: ") + text);
    // A refused address ends like a missing one, except for the warning: the caller registers no
    // update service.
    return std::nullopt;
  }
  return url;
}

QByteArray updatePublicKeyFor(const QUrl& manifestUrl, const EnvFile& env) {
  // The key from the environment file is considered for a loopback manifest only. For any other
  // host that setting is ignored, so editing the file cannot replace the built-in key there. An
  // empty demo key falls through to the built-in one.
  if (isLoopback(manifestUrl)) {
    const QString demo = env.value(QString::fromLatin1(kUpdateDemoPublicKeyKey)).trimmed();
    if (!demo.isEmpty()) return QByteArray::fromBase64(demo.toLatin1());
  }
  return QByteArray::fromBase64(QByteArrayLiteral(QIV_UPDATE_PUBLIC_KEY));
}

std::optional<QUrl> makerSiteOf(const EnvFile& env) {
  const QString text = env.value(QString::fromLatin1(kMakerSiteKey)).trimmed();
  if (text.isEmpty()) return std::nullopt;
  const QUrl url(text, QUrl::StrictMode);
  // Stricter than the manifest check: http is refused here even on localhost.
  if (!url.isValid() || url.scheme() != u"https" || url.host().isEmpty()) {
    AppLogger::warning(QStringLiteral("Update"),
                       QString::fromLatin1(kMakerSiteKey) + QStringLiteral(" is not an https address: ") + text);
    return std::nullopt;
  }
  return url;
}

void registerUpdateService(ServiceRegistry& registry, const EnvFile& env) {
  // Comes before the early return below, so a configured site is kept even when there is no
  // manifest address.
  if (const std::optional<QUrl> site = makerSiteOf(env))
    registry.registerSingleton(std::make_unique<UpdateMakerSite>(UpdateMakerSite{*site}));
  const std::optional<QUrl> url = updateManifestUrlOf(env);
  if (!url) return;
  UpdateServiceConfig config;
  config.manifestUrl = *url;
  config.publicKey = updatePublicKeyFor(*url, env);
  config.runningVersion = [] { return appPackageInfo().version; };
  // The config is captured by value because the local one is gone by the time the factory first
  // runs.
  registry.registerLazySingleton<UpdateService>(
      [&registry, config] { return std::make_unique<RemoteUpdateService>(registry.get<Preferences>(), config); });
  // Installers come only from the manifest's own host.
  UpdateDownloader::Config download;
  // Only the host name is listed, without scheme or port.
  download.hosts = {url->host()};
  registry.registerLazySingleton<UpdateDownloader>([download] { return std::make_unique<UpdateDownloader>(download); });
}

void registerUpdates(ServiceRegistry& registry) {
  registry.registerLazySingleton<UrlOpener>([] { return std::make_unique<DesktopUrlOpener>(); });
  registry.registerLazySingleton<AppTerminator>([] { return std::make_unique<QtAppTerminator>(); });
#ifdef Q_OS_WIN
  registry.registerLazySingleton<InstallerLauncher>([] { return std::make_unique<ProcessInstallerLauncher>(); });
#endif
  // Where the maker's setup program can be started, the update downloads,
  // proves and starts it; elsewhere (Linux) it opens the download page.
  registry.registerLazySingleton<UpdateInstaller>([&registry]() -> std::unique_ptr<UpdateInstaller> {
    // Tested at the first request for the installer, so both services must be registered by then.
    // On Windows without a manifest address the downloader is missing, and the web fallback is
    // used there too.
    if (registry.isRegistered<InstallerLauncher>() && registry.isRegistered<UpdateDownloader>())
      return std::make_unique<WindowsExeInstaller>(registry.get<UpdateDownloader>(),
                                                   QCoreApplication::applicationFilePath(),
                                                   registry.get<InstallerLauncher>(), registry.get<AppTerminator>());
    return std::make_unique<WebFallbackInstaller>(registry.get<UrlOpener>(), makerSiteIn(registry));
  });
  // The router's guard sends a member here only while an update is required.
  registry.get<PageRegistry>().add(QStringLiteral("ForceUpdatePage"), [&registry](const PageRequest&) -> QWidget* {
    return new ForceUpdatePage(updateScreensDeps(registry), nullptr);
  });
}

// Absent services become null pointers, which the screens must expect. Asking for the installer
// builds it, and so settles the choice between setup program and download page.
UpdateScreensDeps updateScreensDeps(ServiceRegistry& registry) {
  UpdateScreensDeps deps;
  deps.service = registry.isRegistered<UpdateService>() ? &registry.get<UpdateService>() : nullptr;
  deps.installer = registry.isRegistered<UpdateInstaller>() ? &registry.get<UpdateInstaller>() : nullptr;
  deps.urlOpener = registry.isRegistered<UrlOpener>() ? &registry.get<UrlOpener>() : nullptr;
  deps.makerSite = makerSiteIn(registry);
  return deps;
}

}  // namespace qiv
