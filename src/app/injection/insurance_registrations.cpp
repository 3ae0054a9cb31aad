// Insurance: claims, electronic filings, patient coverages, payer contracts
// and the filing service.

#include "app/injection/setup_injection.h"
#include "app/routing/page_registry.h"
#include "app/session/session_services.h"
#include "backend/backend_client.h"
#include "core/di/service_registry.h"
#include "core/errors/backend_errors.h"
#include "data/access/access.h"
#include "data/access/permissions.h"
#include "data/analytics/insurance_receivables_reads.h"
#include "data/insurance/offline_claim_repository.h"
#include "data/insurance/offline_claim_submission_repository.h"
#include "data/insurance/offline_patient_coverage_repository.h"
#include "data/insurance/offline_payer_contract_repository.h"
#include "data/ledger/offline_ledger_repository.h"
#include "data/local/app_database.h"
#include "data/reminders/reminder_automation.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"
#include "domain/charting/plan_ports.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/claim/claim_builder_page.h"
#include "presentation/features/claim/claim_page.h"
#include "presentation/features/claim/claim_pdf.h"
#include "presentation/features/insurance/insurance_contracts_page.h"
#include "presentation/features/insurance/insurance_receivables_page.h"
#include "presentation/features/insurance/patient_insurance_page.h"
#include "presentation/shared/records/record_delete.h"
#include "uikit/pdf/pdf_export.h"

namespace qiv {
namespace {

// The household screens' view of the claims.
class ClaimsOfHousehold final : public PatientClaimSource {
 public:
  // Keeps only a reference, so the claim repository must outlive this view.
  explicit ClaimsOfHousehold(ClaimRepository& claims) : claims_(claims) {}
  // Passes the claim repository's own watch through, so the household screens see the same changes
  // as the claim screens, without a second query of their own.
  std::unique_ptr<ValueWatch<QList<InsuranceClaim>>> watchClaimsForPatient(QString patientId) override {
    return claims_.watchClaimsForPatient(patientId);
  }

 private:
  ClaimRepository& claims_;
};

}  // namespace

// The page registry and the session wakers are fetched during this call and must be registered
// before it. The stores and the other services are looked up inside the factories, so their
// registrations may follow later.
void registerInsurance(ServiceRegistry& registry) {
  registry.registerLazySingleton<ClaimRepository>([&registry] {
    // The cast to the offline ledger is not checked at run time. Whatever is registered as
    // LedgerRepository must really be an OfflineLedgerRepository; another implementation would
    // compile and then give undefined behaviour.
    return std::make_unique<OfflineClaimRepository>(
        registry.get<AppDatabase>(), registry.get<SyncEngine>(), registry.get<ClinicSession>(),
        registry.get<Permissions>(), &static_cast<OfflineLedgerRepository&>(registry.get<LedgerRepository>()));
  });
  // Registered as a type of its own, so the household screens depend on a single read and not on
  // the whole claim repository.
  registry.registerLazySingleton<PatientClaimSource>(
      [&registry] { return std::make_unique<ClaimsOfHousehold>(registry.get<ClaimRepository>()); });
  registry.registerLazySingleton<ClaimSubmissionRepository>([&registry] {
    // Besides the shared stores it receives two ways to reach the server: the first sends with
    // push, the second runs syncNow. Both look up the engine when called and complete when the
    // engine's own task does.
    return std::make_unique<OfflineClaimSubmissionRepository>(
        registry.get<AppDatabase>(), registry.get<SyncEngine>(), registry.get<ClinicSession>(),
        registry.get<Permissions>(), [&registry]() -> QCoro::Task<> { co_await registry.get<SyncEngine>().push(); },
        [&registry]() -> QCoro::Task<> { co_await registry.get<SyncEngine>().syncNow(); });
  });
  registry.registerLazySingleton<TaminClaimService>([&registry] {
    // The backend client is looked up for each request, not here. The service can therefore be
    // built, and the claim page opened, on a device where no client is registered; a client is
    // needed once a request is made.
    return std::make_unique<TaminClaimService>([&registry](Json body) -> QCoro::Task<TaminClaimService::Answer> {
      // The body is moved on because it belongs to this call and is not used again.
      co_return co_await TaminClaimService::callThrough(registry.get<BackendClient>(), std::move(body));
    });
  });
  registry.registerLazySingleton<PatientCoverageRepository>([&registry] {
    return std::make_unique<OfflinePatientCoverageRepository>(registry.get<AppDatabase>(), registry.get<SyncEngine>(),
                                                              registry.get<ClinicSession>(),
                                                              registry.get<Permissions>());
  });
  registry.registerLazySingleton<PatientCoverageSource>([&registry] {
    // The same store, seen by the household screens.
    struct View final : PatientCoverageSource {
      // Holds a reference to the registered repository and no rows of its own, so both views read
      // the same coverages.
      explicit View(PatientCoverageRepository& c) : coverages(c) {}
      QCoro::Task<QList<PatientCoverage>> getForPatient(QString patientId) override {
        co_return co_await coverages.getForPatient(patientId);
      }
      PatientCoverageRepository& coverages;
    };
    return std::make_unique<View>(registry.get<PatientCoverageRepository>());
  });
  // Takes the same four collaborators as the coverage store: database, sync engine, session and
  // permissions.
  registry.registerLazySingleton<PayerContractRepository>([&registry] {
    return std::make_unique<OfflinePayerContractRepository>(registry.get<AppDatabase>(), registry.get<SyncEngine>(),
                                                            registry.get<ClinicSession>(), registry.get<Permissions>());
  });
  // "/patients/:id/claims"; the claim builder is pushed over it and hands its claim back.
  registry.get<PageRegistry>().add(QStringLiteral("ClaimPage"), [&registry](const PageRequest& r) -> QWidget* {
    // A named copy, because the cubit below needs it; a missing argument becomes an empty string.
    const QString patientId = r.args.value(QStringLiteral("patientId")).toString();
    ClaimPageDeps deps;
    deps.patients = &registry.get<PatientRepository>();
    // A bundle of plain pointers, captured by value in the callbacks below. The copies stay usable
    // after this factory returns, as long as the repositories themselves live.
    ClaimBuilderReads reads;
    reads.plans = &registry.get<TreatmentPlanRepository>();
    reads.ledger = &registry.get<LedgerRepository>();
    reads.coverages = &registry.get<PatientCoverageRepository>();
    reads.contracts = &registry.get<PayerContractRepository>();
    reads.claims = &registry.get<ClaimRepository>();
    reads.patients = &registry.get<PatientRepository>();
    reads.families = &registry.get<FamilyRepository>();
    // An empty claim means a new one, a filled one is edited. The returned value carries the
    // builder's result back to the claim page.
    deps.buildClaim = [reads](QWidget* context, QString patient, std::optional<InsuranceClaim> claim, ClaimSave save) {
      ClaimBuilderDeps builder;
      builder.save = std::move(save);
      // Captures its own copy of the reads, since the builder may load after the enclosing
      // callback has returned. The claim to edit arrives as an argument and not as a capture, so
      // the loader serves new and existing claims alike.
      builder.load = [reads](QString id, std::optional<InsuranceClaim> edited) {
        return loadClaimBuilder(reads, id, edited);
      };
      return pushClaimBuilder(context, patient, claim, builder);
    };
    // The claim's locked state is passed along with the right, so the shared delete rule decides
    // on both and the page needs no rule of its own.
    deps.mayDelete = [](bool locked) { return RecordDelete::allowed(QStringLiteral("patientRecordsWrite"), locked); };
    // Taken out as a pointer for the export callback and used again for the cubit, so the printed
    // claim and the page read one ledger.
    LedgerRepository* ledger = &registry.get<LedgerRepository>();
    std::shared_ptr<FileHandover> handover = registeredHandover(registry);
    // This lambda is a coroutine, and its captures live in the lambda object, not in the
    // coroutine. The page must keep exportPdf alive until the returned task has finished.
    deps.exportPdf = [ledger, handover](InsuranceClaim claim, Patient patient, bool fa) -> QCoro::Task<> {
      // A local of the coroutine, so it survives the wait below and is released when the export
      // ends. It shares ownership of the handover.
      PdfExport exporter(handover);
      // The clinic's document name is read at the moment of export, so a PDF made after a rename
      // carries the new name.
      co_await ClaimPdf::generate(exporter, claim, ClinicConfig::instance().documentClinicName(), fa, patient,
                                  [ledger](QString id) -> QCoro::Task<QList<LedgerEntry>> {
                                    // The ledger's entries are copied into the list type that the
                                    // PDF code asks for, in the same order.
                                    const auto entries = co_await ledger->getLedgerForPatient(id);
                                    co_return QList<LedgerEntry>(entries.begin(), entries.end());
                                  });
    };
    // Made before the page because the page's constructor takes it. The claim, submission and
    // filing services are resolved here, so opening the page builds those not yet built.
    auto* cubit =
        new ClaimCubit(*ledger, patientId, registry.get<ClaimRepository>(), registry.get<ClaimSubmissionRepository>(),
                       registry.get<TaminClaimService>(), registry.get<ClinicSession>());
    return new ClaimPage(cubit, std::move(deps));
  });
  // Needs the database alone, since it serves reads for the receivables page and takes no sync
  // engine or permissions.
  registry.registerLazySingleton<InsuranceReceivablesReads>(
      [&registry] { return std::make_unique<InsuranceReceivablesReads>(registry.get<AppDatabase>()); });
  // "/reporting/insurance".
  registry.get<PageRegistry>().add(QStringLiteral("InsuranceReceivablesPage"),
                                   [&registry](const PageRequest&) -> QWidget* {
                                     // Every member is set from a lookup without a check, so all
                                     // five services must be registered before this page is
                                     // opened.
                                     InsuranceReceivablesDeps deps;
                                     deps.claims = &registry.get<ClaimRepository>();
                                     deps.reads = &registry.get<InsuranceReceivablesReads>();
                                     deps.patients = &registry.get<PatientRepository>();
                                     deps.coverages = &registry.get<PatientCoverageRepository>();
                                     deps.db = &registry.get<AppDatabase>();
                                     return new InsuranceReceivablesPage(std::move(deps));
                                   });
  // "/admin/insurance".
  registry.get<PageRegistry>().add(QStringLiteral("InsuranceContractsPage"),
                                   [&registry](const PageRequest&) -> QWidget* {
                                     InsuranceContractsDeps deps;
                                     deps.contracts = &registry.get<PayerContractRepository>();
                                     deps.claims = &registry.get<ClaimRepository>();
                                     deps.patients = &registry.get<PatientRepository>();
                                     // A new exporter for each page, built on the registered
                                     // handover that the claim page also uses.
                                     deps.exporter = std::make_shared<PdfExport>(registeredHandover(registry));
                                     deps.db = &registry.get<AppDatabase>();
                                     return new InsuranceContractsPage(std::move(deps));
                                   });
  // "/patients/:id/insurance".
  registry.get<PageRegistry>().add(
      QStringLiteral("PatientInsurancePage"), [&registry](const PageRequest& r) -> QWidget* {
        PatientInsuranceDeps deps;
        deps.coverages = &registry.get<PatientCoverageRepository>();
        deps.contracts = &registry.get<PayerContractRepository>();
        deps.patients = &registry.get<PatientRepository>();
        deps.families = &registry.get<FamilyRepository>();
        // Reminders are optional: without the automation the pointer keeps its default, and the
        // page has to allow for that.
        if (registry.isRegistered<ReminderAutomation>()) deps.reminders = &registry.get<ReminderAutomation>();
        deps.db = &registry.get<AppDatabase>();
        // Asked at each call, so a changed start of the clinic's day applies without opening the
        // page again.
        deps.dayStartHour = [] { return ClinicConfig::instance().dayStartHour; };
        Access* access = &registry.get<Access>();
        // Asks whether the family surface may be seen in any scope, so a member with limited reach
        // is not refused here; narrower limits are not decided by this callback.
        deps.mayOpenFamily = [access] { return access->canSeeAnyScope(QStringLiteral("patients.family")); };
        return new PatientInsurancePage(r.args.value(QStringLiteral("patientId")).toString(), std::move(deps));
      });
  // Built when a session starts, so pulled rows of each table have their handler.
  auto& wakers = registry.get<SessionWakers>();
  // The types named here are the interfaces used for the lazy registrations above, so waking one
  // builds its offline store. A synced store added to this function needs its own line, or it
  // stays unbuilt until a screen asks for it.
  wakers.add<ClaimRepository>();
  wakers.add<ClaimSubmissionRepository>();
  wakers.add<PatientCoverageRepository>();
  wakers.add<PayerContractRepository>();
}

}  // namespace qiv
