// The sync status views: the overlay, the bars' sync button and the status sheet.

#include "app/injection/setup_injection.h"
#include "core/di/service_registry.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"
#include "presentation/features/sync_status/sync_status_views.h"

namespace qiv {

void registerSyncStatus(ServiceRegistry& registry) {
  registry.registerLazySingleton<SyncStatusViews>([&registry] {
    auto engine = [&registry]() -> SyncEngine* {
      return registry.isRegistered<SyncEngine>() ? &registry.get<SyncEngine>() : nullptr;
    };
    // The manager/owner right of the signed-in member, read at each ask.
    auto mayDiscardOthers = [&registry] {
      return registry.isRegistered<ClinicSession>() && registry.get<ClinicSession>().isAdmin();
    };
    return std::make_unique<SyncStatusViews>(engine, mayDiscardOthers);
  });
}

}  // namespace qiv
