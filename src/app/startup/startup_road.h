#pragma once

#include "app/startup/env_file.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>

namespace qiv {

class BackendClient;
class Preferences;
class SecureStorage;
class ServiceRegistry;
struct BackendConfig;

// The build's region, logged at start.
inline const QString kRegionName = QStringLiteral("voze");

// What the start-up road takes from the platform. Every field has the real
// default; tests hand in their own (a secret store in memory, preferences in
// a temporary folder, an environment file of their own).
struct StartupPlatform {
  std::function<EnvFile()> loadEnv = [] { return EnvFile::load(); };
  std::function<std::unique_ptr<SecureStorage>()> secureStorage;
  std::function<std::unique_ptr<Preferences>()> preferences;
  // Adjusts the backend client's limits before it is built.
  std::function<void(BackendConfig&)> backendConfig;
  // Registrations that replace the defaults of setupInjection.
  std::function<void(ServiceRegistry&)> overrides;
  // Desktop notifications: started on the road (by default the registry's
  // notification service); a failure does not stop it.
  std::function<QCoro::Task<>()> startNotifications;
};

// The road from a bare process to a wired app, in this order: the
// environment file, the region, the backend's two values (an https address,
// or plain http on the loopback address), the backend client with the stored
// session, the remote client configuration (not awaited), the preferences
// store, setupInjection, the storage migrator, the lifecycle observers, the
// database check, notifications, and last the session services of a stored
// sign-in. Any failure ends the road with its exception; the caller shows
// the start-up error screen. Every step logs under "Init".
QCoro::Task<> bootstrapApp(ServiceRegistry& registry, StartupPlatform platform = {});

// The backend's `client_config` table as a map of key to text, read once per
// start with an 8-second limit. Never fails: a failure logs "fetch failed: "
// and gives an empty map.
QCoro::Task<QHash<QString, QString>> fetchClientConfig(BackendClient& backend);

}  // namespace qiv
