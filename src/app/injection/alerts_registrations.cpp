// Alerts raised from the clinic's own data: the store of alerts and receipts,
// the readers other parts provide, and the engine.

#include "app/injection/setup_injection.h"
#include "app/session/session_services.h"
#include "core/di/service_registry.h"
#include "data/alerts/alert_engine.h"
#include "data/alerts/alert_fact_seams.h"
#include "data/alerts/offline_alert_repository.h"
#include "data/local/app_database.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"

namespace qiv {

void registerAlerts(ServiceRegistry& registry) {
  // Filled by the parts that own the ledger, stock, lab cases, interviews,
  // prescriptions and follow-ups as they are registered.
  registry.registerSingleton(std::make_unique<AlertFactSeams>());
  registry.registerLazySingleton<AlertRepository>([&registry] {
    return std::make_unique<OfflineAlertRepository>(registry.get<AppDatabase>(), registry.get<SyncEngine>(),
                                                    registry.get<ClinicSession>());
  });
  // Built when a session starts, so pulled alerts and receipts have their handlers.
  registry.get<SessionWakers>().add<AlertRepository>();

  registry.registerLazySingleton<AlertEngine>([&registry] {
    AlertEngine::Options options;
    options.firstCycle = [&registry]() -> std::optional<QCoro::Task<>> {
      if (!registry.isRegistered<SyncEngine>()) return std::nullopt;
      return registry.get<SyncEngine>().firstCycle();
    };
    options.stillPulling = [&registry] {
      if (!registry.isRegistered<SyncEngine>()) return false;
      const SyncSnapshot& s = registry.get<SyncEngine>().snapshot();
      return s.phase == SyncPhase::syncing && s.errorKind == SyncErrorKind::none;
    };
    return std::make_unique<AlertEngine>(registry.get<AlertRepository>(), registry.get<AppDatabase>(),
                                         registry.get<ClinicSession>(), &registry.get<AlertFactSeams>(),
                                         std::move(options));
  });
}

}  // namespace qiv
