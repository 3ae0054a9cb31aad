// Lab cases: the store of the cases the clinic sends to dental laboratories,
// the lab cases page with its editor, and the worklist of cases due back.

#include "app/injection/alert_seams.h"
#include "app/injection/setup_injection.h"
#include "app/routing/page_registry.h"
#include "app/session/session_services.h"
#include "core/di/service_registry.h"
#include "data/access/access.h"
#include "data/access/permissions.h"
#include "data/alerts/alert_fact_readers.h"
#include "data/analytics/operations_service.h"
#include "data/lab_cases/offline_lab_case_repository.h"
#include "data/local/app_database.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/lab_case/lab_case_page.h"
#include "presentation/features/lab_case/lab_cases_due_page.h"

namespace qiv {

void registerLabCases(ServiceRegistry& registry) {
  registry.registerLazySingleton<LabCaseRepository>([&registry] {
    return std::make_unique<OfflineLabCaseRepository>(registry.get<AppDatabase>(), registry.get<SyncEngine>(),
                                                      registry.get<ClinicSession>(), registry.get<Permissions>());
  });
  // The alert about cases that will miss their patient's next visit reads the open cases.
  AlertFactSeams& seams = alertFactSeams(registry);
  seams.labCasesDue.read = [&registry](DateTime now) {
    return registry.get<AppDatabase>().run([clinic = registry.get<ClinicSession>().clinicId, now](Connection& c) {
      return AlertFactReaders::labCasesDue(c, clinic, now);
    });
  };
  seams.labCasesDue.tables = AlertFactReaders::labCaseTables();

  // Its pull handler is in place before the first pull, a lab seat's included.
  registry.get<SessionWakers>().add<LabCaseRepository>(true);

  registry.get<PageRegistry>().add(QStringLiteral("LabCasePage"), [&registry](const PageRequest&) -> QWidget* {
    ClinicSession* session = &registry.get<ClinicSession>();
    LabCasePageDeps deps;
    deps.patients = &registry.get<PatientRepository>();
    deps.labMember = [session] { return session->role == UserRole::lab; };
    return new LabCasePage(new LabCaseBloc(registry.get<LabCaseRepository>()), std::move(deps));
  });

  registry.get<PageRegistry>().add(QStringLiteral("LabCasesDuePage"), [&registry](const PageRequest&) -> QWidget* {
    ClinicSession* session = &registry.get<ClinicSession>();
    Access* access = &registry.get<Access>();
    LabCasesDuePageDeps deps;
    deps.operations = registry.isRegistered<OperationsService>() ? &registry.get<OperationsService>() : nullptr;
    deps.labCases = &registry.get<LabCaseRepository>();
    deps.patients = &registry.get<PatientRepository>();
    deps.labMember = [session] { return session->role == UserRole::lab; };
    deps.allowsLocation = [access](const QString& location) { return access->allowsLocation(location); };
    return new LabCasesDuePage(std::move(deps));
  });
}

}  // namespace qiv
