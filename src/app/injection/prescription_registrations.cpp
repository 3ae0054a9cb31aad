// Prescriptions: the stores of prescriptions and templates, and the patient
// safety picture read from this device's store.

#include "app/injection/setup_injection.h"
#include "app/session/session_services.h"
#include "core/di/service_registry.h"
#include "data/local/app_database.h"
#include "data/prescriptions/offline_prescription_repository.h"
#include "data/prescriptions/offline_rx_template_repository.h"
#include "data/prescriptions/rx_patient_safety_reader.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"
#include "domain/patients/patient_repository.h"

namespace qiv {

void registerPrescriptions(ServiceRegistry& registry) {
  registry.registerLazySingleton<PrescriptionRepository>([&registry] {
    return std::make_unique<OfflinePrescriptionRepository>(registry.get<AppDatabase>(), registry.get<SyncEngine>(),
                                                           registry.get<ClinicSession>());
  });
  registry.registerLazySingleton<RxTemplateRepository>([&registry] {
    return std::make_unique<OfflineRxTemplateRepository>(registry.get<AppDatabase>(), registry.get<SyncEngine>(),
                                                         registry.get<ClinicSession>());
  });
  registry.registerLazySingleton<RxPatientSafetyReader>([&registry] {
    return std::make_unique<RxPatientSafetyReader>(registry.get<AppDatabase>(), registry.get<PatientRepository>());
  });
  // Built when a session starts, so pulled prescriptions and templates have their handlers.
  SessionWakers& wakers = registry.get<SessionWakers>();
  wakers.add<PrescriptionRepository>();
  wakers.add<RxTemplateRepository>();
}

}  // namespace qiv
