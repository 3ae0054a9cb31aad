// The team as data: the roster with its doctor links, the clinic's role
// overrides, the providers and the device registry, each a store that
// follows the server through sync; and the member admin calls.

#include "app/injection/setup_injection.h"
#include "app/session/clinic_change.h"
#include "app/session/device_removal_watch.h"
#include "app/session/session_services.h"
#include "app/startup/app_launch.h"
#include "backend/backend_client.h"
#include "core/di/service_registry.h"
#include "core/security/secure_storage.h"
#include "data/access/permissions.h"
#include "data/lifecycle/local_data_owner.h"
#include "data/local/app_database.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"
#include "data/team/clinic_roster_datasource.h"
#include "data/team/device_admin_datasource.h"
#include "data/team/device_id.h"
#include "data/team/device_telemetry.h"
#include "data/team/offline_clinic_member_repository.h"
#include "data/team/offline_clinic_role_repository.h"
#include "data/team/offline_device_repository.h"
#include "data/team/offline_provider_repository.h"

namespace qiv {

void registerTeam(ServiceRegistry& registry) {
  registry.registerLazySingleton<ClinicMemberRepository>([&registry] {
    SyncEngine* engine = &registry.get<SyncEngine>();
    return std::make_unique<OfflineClinicMemberRepository>(registry.get<AppDatabase>(), registry.get<ClinicSession>(),
                                                           *engine, &registry.get<BackendClient>(),
                                                           [engine] { return engine->syncNow(); });
  });
  registry.registerLazySingleton<ClinicRoleRepository>([&registry] {
    SyncEngine* engine = &registry.get<SyncEngine>();
    return std::make_unique<OfflineClinicRoleRepository>(registry.get<AppDatabase>(), registry.get<ClinicSession>(),
                                                         *engine, &registry.get<BackendClient>(),
                                                         [engine] { return engine->syncNow(); });
  });
  registry.registerLazySingleton<ProviderRepository>([&registry] {
    return std::make_unique<OfflineProviderRepository>(registry.get<AppDatabase>(), registry.get<ClinicSession>(),
                                                       registry.get<SyncEngine>(), &registry.get<Permissions>());
  });
  registry.registerLazySingleton<DeviceRepository>([&registry] {
    SecureStorage* storage = &registry.get<SecureStorage>();
    return std::make_unique<OfflineDeviceRepository>(registry.get<AppDatabase>(), registry.get<ClinicSession>(),
                                                     registry.get<SyncEngine>(),
                                                     [storage] { return DeviceId::get(*storage); });
  });

  // The server's own view of the roster and the registry, and the owner's
  // device decisions, for the session's real clinic only.
  const auto sessionClinic = [&registry]() -> std::optional<QString> {
    const ClinicSession& session = registry.get<ClinicSession>();
    return session.hasRealClinic() ? std::optional<QString>(session.clinicId) : std::nullopt;
  };
  registry.registerLazySingleton<ClinicRosterDatasource>([&registry, sessionClinic] {
    return std::make_unique<ClinicRosterDatasource>(registry.get<BackendClient>(), sessionClinic);
  });
  registry.registerLazySingleton<DeviceAdminDatasource>([&registry, sessionClinic] {
    SessionServices* services = &registry.get<SessionServices>();
    return std::make_unique<DeviceAdminDatasource>(registry.get<BackendClient>(), sessionClinic,
                                                   [services] { services->syncAfterDeviceWrite(); });
  });
  registry.registerLazySingleton<DeviceTelemetry>([&registry] {
    const AppPackageInfo package = appPackageInfo();
    return std::make_unique<DeviceTelemetry>(registry.get<SecureStorage>(), package.version, package.buildNumber);
  });
  // This install reports itself at every session start and signs itself
  // out once the owner removed it.
  registry.registerLazySingleton<DeviceRemovalWatch>([&registry] {
    SyncEngine* engine = &registry.get<SyncEngine>();
    BackendClient* backend = &registry.get<BackendClient>();
    ClinicSession* session = &registry.get<ClinicSession>();
    LocalDataOwner* owner = &registry.get<LocalDataOwner>();
    DeviceRemovalWatch::Steps steps;
    steps.push = [engine] { return engine->push(); };
    steps.wipe = [&registry, session]() -> QCoro::Task<> {
      co_await clinicWipeAction(registry)(session->clinicId, QString());
    };
    steps.afterWipe = []() -> QCoro::Task<> { co_return; };
    steps.signOut = [backend] { return backend->auth().signOut(); };
    steps.localDataClinic = [owner] { return owner->owner(); };
    auto watch = std::make_unique<DeviceRemovalWatch>(registry.get<DeviceRepository>(), *session,
                                                      registry.get<DeviceTelemetry>(), *backend, std::move(steps));
    // Woken with the stores, before the first session's services start.
    SessionServices& services = registry.get<SessionServices>();
    DeviceRemovalWatch* w = watch.get();
    QObject::connect(&services, &SessionServices::started, w, [w, session](const QString&) {
      if (session->role != UserRole::lab) w->start();
    });
    QObject::connect(&services, &SessionServices::stopped, w, [w] { w->stop(); });
    return watch;
  });

  // Built when a session starts, before sync: each registers its tables, and
  // the roster feeds the session's own row and doctor scope. A lab seat
  // pulls none of these tables.
  SessionWakers& wakers = registry.get<SessionWakers>();
  wakers.add<ClinicMemberRepository>();
  wakers.add<ClinicRoleRepository>();
  wakers.add<ProviderRepository>();
  wakers.add<DeviceRepository>();
  wakers.add<DeviceRemovalWatch>();
}

}  // namespace qiv
