// The sync engine and the services of a signed-in session.

#include "app/injection/setup_injection.h"
#include "app/session/clinic_change.h"
#include "app/session/session_services.h"
#include "backend/backend_client.h"
#include "core/di/service_registry.h"
#include "core/settings/preferences.h"
#include "data/local/app_database.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"
#include "data/sync/sync_engine_timers.h"
#include "data/sync/sync_session_hooks.h"

namespace qiv {

void registerSession(ServiceRegistry& registry) {
  registry.registerLazySingleton<SyncEngineTimers>(
      [] { return std::make_unique<SyncEngineTimers>(SyncEngineTimers{std::make_shared<QtSyncTimers>()}); });
  // The system's word that the network came back is what cuts a lost link's
  // long backoff short.
  registry.registerLazySingleton<SyncConnectivity>([] { return std::make_unique<SystemConnectivity>(); });
  registry.registerLazySingleton<SyncEngine>([&registry] {
    SyncEngineHooks hooks = sessionHooks(registry.get<ClinicSession>(), [&registry]() -> Preferences* {
      return registry.isRegistered<Preferences>() ? &registry.get<Preferences>() : nullptr;
    });
    hooks.timers = registry.get<SyncEngineTimers>().timers;
    hooks.connectivity = &registry.get<SyncConnectivity>();
    return std::make_unique<SyncEngine>(registry.get<AppDatabase>(), registry.get<BackendClient>(), std::move(hooks));
  });
  registry.registerSingleton(std::make_unique<SessionWakers>());
  registry.registerLazySingleton<SessionServices>([&registry] { return std::make_unique<SessionServices>(registry); });
  registry.registerLazySingleton<ClinicChange>(
      [&registry] { return std::make_unique<ClinicChange>(registry, registry.get<SessionServices>()); });
}

}  // namespace qiv
