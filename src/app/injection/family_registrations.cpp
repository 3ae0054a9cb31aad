// Households and status changes: the family page, and the store that writes a
// patient's status change with its visits, reminders and head of household in
// one unit. The ledger, claims, coverages and reminder notifications are read
// through their interfaces when their features have registered them.

#include "app/injection/family_registrations.h"

#include "app/injection/setup_injection.h"
#include "app/routing/page_registry.h"
#include "app/session/session_services.h"
#include "core/di/service_registry.h"
#include "data/access/access.h"
#include "data/access/permissions.h"
#include "data/appointments/offline_appointment_repository.h"
#include "data/local/app_database.h"
#include "data/patients/offline_patient_status_store.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"
#include "domain/patients/household_sources.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/family/family_page.h"
#include "presentation/features/patient_status/patient_status_menu.h"

namespace qiv {

namespace {

// Wires patient status changes and the family page from the registry's services. Registration only
// stores builders: the status store is built at its first lookup, and the page's services are
// looked up as each page opens. Since patientStatusDeps looks the store up, registerFamily has to
// run before it is called. Services looked up through optionalService come back null when their
// type isn't registered.
template <typename T>
T* optionalService(ServiceRegistry& registry) {
  return registry.isRegistered<T>() ? &registry.get<T>() : nullptr;
}

}  // namespace

// The pointers are borrowed from the registry and looked up once, here: a ledger registered later
// stays null in deps already handed out.
PatientStatusDeps patientStatusDeps(ServiceRegistry& registry) {
  PatientStatusDeps deps;
  deps.patients = &registry.get<PatientRepository>();
  deps.families = &registry.get<FamilyRepository>();
  deps.appointments = &registry.get<AppointmentRepository>();
  deps.store = &registry.get<PatientStatusStore>();
  deps.ledger = optionalService<PatientLedgerSource>(registry);
  deps.coverages = optionalService<PatientCoverageSource>(registry);
  deps.notifications = optionalService<ReminderNotifications>(registry);
  Permissions* permissions = &registry.get<Permissions>();
  // Asked at each call rather than stored as an answer, so a change of rights reaches deps that
  // are already in use.
  deps.mayWriteSchedule = [permissions] { return permissions->can(Capability::schedulingWrite); };
  Access* access = &registry.get<Access>();
  deps.mayPickHead = [access] { return access->canSeeAnyScope(u"patients.family"); };
  return deps;
}

void registerFamily(ServiceRegistry& registry) {
  registry.registerLazySingleton<PatientStatusStore>([&registry] {
    // The listeners are looked up when the store is built, so they may be registered after
    // registerFamily, but not after the store's first use: the single store keeps the null it was
    // given.
    return std::make_unique<OfflinePatientStatusStore>(registry.get<AppDatabase>(), registry.get<SyncEngine>(),
                                                       registry.get<ClinicSession>(), registry.get<Permissions>(),
                                                       optionalService<AppointmentChangeListeners>(registry));
  });

  registry.get<PageRegistry>().add(QStringLiteral("FamilyPage"), [&registry](const PageRequest& r) -> QWidget* {
    // Ledger and claims go to the bloc, coverages to the page's deps. A request without a
    // patientId gives an empty id here, not an error.
    auto* bloc =
        new FamilyPageBloc(r.args.value(QStringLiteral("patientId")).toString(), registry.get<PatientRepository>(),
                           registry.get<FamilyRepository>(), optionalService<PatientLedgerSource>(registry),
                           optionalService<PatientClaimSource>(registry));
    FamilyPageDeps deps;
    deps.patients = &registry.get<PatientRepository>();
    deps.families = &registry.get<FamilyRepository>();
    deps.coverages = optionalService<PatientCoverageSource>(registry);
    return new FamilyPage(bloc, std::move(deps));
  });
}

}  // namespace qiv
