// The devices page: every install of the clinic, and the owner's decisions on
// each, made by the server and brought back by sync.

#include "app/injection/setup_injection.h"
#include "app/routing/page_registry.h"
#include "core/di/service_registry.h"
#include "core/security/secure_storage.h"
#include "data/access/permissions.h"
#include "data/session/clinic_session.h"
#include "data/team/device_admin_datasource.h"
#include "data/team/device_id.h"
#include "domain/team/clinic_member_repository.h"
#include "domain/team/device_repository.h"
#include "presentation/features/devices/devices_page.h"
#include "presentation/features/navigation/shell_seams.h"

namespace qiv {

// Adds the builder of the devices page to the page registry, which must be registered before this
// runs. The page's services are looked up when a page is built, while the board, the right to
// manage and this device's id are handed over as functions that do their work at each call. The
// lambdas hold the registry by reference, so it must outlive the page.
void registerDevicesPage(ServiceRegistry& registry) {
  registry.get<PageRegistry>().add(QStringLiteral("DevicesPage"), [&registry](const PageRequest&) -> QWidget* {
    ClinicSession* session = &registry.get<ClinicSession>();
    SecureStorage* storage = &registry.get<SecureStorage>();
    DevicesPageServices s;
    s.makeBoard = [&registry] {
      return std::make_unique<DeviceBoard>(registry.get<DeviceRepository>(), &registry.get<ClinicMemberRepository>());
    };
    s.admin = &registry.get<DeviceAdminDatasource>();
    // Rights are worked out from the session at each call, so a role that changes while the page
    // is open counts at the next question.
    s.mayManage = [session] { return MemberRights::of(*session).can(Capability::deviceManage, {.ignoreScope = true}); };
    s.thisDevice = [storage] { return DeviceId::get(*storage); };
    if (registry.isRegistered<HelpGuides>()) s.help = &registry.get<HelpGuides>();
    return new DevicesPage(std::move(s));
  });
}

}  // namespace qiv
