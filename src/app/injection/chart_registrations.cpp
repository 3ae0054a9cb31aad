// The dental chart: its findings store, the member's chart rights and the
// clinic's status colours.

#include "app/injection/setup_injection.h"
#include "app/routing/page_registry.h"
#include "app/session/session_services.h"
#include "core/di/service_registry.h"
#include "data/access/permissions.h"
#include "data/charting/offline_clinical_record_repository.h"
#include "data/charting/permissions_chart_rights.h"
#include "data/local/app_database.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"
#include "domain/charting/dental_constants.h"
#include "presentation/features/chart/odontogram_page.h"

namespace qiv {

void registerChart(ServiceRegistry& registry) {
  ToothStatusVisuals::setOverrideSource([] { return ClinicConfig::instance().toothStatusColors; });
  registry.registerLazySingleton<ChartWriteRights>([&registry] {
    return std::make_unique<PermissionsChartRights>(registry.get<AppDatabase>(), registry.get<Permissions>());
  });
  registry.registerLazySingleton<ClinicalRecordRepository>([&registry] {
    return std::make_unique<OfflineClinicalRecordRepository>(registry.get<AppDatabase>(), registry.get<SyncEngine>(),
                                                             registry.get<ClinicSession>(),
                                                             registry.get<Permissions>());
  });
  // Built when a session starts, so pulled findings have their handler.
  registry.get<SessionWakers>().add<ClinicalRecordRepository>();

  // The chart of one patient. Plans and the ledger are optional: without them
  // the chart works and writes no plan or charge notes.
  registry.get<PageRegistry>().add(QStringLiteral("OdontogramPage"), [&registry](const PageRequest& r) -> QWidget* {
    OdontogramDeps deps{registry.get<ClinicalRecordRepository>(), registry.get<ChartWriteRights>()};
    if (registry.isRegistered<TreatmentPlanRepository>()) deps.plans = &registry.get<TreatmentPlanRepository>();
    if (registry.isRegistered<LedgerRepository>()) deps.ledger = &registry.get<LedgerRepository>();
    deps.session = &registry.get<ClinicSession>();
    OdontogramPageOptions options;
    options.numbering = ClinicConfig::instance().toothNumbering;
    return new OdontogramPage(r.args.value(QStringLiteral("patientId")).toString(), deps, std::move(options));
  });
}

}  // namespace qiv
