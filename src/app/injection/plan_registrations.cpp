// Treatment plans: the plan store (the chart's plan generation, the
// profile's plan figures and today's visit read and write through it) and the
// step that starts a plan visit's lines when its appointment is completed.

#include "app/injection/setup_injection.h"
#include "app/session/session_services.h"
#include "core/di/service_registry.h"
#include "data/access/permissions.h"
#include "data/appointments/treatment_plan_visits.h"
#include "data/local/app_database.h"
#include "data/plans/offline_treatment_plan_repository.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"

namespace qiv {
namespace {

class RepositoryPlanVisits : public TreatmentPlanVisits {
 public:
  explicit RepositoryPlanVisits(TreatmentPlanRepository& plans) : plans_(plans) {}
  QCoro::Task<> startVisit(QString planId, int visitNumber) override {
    co_await plans_.startVisit(std::move(planId), visitNumber);
  }

 private:
  TreatmentPlanRepository& plans_;
};

}  // namespace

void registerPlans(ServiceRegistry& registry) {
  registry.registerLazySingleton<TreatmentPlanRepository>([&registry] {
    return std::make_unique<OfflineTreatmentPlanRepository>(
        registry.get<AppDatabase>(), registry.get<SyncEngine>(), registry.get<ClinicSession>(),
        registry.get<Permissions>(), [] { return ClinicConfig::instance().procedureCatalog; });
  });
  registry.registerLazySingleton<TreatmentPlanVisits>(
      [&registry] { return std::make_unique<RepositoryPlanVisits>(registry.get<TreatmentPlanRepository>()); });
  // Built when a session starts, so pulled plans and lines have their handlers.
  registry.get<SessionWakers>().add<TreatmentPlanRepository>();
}

}  // namespace qiv
