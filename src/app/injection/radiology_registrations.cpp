// A patient's films and mounts: their stores over the local database and
// sync, and the check of whether the signed-in member may change them.

#include "app/injection/setup_injection.h"
#include "app/session/session_services.h"
#include "core/di/service_registry.h"
#include "data/access/permissions.h"
#include "data/imaging/film_write_check.h"
#include "data/imaging/offline_radiograph_mount_repository.h"
#include "data/imaging/offline_radiograph_repository.h"
#include "data/local/app_database.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"

namespace qiv {

void registerRadiology(ServiceRegistry& registry) {
  registry.registerLazySingleton<RadiographRepository>([&registry] {
    return std::make_unique<OfflineRadiographRepository>(registry.get<AppDatabase>(), registry.get<SyncEngine>(),
                                                         registry.get<ClinicSession>(), registry.get<Permissions>());
  });
  registry.registerLazySingleton<RadiographMountRepository>([&registry] {
    return std::make_unique<OfflineRadiographMountRepository>(registry.get<AppDatabase>(), registry.get<SyncEngine>(),
                                                              registry.get<ClinicSession>(),
                                                              registry.get<Permissions>());
  });
  registry.registerLazySingleton<FilmWriteCheck>([&registry] {
    return std::make_unique<FilmWriteCheck>(registry.get<Permissions>(), &registry.get<AppDatabase>());
  });
  // Built when a session starts, so pulled films and mounts have their handlers.
  auto& wakers = registry.get<SessionWakers>();
  wakers.add<RadiographRepository>();
  wakers.add<RadiographMountRepository>();
}

}  // namespace qiv
