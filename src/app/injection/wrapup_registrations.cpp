// The visit wrap-up's store, built when a session starts so that pulled
// visit records find their handler from sign-in, and its catalog, read once
// per run by whoever asks first; the facts reader over the app's stores.

#include "app/injection/setup_injection.h"
#include "app/session/session_services.h"
#include "core/di/service_registry.h"
#include "data/access/permissions.h"
#include "data/local/app_database.h"
#include "data/prescriptions/rx_patient_safety_reader.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"
#include "data/wrapup/offline_visit_wrapup_repository.h"
#include "data/wrapup/wrapup_catalog_loader.h"
#include "data/wrapup/wrapup_facts_reader.h"
#include "domain/forms/intake_form_repository.h"
#include "domain/interview/interview_repository.h"

namespace qiv {

void registerWrapup(ServiceRegistry& registry) {
  registry.registerLazySingleton<VisitWrapupRepository>([&registry] {
    return std::make_unique<OfflineVisitWrapupRepository>(registry.get<AppDatabase>(), registry.get<SyncEngine>(),
                                                          registry.get<ClinicSession>(), registry.get<Permissions>());
  });
  registry.get<SessionWakers>().add<VisitWrapupRepository>();
  registry.registerLazySingleton<WrapupCatalogLoader>([] { return std::make_unique<WrapupCatalogLoader>(); });
  registry.registerLazySingleton<WrapupFactsReader>([&registry] {
    return std::make_unique<WrapupFactsReader>(
        registry.get<AppDatabase>(), registry.get<InterviewRepository>(), registry.get<VisitWrapupRepository>(),
        registry.get<IntakeFormRepository>(), registry.get<RxPatientSafetyReader>().sources(), &registry);
  });
}

}  // namespace qiv
