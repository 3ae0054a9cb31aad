// The clinic's price list on "/admin/services": it writes the settings row
// through the settings repository, which checks the member's right.

#include "app/injection/setup_injection.h"
#include "app/routing/page_registry.h"
#include "core/di/service_registry.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "data/settings/clinic_settings_repository.h"
#include "presentation/features/settings/services_fees_page.h"

namespace qiv {

void registerServicesFeesPage(ServiceRegistry& registry) {
  registry.get<PageRegistry>().add(QStringLiteral("ServicesFeesPage"), [&registry](const PageRequest&) -> QWidget* {
    ServicesFeesPageServices s;
    s.repository = &registry.get<ClinicSettingsRepository>();
    s.session = &registry.get<ClinicSession>();
    s.config = &ClinicConfig::instance();
    return new ServicesFeesPage(s);
  });
}

}  // namespace qiv
