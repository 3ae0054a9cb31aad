// Follow-ups that make themselves: the one writer of the follow_ups table,
// the cadence the app ships, and the engine that keeps the clinic's
// automatic follow-ups up to date while a member who may contact patients is
// signed in (the session services start and stop it).
//
// The due rules (the home's "Follow-ups due") are not registered here: their
// tile links to the worklist, which is not built yet.

#include "app/injection/setup_injection.h"
#include "app/session/session_services.h"
#include "core/di/service_registry.h"
#include "data/access/permissions.h"
#include "data/follow_ups/follow_up_cadence_loader.h"
#include "data/follow_ups/follow_up_engine.h"
#include "data/follow_ups/follow_up_list_source.h"
#include "data/follow_ups/follow_up_pass.h"
#include "data/follow_ups/offline_follow_up_repository.h"
#include "data/local/app_database.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"
#include "data/sync/sync_timers.h"
#include "domain/messaging/communication_log_repository.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/follow_ups/follow_up_actions.h"

namespace qiv {

void registerFollowUps(ServiceRegistry& registry) {
  registry.registerLazySingleton<OfflineFollowUpRepository>([&registry] {
    return std::make_unique<OfflineFollowUpRepository>(registry.get<AppDatabase>(), registry.get<SyncEngine>(),
                                                       registry.get<ClinicSession>(), &registry.get<Permissions>());
  });
  registry.registerLazyAs<FollowUpRepository, OfflineFollowUpRepository>();
  // Built when a session starts, so pulled follow-ups have their handler.
  registry.get<SessionWakers>().add<OfflineFollowUpRepository>();

  registry.registerLazySingleton<FollowUpListSource>([&registry] {
    return std::make_unique<FollowUpListSource>(registry.get<AppDatabase>(), registry.get<ClinicSession>());
  });
  registry.registerLazySingleton<FollowUpCadenceLoader>([] { return std::make_unique<FollowUpCadenceLoader>(); });
  registry.registerLazySingleton<SyncTimers>([] { return std::make_unique<QtSyncTimers>(); }, FollowUpEngine::kTimers);

  registry.registerLazySingleton<FollowUpEngine>([&registry] {
    ClinicSession* session = &registry.get<ClinicSession>();
    SyncTimers* timers = &registry.get<SyncTimers>(FollowUpEngine::kTimers);
    FollowUpEngine::Deps deps;
    deps.timers = timers;
    deps.db = &registry.get<AppDatabase>();
    deps.clinicId = [session] { return session->clinicId; };
    deps.mayWrite = [session, &registry] {
      if (session->role == UserRole::lab || !registry.isRegistered<Permissions>()) return false;
      const Permissions& permissions = registry.get<Permissions>();
      return permissions.can(Capability::clinicAccess) && permissions.can(Capability::contactPatients);
    };
    deps.pass = [&registry, session, timers]() -> QCoro::Task<> {
      co_await runFollowUpPass(registry.get<AppDatabase>(), registry.get<FollowUpRepository>(), session->clinicId,
                               timers->now());
    };
    deps.firstCycle = [&registry]() -> std::optional<QCoro::Task<>> {
      if (!registry.isRegistered<SyncEngine>()) return std::nullopt;
      return registry.get<SyncEngine>().firstCycle();
    };
    deps.stillPulling = [&registry] {
      if (!registry.isRegistered<SyncEngine>()) return false;
      const SyncSnapshot& s = registry.get<SyncEngine>().snapshot();
      return s.phase == SyncPhase::syncing && s.errorKind == SyncErrorKind::none;
    };
    return std::make_unique<FollowUpEngine>(std::move(deps));
  });

  // What staff do with follow-ups, from every screen that shows them.
  registry.registerLazySingleton<FollowUpActions>([&registry] {
    ClinicSession* session = &registry.get<ClinicSession>();
    FollowUpActionDeps deps;
    deps.followUps = &registry.get<OfflineFollowUpRepository>();
    deps.log = &registry.get<CommunicationLogRepository>();
    deps.userId = [session] { return session->userId; };
    deps.mayContact = [&registry] {
      return registry.isRegistered<Permissions>() && registry.get<Permissions>().can(Capability::contactPatients);
    };
    deps.patients = [&registry]() -> QCoro::Task<QList<Patient>> {
      co_return co_await registry.get<PatientRepository>().getAllPatients();
    };
    return std::make_unique<FollowUpActions>(std::move(deps));
  });
}

}  // namespace qiv
