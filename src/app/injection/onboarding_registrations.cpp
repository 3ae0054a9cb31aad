// First run: the welcome page of a device that holds no clinic's data.

#include "app/injection/setup_injection.h"
#include "app/routing/page_registry.h"
#include "core/di/service_registry.h"
#include "core/settings/preferences.h"
#include "presentation/features/onboarding/welcome_page.h"

namespace qiv {

void registerOnboarding(ServiceRegistry& registry) {
  registry.get<PageRegistry>().add(QStringLiteral("WelcomePage"), [&registry](const PageRequest&) -> QWidget* {
    return new WelcomePage(registry.isRegistered<Preferences>() ? &registry.get<Preferences>() : nullptr);
  });
}

}  // namespace qiv
