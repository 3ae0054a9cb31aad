// What the router and its guard read. The accounts and patient-mode
// features replace the two placeholders with their own registrations; each
// feature adds its pages to the page registry.

#include "app/injection/setup_injection.h"
#include "app/routing/access_rights.h"
#include "app/routing/page_registry.h"
#include "app/routing/patient_mode_state.h"
#include "core/di/service_registry.h"

namespace qiv {

void registerRouting(ServiceRegistry& registry) {
  registry.registerSingleton(std::make_unique<PageRegistry>());
  registry.registerLazySingleton<AccessRights>([] { return std::make_unique<NoAccessRights>(); });
  registry.registerLazySingleton<PatientModeState>([] { return std::make_unique<NoPatientMode>(); });
}

}  // namespace qiv
