// The signed-in member's rights, the screens they open, and the seams of the
// UI kit that ask for them.

#include "app/injection/setup_injection.h"
#include "app/routing/access_rights.h"
#include "app/routing/page_registry.h"
#include "app/routing/route_table.h"
#include "core/di/service_registry.h"
#include "data/access/access.h"
#include "data/access/permissions.h"
#include "data/session/clinic_session.h"
#include "presentation/shared/records/record_delete.h"
#include "uikit/feedback/book_gate.h"

#include <QPointer>

namespace qiv {

namespace {

// The booking and delete seams ask the access layer once it exists; a gone
// access layer (a test's registry torn down) opens nothing.
void installSeams(Access& access) {
  BookGate::setAccessCheck(
      [a = QPointer<Access>(&access)](const QString& surfaceId) { return a && a->canSee(surfaceId); });
  RecordDelete::setPermissionCheck([a = QPointer<Access>(&access)](const QString& capability, bool ignoreScope) {
    const auto c = capabilityFromName(capability);
    return a && c && a->permissions().can(*c, {.ignoreScope = ignoreScope});
  });
}

}  // namespace

void registerAccess(ServiceRegistry& registry) {
  registry.registerLazySingleton<Permissions>(
      [&registry] { return std::make_unique<Permissions>(registry.get<ClinicSession>()); });
  registry.registerLazySingleton<Access>([&registry] {
    auto access = std::make_unique<Access>(registry.get<Permissions>());
    // A screen is offered once its feature registered its page; the pages
    // are read at each call, for features register theirs after this.
    if (registry.isRegistered<PageRegistry>()) {
      const PageRegistry* pages = &registry.get<PageRegistry>();
      access->setPageBuilt([pages](const QString& location) { return locationBuilt(*pages, location); });
    }
    installSeams(*access);
    return access;
  });
  registry.registerLazySingleton<AccessRights>(
      [&registry] { return std::make_unique<SurfaceAccessRights>(registry.get<Access>()); });
}

}  // namespace qiv
