// The team page: the roster with its invitations and the member actions,
// each checked again by the server.

#include "app/injection/setup_injection.h"
#include "app/routing/page_registry.h"
#include "backend/http_transport.h"
#include "core/di/service_registry.h"
#include "data/access/access.h"
#include "data/access/permissions.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"
#include "data/team/team_call.h"
#include "domain/team/clinic_member_repository.h"
#include "domain/team/device_repository.h"
#include "domain/team/provider_repository.h"
#include "presentation/features/team/admin_shell_page.h"

#include <QPointer>

namespace qiv {

void registerTeamPage(ServiceRegistry& registry) {
  registry.get<PageRegistry>().add(QStringLiteral("AdminShellPage"), [&registry](const PageRequest& r) -> QWidget* {
    ClinicSession* session = &registry.get<ClinicSession>();
    Access* access = &registry.get<Access>();
    AdminTeamViewServices s;
    s.makeCubit = [&registry] {
      AdminTeamServices services;
      services.members = &registry.get<ClinicMemberRepository>();
      services.providers = &registry.get<ProviderRepository>();
      services.devices = registry.isRegistered<DeviceRepository>() ? &registry.get<DeviceRepository>() : nullptr;
      services.sync = &SyncEngine::globalStatus();
      return std::make_unique<AdminTeamCubit>(std::move(services));
    };
    s.viewer = [session] {
      TeamViewer v;
      v.userId = session->userId.value_or(QString());
      v.isOwner = session->isOwner;
      v.canTransferOwnership = MemberRights::of(*session).can(Capability::transferOwnership, {.ignoreScope = true});
      return v;
    };
    s.canSee = [access](const QString& surface) { return access->canSee(surface); };
    // The former owner's reduced rights: a reload of the membership, at most 10 s, then the gates rebuild.
    s.adoptTransfer = [session]() -> QCoro::Task<> {
      try {
        co_await runTeamCall(
            [session](QPointer<AbortSignal>) -> QCoro::Task<Json> {
              co_await session->load();
              co_return Json();
            },
            TeamCallLimits{std::chrono::seconds(10), std::chrono::seconds(10), nullptr});
      } catch (...) {
        // A reload that failed or took too long is ignored; the revision moves anyway.
      }
      session->bumpRevision();
    };
    s.clinicName = [session] { return session->clinicName; };
    s.phone = [](const QString& phone) { return ClinicConfig::instance().isolatedPhone(phone); };
    s.sync = &SyncEngine::globalStatus();
    auto* page = new AdminShellPage(std::move(s), r.args.value(QStringLiteral("startNew")).toBool());
    AdminTeamView* view = page->view();
    // A change of the signed-in member's rights redraws the menus.
    QObject::connect(session, &ClinicSession::revisionChanged, view, [view] { view->refresh(); });
    return page;
  });
}

}  // namespace qiv
