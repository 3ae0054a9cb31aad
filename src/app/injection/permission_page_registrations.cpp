// The two permission pages: what each role may do in the clinic, and one
// member's personal exceptions. Every change is the server's, the owner's
// alone; everyone else sees both read-only.

#include "app/injection/setup_injection.h"
#include "app/routing/page_registry.h"
#include "core/di/service_registry.h"
#include "data/session/clinic_session.h"
#include "domain/team/clinic_member_repository.h"
#include "domain/team/clinic_role_repository.h"
#include "domain/team/provider_repository.h"
#include "presentation/features/permissions/admin_roles_page.h"
#include "presentation/features/permissions/member_permissions_page.h"

namespace qiv {

// Adds builders for both pages and a factory for the roles page's cubit. Neither page is handed a
// copy of the session's rights: they get callbacks that read the session when called, and a change
// of the session's revision calls refresh on the page. The page registry must be registered before
// this call, while the other services are looked up when a page or cubit is made.
void registerPermissionPages(ServiceRegistry& registry) {
  registry.registerFactory<AdminRolesCubit>(
      [&registry] { return std::make_unique<AdminRolesCubit>(registry.get<ClinicRoleRepository>()); });

  PageRegistry& pages = registry.get<PageRegistry>();
  pages.add(QStringLiteral("AdminRolesPage"), [&registry](const PageRequest&) -> QWidget* {
    ClinicSession* session = &registry.get<ClinicSession>();
    AdminRolesPageServices s;
    s.makeCubit = [&registry] { return registry.create<AdminRolesCubit>(); };
    // Builds a new holder from the session's current fields at each call; a holder kept from
    // before a revision change still shows the old rights.
    s.caller = [session] {
      PermissionHolder holder;
      holder.role = session->role;
      holder.isOwner = session->isOwner;
      holder.isProvider = session->isProvider;
      holder.personal = session->capabilities;
      return holder;
    };
    auto* page = new AdminRolesPage(std::move(s));
    // A change of the signed-in member's rights redraws who may change what.
    QObject::connect(session, &ClinicSession::revisionChanged, page, [page] { page->refresh(); });
    return page;
  });
  pages.add(QStringLiteral("MemberPermissionsPage"), [&registry](const PageRequest& r) -> QWidget* {
    ClinicSession* session = &registry.get<ClinicSession>();
    const QString memberId = r.args.value(QStringLiteral("memberId")).toString();
    MemberPermissionsPageServices s;
    // Made directly, not through a registered factory, since this cubit needs the member id from
    // the request. The provider store may be missing and is then passed as null.
    s.makeCubit = [&registry, memberId] {
      ProviderRepository* providers =
          registry.isRegistered<ProviderRepository>() ? &registry.get<ProviderRepository>() : nullptr;
      return std::make_unique<MemberPermissionsCubit>(registry.get<ClinicMemberRepository>(),
                                                      registry.get<ClinicRoleRepository>(), memberId, providers);
    };
    s.viewerIsOwner = [session] { return session->isOwner; };
    auto* page = new MemberPermissionsPage(std::move(s));
    // The page is the context object, so Qt drops the connection when the page is destroyed and
    // the lambda cannot reach a dead page.
    QObject::connect(session, &ClinicSession::revisionChanged, page, [page] { page->refresh(); });
    return page;
  });
}

}  // namespace qiv
