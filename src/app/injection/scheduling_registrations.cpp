// The schedule: the visits repository and the listeners of its changes.

#include "app/injection/setup_injection.h"
#include "core/di/service_registry.h"
#include "data/access/permissions.h"
#include "data/appointments/offline_appointment_repository.h"
#include "data/local/app_database.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"

namespace qiv {

void registerScheduling(ServiceRegistry& registry) {
  // The features that follow visits (reminders, interviews, the waitlist) add their listeners here.
  registry.registerLazySingleton<AppointmentChangeListeners>(
      [] { return std::make_unique<AppointmentChangeListeners>(); });
  registry.registerLazySingleton<AppointmentRepository>([&registry] {
    return std::make_unique<OfflineAppointmentRepository>(registry.get<AppDatabase>(), registry.get<SyncEngine>(),
                                                          registry.get<ClinicSession>(), registry.get<Permissions>(),
                                                          registry.get<AppointmentChangeListeners>());
  });
}

}  // namespace qiv
