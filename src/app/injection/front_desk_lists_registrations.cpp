// The front desk's lists: the waitlist of appointment requests on "/waitlist",
// the worklist of what needs doing now on "/triage" and the answers of the
// coming days on "/confirmations".

#include "app/injection/setup_injection.h"
#include "app/routing/page_registry.h"
#include "core/di/service_registry.h"
#include "core/utils/app_logger.h"
#include "data/access/permissions.h"
#include "data/analytics/operations_service.h"
#include "data/appointments/appointment_repository.h"
#include "data/appointments/offline_appointment_request_repository.h"
#include "data/local/app_database.h"
#include "domain/ledger/payment_ledger.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/confirmations/confirmations_page.h"
#include "presentation/features/navigation/patient_quick_actions.h"
#include "presentation/features/triage/triage_page.h"
#include "presentation/features/waitlist/waitlist_page.h"

namespace qiv {

namespace {

// The registration is checked before the lookup, so the confirmations and triage pages are still
// built when no operations service is registered, with a null operations pointer. The check runs
// at each page construction, not once at start-up.
OperationsService* operationsOf(ServiceRegistry& registry) {
  return registry.isRegistered<OperationsService>() ? &registry.get<OperationsService>() : nullptr;
}

}  // namespace

// Looks up nothing but the page registry, which must be registered first; the other services are
// fetched inside the factories when a page is requested. The factories hold the registry by
// reference, so it has to outlive them.
void registerFrontDeskLists(ServiceRegistry& registry) {
  PageRegistry& pages = registry.get<PageRegistry>();

  pages.add(QStringLiteral("WaitlistPage"), [&registry](const PageRequest& request) -> QWidget* {
    WaitlistPageDeps deps;
    deps.requests = &registry.get<AppointmentRequestRepository>();
    deps.db = &registry.get<AppDatabase>();
    Permissions* permissions = &registry.get<Permissions>();
    // The right is asked at each call instead of being stored as a bool, so a change of rights
    // shows without rebuilding the page. The captured pointer must stay valid as long as the page.
    deps.canSchedule = [permissions] { return permissions->can(Capability::schedulingWrite); };
    // Taken from the field set above, so that assignment has to come first; the page and its
    // editor then work on one repository.
    deps.editor.requests = deps.requests;
    deps.editor.patients = &registry.get<PatientRepository>();
    // Read by the app's own date parser: the slot of a cancelled visit's alert keeps its microseconds.
    return new WaitlistPage(std::move(deps), WaitlistPage::slotFrom(request.state.query(QStringLiteral("slot"))));
  });

  pages.add(QStringLiteral("ConfirmationsPage"), [&registry](const PageRequest&) -> QWidget* {
    ConfirmationsPageDeps deps;
    deps.operations = operationsOf(registry);
    deps.appointments = &registry.get<AppointmentRepository>();
    Permissions* permissions = &registry.get<Permissions>();
    deps.canSchedule = [permissions] { return permissions->can(Capability::schedulingWrite); };
    deps.db = &registry.get<AppDatabase>();
    return new ConfirmationsPage(std::move(deps));
  });

  pages.add(QStringLiteral("TriagePage"), [&registry](const PageRequest&) -> QWidget* {
    TriagePageDeps deps;
    deps.operations = operationsOf(registry);
    deps.db = &registry.get<AppDatabase>();
    deps.requests = &registry.get<AppointmentRequestRepository>();
    Permissions* permissions = &registry.get<Permissions>();
    deps.canSchedule = [permissions] { return permissions->can(Capability::schedulingWrite); };
    // Balances and the payment action only for a member who may write the ledger; not decided is no.
    deps.canTakePayments = [permissions] {
      // Deciding the right can throw. A standard exception is logged and answered with false, so
      // the money part stays hidden instead of the error reaching the page.
      try {
        return permissions->rights().can(PaymentLedger::kWriteRight, {.ignoreScope = true});
      } catch (const std::exception& e) {
        AppLogger::failure(QStringLiteral("Triage"), QStringLiteral("payment right not decided"), e);
        return false;
      }
    };
    // Held as a local pointer and captured by value, because both callbacks run long after this
    // factory has returned.
    PatientQuickActions* actions = &registry.get<PatientQuickActions>();
    deps.confirmAppointment = [actions](QWidget* c, QString id) { return actions->confirmAppointment(c, id); };
    deps.takePayment = [actions](QWidget* c, QString id) { return actions->takePayment(c, id); };
    // The receiver is the context object of the connection, so Qt drops the connection when the
    // receiver is destroyed and changed is not called for a page that is gone.
    deps.watchRights = [permissions](QObject* receiver, std::function<void()> changed) {
      QObject::connect(permissions, &Permissions::revisionChanged, receiver, [changed] { changed(); });
    };
    return new TriagePage(std::move(deps));
  });
}

}  // namespace qiv
