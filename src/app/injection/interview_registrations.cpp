// The interview store: built on first use, and woken with the session so
// that pulls find its table handlers from sign-in; and the erasure of an
// interview at the patient's request; the interview catalog, read once;
// the clients of the clinic's interviewing engine and of the patient's own
// link; the gatherer of an interview's context from the local stores.

#include "app/injection/setup_injection.h"
#include "app/session/session_services.h"
#include "backend/backend_client.h"
#include "core/di/service_registry.h"
#include "data/appointments/appointment_repository.h"
#include "data/interview/interview_catalog_loader.h"
#include "data/interview/interview_context_gatherer.h"
#include "data/interview/interview_tombstone_client.h"
#include "data/interview/offline_interview_repository.h"
#include "data/interview/patient_link_client.h"
#include "data/interview/supabase_interview_engine.h"
#include "data/local/app_database.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"
#include "data/sync/sync_timers.h"
#include "domain/alerts/patient_alert_repository.h"
#include "domain/charting/clinical_record_repository.h"
#include "domain/charting/plan_ports.h"
#include "domain/clinical_notes/clinical_note_repository.h"
#include "domain/clinical_notes/visit_note_repository.h"
#include "domain/forms/intake_form_repository.h"
#include "domain/imaging/radiograph_repository.h"
#include "domain/lab_cases/lab_case_repository.h"
#include "domain/prescriptions/prescription_repository.h"
#include "domain/wrapup/visit_wrapup_repository.h"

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
  registry.registerLazySingleton<InterviewContextGatherer>([&registry] {
    InterviewContextSources sources = InterviewContextSources::of({
        registry.get<TreatmentPlanRepository>(),
        registry.get<InterviewRepository>(),
        registry.get<AppointmentRepository>(),
        registry.get<IntakeFormRepository>(),
        registry.get<PatientAlertRepository>(),
        registry.get<ClinicalRecordRepository>(),
        registry.get<ClinicalNoteRepository>(),
        registry.get<PrescriptionRepository>(),
        registry.get<LabCaseRepository>(),
        registry.get<RadiographRepository>(),
    });
    // Looked up when used: each may come with a later feature.
    sources.wrapups = [&registry]() -> std::optional<InterviewContextSources::Wrapups> {
      if (!registry.isRegistered<VisitWrapupRepository>()) return std::nullopt;
      return InterviewContextSources::of(registry.get<VisitWrapupRepository>());
    };
    sources.visitNotes = [&registry]() -> std::optional<InterviewContextSources::Read<QList<VisitNote>>> {
      if (!registry.isRegistered<VisitNoteRepository>()) return std::nullopt;
      return InterviewContextSources::of(registry.get<VisitNoteRepository>());
    };
    sources.lastSynced = [&registry]() -> std::optional<DateTime> {
      if (!registry.isRegistered<SyncEngine>()) return std::nullopt;
      const SyncSnapshot& s = registry.get<SyncEngine>().snapshot();
      return s.lastSyncedAt ? s.lastSyncedAt : s.lastSyncedSaved;
    };
    sources.procedureCatalog = [] { return ClinicConfig::instance().procedureCatalog; };
    return std::make_unique<InterviewContextGatherer>(std::move(sources));
  });
}

}  // namespace qiv
