// What the router and its guard read. The member's access rights come from
// the accounts layer (access_registrations.cpp); the patient-mode feature
// replaces its placeholder with its own registration; each feature adds its
// pages to the page registry.

#include "app/injection/setup_injection.h"
#include "app/routing/notification_tap_router.h"
#include "app/routing/page_registry.h"
#include "app/routing/patient_mode_state.h"
#include "core/di/service_registry.h"

namespace qiv {

void registerRouting(ServiceRegistry& registry) {
  registry.registerSingleton(std::make_unique<PageRegistry>());
  registry.registerLazySingleton<PatientModeState>([] { return std::make_unique<NoPatientMode>(); });
  // Where the notification layer leaves the route of a tapped notification.
  registry.registerLazySingleton<TapRouteSource>([] { return std::make_unique<PendingTapRoute>(); });
}

}  // namespace qiv
