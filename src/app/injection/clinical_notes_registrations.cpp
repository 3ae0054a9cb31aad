// What the team writes and collects beside the chart: SOAP notes, patient
// documents and consents, each store built over the local database, sync and
// the member's rights.

#include "app/injection/setup_injection.h"
#include "app/session/session_services.h"
#include "core/di/service_registry.h"
#include "data/access/permissions.h"
#include "data/clinical_notes/offline_clinical_note_repository.h"
#include "data/consents/offline_consent_repository.h"
#include "data/documents/offline_patient_document_repository.h"
#include "data/local/app_database.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"

namespace qiv {

void registerClinicalNotes(ServiceRegistry& registry) {
  registry.registerLazySingleton<ClinicalNoteRepository>([&registry] {
    return std::make_unique<OfflineClinicalNoteRepository>(registry.get<AppDatabase>(), registry.get<SyncEngine>(),
                                                           registry.get<ClinicSession>(), registry.get<Permissions>());
  });
  registry.registerLazySingleton<PatientDocumentRepository>([&registry] {
    return std::make_unique<OfflinePatientDocumentRepository>(registry.get<AppDatabase>(), registry.get<SyncEngine>(),
                                                              registry.get<ClinicSession>(),
                                                              registry.get<Permissions>());
  });
  registry.registerLazySingleton<ConsentRepository>([&registry] {
    return std::make_unique<OfflineConsentRepository>(registry.get<AppDatabase>(), registry.get<SyncEngine>(),
                                                      registry.get<ClinicSession>(), registry.get<Permissions>());
  });
  // Built when a session starts, so pulled rows of their tables have a handler.
  auto& wakers = registry.get<SessionWakers>();
  wakers.add<ClinicalNoteRepository>();
  wakers.add<PatientDocumentRepository>();
  wakers.add<ConsentRepository>();
}

}  // namespace qiv
