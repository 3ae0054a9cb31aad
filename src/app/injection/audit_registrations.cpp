// The audit log: its repository (the sync handler of `audit_log`, following
// the member's audit-read right while sync runs) and the audit page.

#include "app/injection/setup_injection.h"
#include "app/routing/page_registry.h"
#include "app/session/session_services.h"
#include "core/di/service_registry.h"
#include "data/access/permissions.h"
#include "data/audit/offline_audit_repository.h"
#include "data/local/app_database.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"
#include "presentation/features/audit/audit_page.h"

namespace qiv {

void registerAudit(ServiceRegistry& registry) {
  registry.registerLazySingleton<AuditRepository>([&registry] {
    auto repo = std::make_unique<OfflineAuditRepository>(registry.get<AppDatabase>(), registry.get<ClinicSession>(),
                                                         registry.get<SyncEngine>());
    // Built by the session start before the engine starts; from then on the
    // right is followed while sync runs (lab seats never read the log).
    if (registry.isRegistered<SessionServices>() && registry.isRegistered<Permissions>()) {
      OfflineAuditRepository* audit = repo.get();
      SessionServices& services = registry.get<SessionServices>();
      Permissions& permissions = registry.get<Permissions>();
      ClinicSession& session = registry.get<ClinicSession>();
      QObject::connect(&services, &SessionServices::started, audit, [audit, &permissions, &session] {
        if (session.role == UserRole::lab) return;
        audit->followReadAccess([&permissions] { return permissions.can(Capability::auditRead); },
                                [&permissions](QObject* context, std::function<void()> onChange) {
                                  return QObject::connect(&permissions, &Permissions::revisionChanged, context,
                                                          [onChange] { onChange(); });
                                });
      });
      QObject::connect(&services, &SessionServices::stopped, audit, [audit] { audit->unfollowReadAccess(); });
    }
    return repo;
  });
  registry.get<SessionWakers>().add<AuditRepository>();

  registry.get<PageRegistry>().add(QStringLiteral("AuditPage"), [&registry](const PageRequest&) -> QWidget* {
    SyncEngine* sync = registry.isRegistered<SyncEngine>() ? &registry.get<SyncEngine>() : nullptr;
    return new AuditPage(registry.get<AuditRepository>(), registry.get<ClinicSession>().userId.value_or(QString()),
                         sync);
  });
}

}  // namespace qiv
