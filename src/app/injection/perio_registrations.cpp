// Periodontal exams: the store of exams and their teeth. It is built when a
// session starts, so that pulled exams find their handlers from sign-in.

#include "app/injection/setup_injection.h"
#include "app/session/session_services.h"
#include "core/di/service_registry.h"
#include "data/access/permissions.h"
#include "data/local/app_database.h"
#include "data/perio/offline_perio_exam_repository.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"

namespace qiv {

void registerPerio(ServiceRegistry& registry) {
  registry.registerLazySingleton<PerioExamRepository>([&registry] {
    return std::make_unique<OfflinePerioExamRepository>(registry.get<AppDatabase>(), registry.get<SyncEngine>(),
                                                        registry.get<ClinicSession>(), registry.get<Permissions>());
  });
  registry.get<SessionWakers>().add<PerioExamRepository>();
}

}  // namespace qiv
