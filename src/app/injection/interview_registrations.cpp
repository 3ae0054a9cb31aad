// The interview store: built on first use, and woken with the session so
// that pulls find its table handlers from sign-in; and the erasure of an
// interview at the patient's request; the interview catalog, read once;
// the clients of the clinic's interviewing engine and of the patient's own
// link.

#include "app/injection/setup_injection.h"
#include "app/session/session_services.h"
#include "backend/backend_client.h"
#include "core/di/service_registry.h"
#include "data/interview/interview_catalog_loader.h"
#include "data/interview/interview_tombstone_client.h"
#include "data/interview/offline_interview_repository.h"
#include "data/interview/patient_link_client.h"
#include "data/interview/supabase_interview_engine.h"
#include "data/local/app_database.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"
#include "data/sync/sync_timers.h"

namespace qiv {

void registerInterviews(ServiceRegistry& registry) {
  registry.registerLazySingleton<OfflineInterviewRepository>([&registry] {
    return std::make_unique<OfflineInterviewRepository>(registry.get<AppDatabase>(), registry.get<SyncEngine>(),
                                                        registry.get<ClinicSession>());
  });
  registry.registerLazyAs<InterviewRepository, OfflineInterviewRepository>();
  registry.registerLazySingleton<InterviewTombstoneClient>([&registry] {
    return std::make_unique<InterviewTombstoneClient>(
        registry.get<OfflineInterviewRepository>(),
        [&registry]() -> BackendClient& { return registry.get<BackendClient>(); });
  });
  const auto functions = [&registry]() -> FunctionsClient& { return registry.get<BackendClient>().functions(); };
  registry.registerLazySingleton<InterviewEngine>(
      [functions] { return std::make_unique<SupabaseInterviewEngine>(functions, std::make_shared<QtSyncTimers>()); });
  registry.registerLazySingleton<PatientLinkClient>(
      [functions] { return std::make_unique<PatientLinkClient>(functions, std::make_shared<QtSyncTimers>()); });
  registry.get<SessionWakers>().add<InterviewRepository>();
  registry.registerLazySingleton<InterviewCatalogLoader>([] { return std::make_unique<InterviewCatalogLoader>(); });
}

}  // namespace qiv
