// What the router and its guard read. The member's access rights come from
// the accounts layer (access_registrations.cpp); patient mode is held here
// because the guard reads it from the first location on; each feature adds
// its pages to the page registry.

#include "app/injection/setup_injection.h"
#include "app/routing/notification_tap_router.h"
#include "app/routing/page_registry.h"
#include "app/routing/patient_mode.h"
#include "core/di/service_registry.h"
#include "core/settings/preferences.h"

namespace qiv {

void registerRouting(ServiceRegistry& registry) {
  registry.registerSingleton(std::make_unique<PageRegistry>());
  // Remembered across a restart in the device's preferences.
  registry.registerLazySingleton<PatientMode>([&registry] {
    return std::make_unique<PatientMode>(registry.isRegistered<Preferences>() ? &registry.get<Preferences>() : nullptr);
  });
  registry.registerLazyAs<PatientModeState, PatientMode>();
  registry.registerLazyAs<KioskHost, PatientMode>();
  // Where the notification layer leaves the route of a tapped notification.
  registry.registerLazySingleton<TapRouteSource>([] { return std::make_unique<PendingTapRoute>(); });
}

}  // namespace qiv
