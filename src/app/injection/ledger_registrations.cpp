// Patient accounts: ledger, payment requests, receipts.

#include "app/injection/alert_seams.h"
#include "app/injection/setup_injection.h"
#include "app/session/session_services.h"
#include "core/di/service_registry.h"
#include "data/access/permissions.h"
#include "data/alerts/alert_fact_readers.h"
#include "data/ledger/offline_ledger_repository.h"
#include "data/ledger/offline_payment_request_repository.h"
#include "data/ledger/offline_receipt_print_repository.h"
#include "data/ledger/request_ledger_writer.h"
#include "data/local/app_database.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"
#include "domain/charting/plan_ports.h"
#include "domain/insurance/insurance_repositories.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/billing/desk_request_settlement.h"
#include "presentation/features/ledger/ledger_receipt_printing.h"
#include "uikit/pdf/pdf_export.h"

namespace qiv {
namespace {

// The quick payment's and the household's views of the one ledger.
class PaymentSide final : public PaymentLedger {
 public:
  // Forwards each call to the ledger it was given and keeps no balance of its own, so a payment
  // added here shows in every other view of the same ledger.
  explicit PaymentSide(OfflineLedgerRepository& ledger) : ledger_(ledger) {}
  QCoro::Task<Money> patientBalance(QString patientId) override { return ledger_.patientBalance(patientId); }
  QCoro::Task<Money> awaitingInsurance(QString patientId) override { return ledger_.awaitingInsurance(patientId); }
  QCoro::Task<std::optional<QString>> paymentProvider(QString patientId) override {
    return ledger_.paymentProvider(patientId);
  }
  QCoro::Task<> addLedgerEntry(LedgerEntry entry) override { return ledger_.addLedgerEntry(std::move(entry)); }

 private:
  // Not owned. The registry holds the ledger, which must outlive this view.
  OfflineLedgerRepository& ledger_;
};

// The household's narrower view: it can watch and total a patient's entries but has no way to add
// one. Like PaymentSide it only forwards, so both report from the same data.
class HouseholdSide final : public PatientLedgerSource {
 public:
  explicit HouseholdSide(OfflineLedgerRepository& ledger) : ledger_(ledger) {}
  std::unique_ptr<ValueWatch<QList<LedgerEntry>>> watchLedgerForPatient(QString patientId) override {
    return ledger_.watchLedgerForPatient(patientId);
  }
  QCoro::Task<Money> getPatientBalance(QString patientId) override { return ledger_.getPatientBalance(patientId); }

 private:
  OfflineLedgerRepository& ledger_;
};

// The cast is unchecked. It holds because registerLedger builds the LedgerRepository as an
// OfflineLedgerRepository; registering another implementation under that type would make the cast
// undefined behaviour.
OfflineLedgerRepository& theLedger(ServiceRegistry& registry) {
  return static_cast<OfflineLedgerRepository&>(registry.get<LedgerRepository>());
}

}  // namespace

// The alert seams and the SessionWakers are looked up at once, so both must be available before
// this runs. The repositories and services are only described here by factories, which look up
// their own dependencies when they run.
void registerLedger(ServiceRegistry& registry) {
  // The alert about balances past the clinic's overdue age reads the ledger's residues.
  AlertFactSeam<std::function<QCoro::Task<std::vector<OverdueBalanceInput>>(DateTime, int)>>& overdue =
      alertFactSeams(registry).overdueBalances;
  // The database is looked up on each read, not at registration, so setting the seam does not open
  // the store.
  overdue.read = [&registry](DateTime now, int days) {
    // Runs on the background lane. The time and the day count are copied into the query because it
    // may run after this call has returned.
    return registry.get<AppDatabase>().run(
        DbLane::background, [now, days](Connection& c) { return AlertFactReaders::overdueBalances(c, now, days); });
  };
  // Comes from the same reader class as the query above; the two must change together, or the seam
  // would name tables the query does not read.
  overdue.tables = AlertFactReaders::overdueBalanceTables();

  registry.registerLazySingleton<ReceiptPrintRepository>([&registry] {
    return std::make_unique<OfflineReceiptPrintRepository>(registry.get<AppDatabase>(), registry.get<SyncEngine>(),
                                                           registry.get<ClinicSession>());
  });
  // What insurers are expected to pay comes from the patient's claims.
  registry.registerLazySingleton<LedgerRepository>([&registry] {
    // The claims are reached through a function, so the ClaimRepository is looked up only when a
    // patient's claims are asked for and may be registered after the ledger. The patient id is
    // taken by value and so stays valid across the await.
    return std::make_unique<OfflineLedgerRepository>(
        registry.get<AppDatabase>(), registry.get<SyncEngine>(), registry.get<ClinicSession>(),
        registry.get<Permissions>(), [&registry](QString patientId) -> QCoro::Task<QList<InsuranceClaim>> {
          co_return co_await registry.get<ClaimRepository>().getClaimsForPatient(patientId);
        });
  });
  // This view and the household's both go through theLedger, so whichever is asked for first, they
  // share one repository.
  registry.registerLazySingleton<PaymentLedger>(
      [&registry] { return std::make_unique<PaymentSide>(theLedger(registry)); });
  registry.registerLazySingleton<PatientLedgerSource>(
      [&registry] { return std::make_unique<HouseholdSide>(theLedger(registry)); });
  registry.registerLazySingleton<PaymentRequestRepository>([&registry] {
    return std::make_unique<OfflinePaymentRequestRepository>(registry.get<AppDatabase>(), registry.get<SyncEngine>(),
                                                             registry.get<ClinicSession>(),
                                                             registry.get<Permissions>());
  });
  // A request's write and its payment's in one unit.
  registry.registerLazySingleton<RequestLedgerWrites>([&registry] {
    // The writer takes the concrete repositories, not their interfaces. The payment request cast
    // rests on the registration just above, as theLedger rests on the ledger's.
    return std::make_unique<RequestLedgerWriter>(
        theLedger(registry), static_cast<OfflinePaymentRequestRepository&>(registry.get<PaymentRequestRepository>()),
        registry.get<SyncEngine>());
  });
  // A desk payment of what a pending request asks, recorded as that request's.
  registry.registerLazySingleton<DeskRequestSettlement>([&registry] {
    return std::make_unique<DeskRequestSettlement>(
        DeskRequestSettlement::Services{.requests = &registry.get<PaymentRequestRepository>(),
                                        .ledger = &registry.get<LedgerRepository>(),
                                        .together = &registry.get<RequestLedgerWrites>(),
                                        .ask = {}});
  });
  // The quick payment's receipts.
  registry.registerLazySingleton<PaymentReceiptPrinting>([&registry] {
    // The clinic name is passed as a function because this object is kept: a name read here would
    // stay the old one on receipts printed after the clinic changes it.
    return std::make_unique<LedgerReceiptPrinting>(
        LedgerReceiptPrinting::Sources{.ledger = &registry.get<LedgerRepository>(),
                                       .patients = &registry.get<PatientRepository>(),
                                       .clinicName = [] { return ClinicConfig::instance().documentClinicName(); },
                                       .exporter = std::make_shared<PdfExport>(registeredHandover(registry))});
  });
  // These three stores are lazy, so without a waker they would not exist until a screen asked for
  // them. The two views, the writer and the settlement are left out: they are built over these
  // stores on first use.
  auto& wakers = registry.get<SessionWakers>();
  wakers.add<ReceiptPrintRepository>();
  wakers.add<LedgerRepository>();
  wakers.add<PaymentRequestRepository>();
}

}  // namespace qiv
