// First run: the welcome page of a device that holds no clinic's data, and
// the page of a signed-in account whose clinic the device could not learn.

#include "app/injection/setup_injection.h"
#include "app/routing/page_registry.h"
#include "backend/backend_client.h"
#include "core/di/service_registry.h"
#include "core/settings/preferences.h"
#include "data/session/clinic_session.h"
#include "presentation/features/auth/auth_bloc.h"
#include "presentation/features/onboarding/clinic_unknown_page.h"
#include "presentation/features/onboarding/welcome_page.h"

namespace qiv {

void registerOnboarding(ServiceRegistry& registry) {
  const auto prefs = [&registry]() -> Preferences* {
    return registry.isRegistered<Preferences>() ? &registry.get<Preferences>() : nullptr;
  };
  PageRegistry& pages = registry.get<PageRegistry>();
  pages.add(QStringLiteral("WelcomePage"),
            [prefs](const PageRequest&) -> QWidget* { return new WelcomePage(prefs()); });
  pages.add(QStringLiteral("ClinicUnknownPage"), [&registry, prefs](const PageRequest&) -> QWidget* {
    AuthPageServices s;
    s.bloc = &registry.get<AuthBloc>();
    s.prefs = prefs();
    s.session = registry.isRegistered<ClinicSession>() ? &registry.get<ClinicSession>() : nullptr;
    const auto user = registry.get<BackendClient>().auth().currentUser();
    return new ClinicUnknownPage(s, user ? user->email : QString());
  });
}

}  // namespace qiv
