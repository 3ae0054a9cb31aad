// The providers page: the clinic's clinicians, kept by whoever manages the
// team (the store checks the right inside each write, the server again).

#include "app/injection/setup_injection.h"
#include "app/routing/page_registry.h"
#include "core/di/service_registry.h"
#include "data/appointments/appointment_repository.h"
#include "domain/team/clinic_member_repository.h"
#include "domain/team/provider_repository.h"
#include "presentation/features/providers/providers_page.h"

namespace qiv {

void registerProvidersPage(ServiceRegistry& registry) {
  registry.get<PageRegistry>().add(QStringLiteral("ProvidersPage"), [&registry](const PageRequest& r) -> QWidget* {
    ProvidersPageServices s;
    s.providers = &registry.get<ProviderRepository>();
    s.members = &registry.get<ClinicMemberRepository>();
    s.appointments = registry.isRegistered<AppointmentRepository>() ? &registry.get<AppointmentRepository>() : nullptr;
    return new ProvidersPage(std::move(s), r.args.value(QStringLiteral("startNew")).toBool());
  });
}

}  // namespace qiv
