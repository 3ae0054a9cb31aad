// The sync status views: the overlay, the bars' sync button and the status sheet.

#include "app/injection/setup_injection.h"
#include "core/di/service_registry.h"
#include "data/access/permissions.h"
#include "data/sync/sync_engine.h"
#include "presentation/features/navigation/shell_seams.h"
#include "presentation/features/sync_status/sync_status_views.h"

namespace qiv {

void registerSyncStatus(ServiceRegistry& registry) {
  registry.registerLazySingleton<SyncStatusViews>([&registry] {
    auto engine = [&registry]() -> SyncEngine* {
      return registry.isRegistered<SyncEngine>() ? &registry.get<SyncEngine>() : nullptr;
    };
    // The manager/owner right: managing the clinic's people, which owners and
    // managers hold by default. Read at each ask, so a changed right counts at once.
    auto mayDiscardOthers = [&registry] {
      return registry.isRegistered<Permissions>() && registry.get<Permissions>().can(Capability::userManagement);
    };
    // The help library registers its guides when it lands.
    SyncStatusViews::OpenHelpGuide openHelp;
    if (registry.isRegistered<HelpGuides>())
      openHelp = [&registry](QWidget* from, QString guideId) { registry.get<HelpGuides>().open(from, guideId); };
    return std::make_unique<SyncStatusViews>(engine, mayDiscardOthers, std::move(openHelp));
  });
}

}  // namespace qiv
