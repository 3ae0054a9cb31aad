// Treatment plans: the plan store (the chart's plan generation, the
// profile's plan figures and today's visit read and write through it) and the
// step that starts a plan visit's lines when its appointment is completed.

#include "app/injection/plan_services.h"
#include "app/injection/setup_injection.h"
#include "app/session/session_services.h"
#include "core/di/service_registry.h"
#include "data/access/permissions.h"
#include "data/appointments/treatment_plan_visits.h"
#include "data/local/app_database.h"
#include "data/plans/offline_treatment_plan_repository.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "data/settings/clinic_settings_repository.h"
#include "data/sync/sync_engine.h"
#include "core/settings/preferences.h"
#include "domain/stock/inventory_repository.h"
#include "presentation/features/treatment_plan/procedure_picker.h"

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

ProcedurePickerDeps procedurePickerDeps(ServiceRegistry& r) {
  ProcedurePickerDeps d;
  d.catalog = ClinicConfig::instance().procedureCatalog;
  if (r.isRegistered<Preferences>()) d.preferences = &r.get<Preferences>();
  if (r.isRegistered<ClinicSettingsRepository>()) d.settings = &r.get<ClinicSettingsRepository>();
  d.clinicId = r.get<ClinicSession>().clinicId;
  Permissions* permissions = &r.get<Permissions>();
  d.canSavePrices = [permissions] { return permissions->can(Capability::clinicSettingsWrite); };
  d.applySettings = [](const ClinicSettings& saved) { ClinicConfig::instance().apply(saved); };
  if (r.isRegistered<TreatmentMaterialRepository>()) d.materials = &r.get<TreatmentMaterialRepository>();
  if (r.isRegistered<InventoryRepository>()) d.inventory = &r.get<InventoryRepository>();
  d.focusCategories = [] { return QStringList(ClinicConfig::instance().onboarding.focusCategories); };
  d.toothLabel = [](int fdi, bool fa) { return ClinicConfig::instance().tooth(fdi, fa); };
  return d;
}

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
