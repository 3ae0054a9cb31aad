#include "app/startup/startup_road.h"

#include "app/injection/setup_injection.h"
#include "app/injection/update_registrations.h"
#include "app/session/session_services.h"
#include "backend/app_tls.h"
#include "backend/auth_client_id.h"
#include "backend/auth_events.h"
#include "backend/backend_client.h"
#include "backend/rest_query.h"
#include "core/di/service_registry.h"
#include "core/errors/app_exception.h"
#include "core/monitoring/crash_reporter.h"
#include "core/security/keychain_secure_storage.h"
#include "core/settings/preferences.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/json.h"
#include "data/lifecycle/app_storage_migrator.h"
#include "data/local/app_database.h"
#include "data/local/encrypted_database.h"
#include "data/notifications/notification_service.h"
#include "data/session/clinic_session.h"
#include "data/support/support_contact_store.h"
#include "data/sync/sync_engine.h"
#include "data/sync/sync_lifecycle_observer.h"
#include "data/team/device_id.h"
#include "domain/capture/sensor_driver_pages.h"
#include "domain/interview/catalog_file_info.h"
#include "domain/update/update_service.h"
#include "presentation/features/auth/login_page.h"

namespace qiv {
namespace {

const QString kInit = QStringLiteral("Init");

BackendClient& openBackend(ServiceRegistry& registry, StartupPlatform& platform, const QString& url,
                           const QString& anonKey) {
  registry.registerSingleton<SecureStorage>(platform.secureStorage ? platform.secureStorage()
                                                                   : std::make_unique<KeychainSecureStorage>());
  BackendConfig config;
  config.baseUrl = QUrl(url);
  config.anonKey = anonKey;
  if (platform.backendConfig) platform.backendConfig(config);
  registry.registerSingleton(std::make_unique<BackendClient>(std::move(config), &registry.get<SecureStorage>()));
  BackendClient& backend = registry.get<BackendClient>();
  ClinicSession::instance().setBackend(&backend);
  return backend;
}

// The sync engine and the database are looked up when they are needed, so
// that neither observer holds an instance from before a wipe. The registry
// owns both, so they end with the services they look up.
void watchAppLifecycle(ServiceRegistry& registry) {
  auto sync = std::make_unique<SyncLifecycleObserver>([&registry]() -> SyncEngine* {
    return registry.isRegistered<SyncEngine>() ? &registry.get<SyncEngine>() : nullptr;
  });
  sync->watchApplication();
  registry.registerSingleton(std::move(sync));
  // The process entry awaits its exit request once the event loop has ended.
  registry.registerSingleton(std::make_unique<DatabaseExitObserver>([&registry]() -> Database* {
    return registry.isRegistered<AppDatabase>() ? &registry.get<AppDatabase>() : nullptr;
  }));
}

QCoro::Task<> startNotifications(ServiceRegistry& registry, StartupPlatform& platform) {
  const bool registered = registry.isRegistered<NotificationService>();
  if (!platform.startNotifications && !registered) co_return;
  try {
    if (platform.startNotifications) {
      co_await platform.startNotifications();
    } else {
      co_await registry.get<NotificationService>().init();
    }
    AppLogger::info(kInit, QStringLiteral("Notifications initialized"));
  } catch (const std::exception& e) {
    AppLogger::error(kInit, QStringLiteral("Notification init failed (continuing)"), &e);
  }
}

// Crash reporting may switch on or off with what arrives; before crash
// reporting started, the reporter ignores it. The support contact values are
// kept for the help screens, which show them without a connection.
QCoro::Task<> applyClientConfig(BackendClient& backend, ServiceRegistry& registry) {
  const QHash<QString, QString> config = co_await fetchClientConfig(backend);
  co_await CrashReporter::instance().applyRemoteConfig(config);
  if (registry.isRegistered<Preferences>()) SupportContactStore::applyRemoteConfig(registry.get<Preferences>(), config);
}

// The install's id and the secret kept beside it, named on every sign-in.
// Both live as long as the registry that owns them, the whole run.
QCoro::Task<> proveInstall(BackendClient& backend, SecureStorage& storage) {
  const QString id = co_await DeviceId::get(storage);
  const QString secret = co_await DeviceSecret::get(storage);
  backend.auth().setInstallProof(id, secret);
}

// The wizard's driver download pages: a deployment setting, none by default.
void registerDriverPages(ServiceRegistry& registry, const EnvFile& env) {
  QStringList skipped;
  auto pages = std::make_unique<SensorDriverPages>(
      SensorDriverPages::parse(env.value(SensorDriverPages::kSettingKey), &skipped));
  for (const QString& entry : skipped)
    AppLogger::warning(kInit, SensorDriverPages::kSettingKey + QStringLiteral(" entry left out: ") + entry);
  registry.registerSingleton<SensorDriverPages>(std::move(pages));
}

// Whether interviews run, and care lines are given, on a rulebook no dentist
// approved: only where the environment says so (the demo's run command does);
// a clinic otherwise waits for its dentist's approval of the files.
void applyUnreviewedRulebook(const EnvFile& env) {
  const bool use = env.value(QStringLiteral("QIV_UNREVIEWED_RULEBOOK")).trimmed() == u"use";
  setUnreviewedRulebook(use ? UnreviewedRulebook::used : UnreviewedRulebook::refused);
  if (use)
    AppLogger::warning(kInit, QStringLiteral("interviews and care lines run on a rulebook no dentist has reviewed"));
}

}  // namespace

QCoro::Task<QHash<QString, QString>> fetchClientConfig(BackendClient& backend) {
  QHash<QString, QString> values;
  try {
    CallOptions options;
    options.timeout = std::chrono::seconds(8);
    const Json rows = co_await backend.rest().select(
        RestQuery(QStringLiteral("client_config")).select(QStringLiteral("key, value")), options);
    if (rows.is_array()) {
      for (const Json& row : rows) {
        if (!row.is_object() || !row.contains("key") || !row.at("key").is_string()) continue;
        const Json& value = row.contains("value") ? row.at("value") : Json();
        values.insert(jsonString(row, "key"), value.is_null()     ? QString()
                                              : value.is_string() ? QString::fromStdString(value.get<std::string>())
                                                                  : toJsonText(value));
      }
    }
  } catch (const std::exception& e) {
    AppLogger::warning(QStringLiteral("ClientConfig"), QStringLiteral("fetch failed: ") + errorLogText(e));
    values.clear();
  }
  co_return values;
}

// A session the server ended (a new password or a removal, elsewhere) is
// told on the sign-in page until the member signs in again, after a restart
// too: the restore at start may be where it ends.
void keepSessionEndedNotice(AuthClient& auth, Preferences& prefs) {
  const auto keep = [prefs = &prefs](const QString& email, const QString& why) {
    prefs->setString(QString::fromLatin1(LoginPage::kSessionEndedKey), email);
    if (why.isEmpty()) prefs->remove(QString::fromLatin1(LoginPage::kSessionEndedWhyKey));
    else prefs->setString(QString::fromLatin1(LoginPage::kSessionEndedWhyKey), why);
  };
  if (auth.endedByServer()) keep(*auth.endedByServer(), auth.endedByServerWhy());
  QObject::connect(&auth, &AuthClient::sessionEndedByServer, &auth, keep);
  // A sign-in ends it, whichever page the route has moved on to by then.
  AuthEvents::listenToAuthEvents(
      auth, QStringLiteral("Auth"),
      [prefs = &prefs](AuthChangeEvent event) {
        if (event != AuthChangeEvent::signedIn) return;
        prefs->remove(QString::fromLatin1(LoginPage::kSessionEndedKey));
        prefs->remove(QString::fromLatin1(LoginPage::kSessionEndedWhyKey));
      },
      &auth);
}

QCoro::Task<> bootstrapApp(ServiceRegistry& registry, StartupPlatform platform) {
  // 1-3: the environment file and the backend's two values.
  const EnvFile env = platform.loadEnv();
  AppLogger::info(kInit, QStringLiteral("Environment loaded"));
  AppLogger::info(kInit, QStringLiteral("Region: ") + kRegionName);
  const QString url = env.value(QStringLiteral("SUPABASE_URL_IR"));
  const QString anonKey = env.value(QStringLiteral("SUPABASE_ANON_KEY_IR"));
  if (url.isEmpty() || anonKey.isEmpty()) {
    AppLogger::error(kInit, QStringLiteral("SUPABASE_URL_IR or SUPABASE_ANON_KEY_IR is missing from .env!"));
    throw AppException(
        QStringLiteral("Missing Supabase credentials in .env (SUPABASE_URL_IR / SUPABASE_ANON_KEY_IR)."));
  }
  AppLogger::info(kInit, QStringLiteral("Supabase URL: ") + url);
  requireSecureBackendUrl(QUrl(url));
  installBackupTls(QUrl(url));

  // 5: the backend client; a stored session is restored (and refreshed when due).
  BackendClient& backend = openBackend(registry, platform, url, anonKey);
  co_await backend.auth().initialize();
  AppLogger::info(kInit, QStringLiteral("Supabase initialized"));

  // 6: the remote configuration arrives when it arrives; nothing waits for it.
  startDetached(applyClientConfig(backend, registry), QStringLiteral("ClientConfig"), QStringLiteral("client config"));

  // 7-9: preferences, then every other service.
  registry.registerSingleton<Preferences>(platform.preferences ? platform.preferences()
                                                               : std::make_unique<SettingsPreferences>());
  backend.auth().setClientId(authClientIdOf(registry.get<Preferences>()));
  keepSessionEndedNotice(backend.auth(), registry.get<Preferences>());
  AppLogger::info(kInit, QStringLiteral("ZuvuAI via server-side proxy (no on-device key)"));
  registerDriverPages(registry, env);
  registerUpdateService(registry, env);
  applyUnreviewedRulebook(env);
  setupInjection(registry, platform.overrides);
  AppLogger::info(kInit, QStringLiteral("Dependency injection ready"));
  // The install proves itself at sign-in as its registration does; nothing waits for it.
  startDetached(proveInstall(backend, registry.get<SecureStorage>()), QStringLiteral("AuthClient"),
                QStringLiteral("install proof"));

  // 10-12: the local store.
  AppDatabase& database = registry.get<AppDatabase>();
  co_await AppStorageMigrator::run(&database, registry.get<Preferences>());
  watchAppLifecycle(registry);
  co_await verifyDatabaseOpens(database);
  AppLogger::info(kInit, QStringLiteral("Local database ready"));

  // 13-15.
  co_await startNotifications(registry, platform);
  co_await registry.get<SessionServices>().followAuthWithSync();

  // The updater checks at once and then by itself; nothing waits for it.
  if (registry.isRegistered<UpdateService>()) registry.get<UpdateService>().start();
}

}  // namespace qiv
