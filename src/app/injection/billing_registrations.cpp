// The patient's account screens: the ledger page and the payment requests page.

#include "app/injection/setup_injection.h"
#include "app/routing/page_registry.h"
#include "core/di/service_registry.h"
#include "data/access/access.h"
#include "data/access/permissions.h"
#include "data/appointments/appointment_repository.h"
#include "data/messaging/comms_sender.h"
#include "data/messaging/email_reminder_service.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"
#include "domain/charting/plan_ports.h"
#include "domain/insurance/insurance_repositories.h"
#include "domain/ledger/payment_ledger.h"
#include "domain/ledger/payment_request_repository.h"
#include "domain/messaging/communication_log_repository.h"
#include "domain/messaging/patient_comms.h"
#include "domain/patients/patient_repository.h"
#include "domain/team/provider_repository.h"
#include "presentation/features/billing/desk_request_settlement.h"
#include "presentation/features/billing/payment_requests_page.h"
#include "presentation/features/ledger/ledger_page.h"
#include "presentation/features/navigation/patient_quick_actions.h"
#include "uikit/pdf/pdf_export.h"

namespace qiv {

// Adds two page builders to PageRegistry and fetches nothing else yet: each builder looks up its
// services when a page is requested. Features may therefore register in any order, as long as they
// have done so before the page opens. Both builders hold the registry by reference, so it must
// outlive them. Services behind an isRegistered check are optional, and their fields keep their
// defaults when absent; the rest are fetched outright and have to be registered.
void registerBillingScreens(ServiceRegistry& registry) {
  registry.get<PageRegistry>().add(QStringLiteral("LedgerPage"), [&registry](const PageRequest& r) -> QWidget* {
    LedgerPageDeps deps;
    deps.ledger = &registry.get<LedgerRepository>();
    deps.patients = &registry.get<PatientRepository>();
    deps.requests = &registry.get<PaymentRequestRepository>();
    if (registry.isRegistered<DeskRequestSettlement>()) deps.settlement = &registry.get<DeskRequestSettlement>();
    if (registry.isRegistered<ProviderRepository>()) {
      ProviderRepository* providers = &registry.get<ProviderRepository>();
      // The two provider lists differ only in the flag: the page's own list passes false, while
      // the dialogs' activeProviders passes true. Keep them apart when editing.
      deps.providers = [providers] { return providers->getProviders(false); };
      deps.dialogSources.activeProviders = [providers] { return providers->getProviders(true); };
    }
    if (registry.isRegistered<AppointmentRepository>()) {
      AppointmentRepository* appointments = &registry.get<AppointmentRepository>();
      // The id is taken by value so it can be moved on into the repository call. The lambda holds
      // a plain pointer to the repository, which the page does not own.
      deps.dialogSources.appointments = [appointments](QString patientId) {
        return appointments->getAppointmentsForPatient(std::move(patientId));
      };
    }
    if (registry.isRegistered<ClaimRepository>()) {
      ClaimRepository* claims = &registry.get<ClaimRepository>();
      deps.claims = [claims](QString patientId) { return claims->getClaimsForPatient(std::move(patientId)); };
    }
    if (registry.isRegistered<PatientQuickActions>()) {
      PatientQuickActions* actions = &registry.get<PatientQuickActions>();
      deps.takePayment = [actions](QWidget* context, QString patientId) {
        return actions->takePayment(context, std::move(patientId));
      };
    }
    Access* access = &registry.get<Access>();
    // Asks Access on each call instead of storing an answer, so an open page gets the current
    // rights the next time it asks.
    deps.canSee = [access](QStringView surface) { return access->canSeeAnyScope(surface); };
    ClinicSession* session = &registry.get<ClinicSession>();
    deps.dialogSources.ownProvider = [session] { return session->providerId; };
    if (registry.isRegistered<PaymentLedger>()) {
      PaymentLedger* payments = &registry.get<PaymentLedger>();
      deps.dialogSources.paymentProvider = [payments](QString patientId) {
        return payments->paymentProvider(std::move(patientId));
      };
    }
    deps.isAdmin = [session] { return session->isAdmin(); };
    // Looks the engine up again on every call. The registration check comes first, so without a
    // SyncEngine the answer is false and get is not reached.
    deps.keepsChangesHere = [&registry] {
      return registry.isRegistered<SyncEngine>() && registry.get<SyncEngine>().snapshot().keepsChangesHere();
    };
    deps.exporter = std::make_shared<PdfExport>(registeredHandover(registry));
    // A request without a patientId yields an empty string here, not an error. The page is made
    // without a parent, so whoever called the builder takes it over.
    return new LedgerPage(r.args.value(QStringLiteral("patientId")).toString(), std::move(deps));
  });

  registry.get<PageRegistry>().add(
      QStringLiteral("PaymentRequestsPage"), [&registry](const PageRequest& r) -> QWidget* {
        PaymentRequestsPageDeps deps;
        // A reference into deps, not a copy: everything set through c travels with deps, so it
        // must be set before deps is moved into the page.
        PaymentRequestsDeps& c = deps.cubit;
        c.requests = &registry.get<PaymentRequestRepository>();
        c.ledger = &registry.get<LedgerRepository>();
        c.together = &registry.get<RequestLedgerWrites>();
        c.patients = &registry.get<PatientRepository>();
        c.email = &registry.get<EmailReminderService>();
        // Decided once, as the page is built. The next line depends on it: a registered
        // CommsSender is still left out when the active channel is not sms.
        deps.smsChannel = PatientComms::active() == PatientChannel::sms;
        if (deps.smsChannel && registry.isRegistered<CommsSender>()) c.sender = &registry.get<CommsSender>();
        if (registry.isRegistered<FamilyRepository>()) c.families = &registry.get<FamilyRepository>();
        if (registry.isRegistered<CommunicationLogRepository>()) c.log = &registry.get<CommunicationLogRepository>();
        if (registry.isRegistered<ClaimRepository>()) {
          ClaimRepository* claims = &registry.get<ClaimRepository>();
          c.claims = [claims](QString patientId) { return claims->getClaimsForPatient(std::move(patientId)); };
        }
        ClinicSession* session = &registry.get<ClinicSession>();
        c.isAdmin = [session] { return session->isAdmin(); };
        Permissions* permissions = &registry.get<Permissions>();
        // The right is checked at call time and with ignoreScope set, so the question is put
        // without regard to scope.
        c.mayContact = [permissions] { return permissions->can(Capability::contactPatients, {.ignoreScope = true}); };
        c.defaultLocale = [] { return ClinicConfig::instance().defaultLocale; };
        if (registry.isRegistered<PatientContactPrefsRepository>())
          c.contactPrefs = &registry.get<PatientContactPrefsRepository>();
        deps.exporter = std::make_shared<PdfExport>(registeredHandover(registry));
        return new PaymentRequestsPage(r.args.value(QStringLiteral("patientId")).toString(), std::move(deps));
      });
}

}  // namespace qiv
