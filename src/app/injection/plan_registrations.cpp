// Treatment plans: the plan store (the chart's plan generation, the
// profile's plan figures and today's visit read and write through it) and the
// step that starts a plan visit's lines when its appointment is completed.

#include "app/injection/plan_services.h"
#include "app/injection/setup_injection.h"
#include "app/routing/page_registry.h"
#include "app/session/session_services.h"
#include "core/di/service_registry.h"
#include "core/settings/preferences.h"
#include "data/access/access.h"
#include "data/access/permissions.h"
#include "data/appointments/appointment_repository.h"
#include "data/appointments/treatment_plan_visits.h"
#include "data/local/app_database.h"
#include "data/plans/offline_treatment_plan_repository.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "data/settings/clinic_settings_repository.h"
#include "data/sync/sync_engine.h"
#include "data/team/own_provider_link.h"
#include "domain/charting/chart_rights.h"
#include "domain/charting/clinical_record_repository.h"
#include "domain/insurance/insurance_repositories.h"
#include "domain/patients/patient_repository.h"
#include "domain/stock/inventory_repository.h"
#include "domain/stock/material_stock_service.h"
#include "domain/team/clinic_member_repository.h"
#include "presentation/features/board/flow_board_page.h"
#include "presentation/features/chart/three_d/chart_3d_snapshot.h"
#include "presentation/features/treatment_plan/plan_detail_page.h"
#include "presentation/features/treatment_plan/procedure_picker.h"
#include "presentation/features/treatment_plan/treatment_plan_page.h"
#include "uikit/pdf/pdf_export.h"
#include "uikit/router/quick_actions.h"

namespace qiv {
namespace {

// Lets the board, the visit step and the plan screens work through a single lazily built plan
// store. This adapter and the board functions forward to it, planScreenDeps gathers what both plan
// pages need, and procedurePickerDeps does the same for the picker. registerPlans ties them
// together: its factories run on first use, while the session wakers and the page registry are
// fetched at once and must be registered before it.
class RepositoryPlanVisits : public TreatmentPlanVisits {
 public:
  explicit RepositoryPlanVisits(TreatmentPlanRepository& plans) : plans_(plans) {}
  QCoro::Task<> startVisit(QString planId, int visitNumber) override {
    co_await plans_.startVisit(std::move(planId), visitNumber);
  }

 private:
  TreatmentPlanRepository& plans_;
};

// The flow board notes the plan lines a completing step starts, and its undo
// sets them back, through the plan store itself.
QCoro::Task<QList<BoardPlanLine>> boardLinesOf(TreatmentPlanRepository* plans, QString planId) {
  QList<BoardPlanLine> out;
  // The lines keep the store's order and are reduced to id, visit number and status; a plan
  // without lines gives an empty list.
  for (const TreatmentPlanItem& line : co_await plans->getItemsForPlan(std::move(planId)))
    out.append({line.id, line.visitNumber, line.status});
  co_return out;
}

// The strings are taken by value so that the coroutine's frame owns them while the store's call is
// awaited; references could dangle once the caller has returned.
QCoro::Task<> setBoardLineStatus(TreatmentPlanRepository* plans, QString lineId, QString status) {
  co_await plans->updateItemStatus(std::move(lineId), std::move(status));
}

// Asks before fetching, so a service that is not registered comes back as null instead of being
// requested. planScreenDeps uses it for its optional fields.
template <typename T>
T* ifRegistered(ServiceRegistry& r) {
  return r.isRegistered<T>() ? &r.get<T>() : nullptr;
}

// Called anew for each page built, so the null pointers and the booking check reflect what is
// registered at that moment. The services fetched with a plain get must be registered by then. The
// callbacks read configuration, session and rights later, when they are called.
PlanScreenDeps planScreenDeps(ServiceRegistry& r) {
  PlanScreenDeps d;
  d.plans = &r.get<TreatmentPlanRepository>();
  d.materials = &r.get<TreatmentMaterialRepository>();
  d.stock = &r.get<MaterialStockService>();
  d.rights = &r.get<ChartWriteRights>();
  d.appointments = ifRegistered<AppointmentRepository>(r);
  d.catalog = [] { return ClinicConfig::instance().procedureCatalog; };
  ClinicSession* session = &r.get<ClinicSession>();
  ClinicMemberRepository* members = ifRegistered<ClinicMemberRepository>(r);
  d.ownProviderId = [session, members] { return ownProviderForWork(*session, members); };
  d.patients = ifRegistered<PatientRepository>(r);
  d.records = ifRegistered<ClinicalRecordRepository>(r);
  d.inventory = ifRegistered<InventoryRepository>(r);
  d.preferences = ifRegistered<Preferences>(r);
  d.coverages = ifRegistered<PatientCoverageRepository>(r);
  d.contracts = ifRegistered<PayerContractRepository>(r);
  d.claims = ifRegistered<ClaimRepository>(r);
  d.families = ifRegistered<FamilyRepository>(r);
  d.ledger = ifRegistered<LedgerRepository>(r);
  d.db = ifRegistered<AppDatabase>(r);
  // Keeps a reference to the registry and builds the picker's deps at each call, so they carry the
  // catalog and clinic in force at that time. The registry must outlive this function.
  d.picker = [&r] { return procedurePickerDeps(r); };
  d.exporter = std::make_shared<PdfExport>(registeredHandover(r));
  Access* access = &r.get<Access>();
  d.canSee = [access](QStringView surface) { return access->canSeeAnyScope(surface); };
  d.isAdmin = [session] { return session->isAdmin(); };
  // The 3D chart's picture without tooth numbers.
  d.chartPicture = [](const std::vector<ClinicalRecord>& findings) -> std::optional<QByteArray> {
    Chart3DSnapshotOptions options;
    options.numbers = false;
    return Chart3DSnapshot::png(findings, ClinicConfig::instance().toothNumbering, options);
  };
  // Tested once, while the deps are built: without a booking form bookVisit stays unset, and a
  // form that appears later is picked up by the next page.
  if (QuickActions::hasBookingForm())
    d.bookVisit = [](QWidget* context, PlanVisitBooking b) -> QCoro::Task<> {
      BookingPrefill prefill;
      prefill.patientId = b.patientId;
      prefill.notes = b.note;
      prefill.durationMinutes = b.minutes;
      prefill.planId = b.planId;
      prefill.visitNumber = b.visitNumber;
      co_await QuickActions::book(context, std::move(prefill));
    };
  return d;
}

}  // namespace

// Mixes values fixed now with callbacks read later. The catalog and the clinic id are taken once,
// so a catalog changed afterwards is seen by the next call of this function. The price right,
// focus categories and tooth labels are asked for at each use. Optional services that are not
// registered leave their field at its default.
ProcedurePickerDeps procedurePickerDeps(ServiceRegistry& r) {
  ProcedurePickerDeps d;
  d.catalog = ClinicConfig::instance().procedureCatalog;
  if (r.isRegistered<Preferences>()) d.preferences = &r.get<Preferences>();
  if (r.isRegistered<ClinicSettingsRepository>()) d.settings = &r.get<ClinicSettingsRepository>();
  d.clinicId = r.get<ClinicSession>().clinicId;
  Permissions* permissions = &r.get<Permissions>();
  d.canSavePrices = [permissions] { return permissions->can(Capability::clinicSettingsWrite); };
  // Hands the saved settings to the shared configuration that the callbacks in planScreenDeps also
  // read, so the picker and the plan pages work from one source.
  d.applySettings = [](const ClinicSettings& saved) { ClinicConfig::instance().apply(saved); };
  if (r.isRegistered<TreatmentMaterialRepository>()) d.materials = &r.get<TreatmentMaterialRepository>();
  if (r.isRegistered<InventoryRepository>()) d.inventory = &r.get<InventoryRepository>();
  d.focusCategories = [] { return QStringList(ClinicConfig::instance().onboarding.focusCategories); };
  d.toothLabel = [](int fdi, bool fa) { return ClinicConfig::instance().tooth(fdi, fa); };
  return d;
}

void registerPlans(ServiceRegistry& registry) {
  registry.registerLazySingleton<TreatmentPlanRepository>([&registry] {
    SyncEngine& engine = registry.get<SyncEngine>();
    auto plans = std::make_unique<OfflineTreatmentPlanRepository>(
        registry.get<AppDatabase>(), engine, registry.get<ClinicSession>(), registry.get<Permissions>(),
        [] { return ClinicConfig::instance().procedureCatalog; });
    // Called on the concrete type before the store is returned as its interface, so settling is
    // tied to the engine's sync status before anyone else can use the store.
    plans->settleAfterEachSync(engine.status());
    return plans;
  });
  registry.registerLazySingleton<TreatmentPlanVisits>(
      [&registry] { return std::make_unique<RepositoryPlanVisits>(registry.get<TreatmentPlanRepository>()); });
  registry.registerLazySingleton<BoardPlanLines>([&registry] {
    TreatmentPlanRepository* plans = &registry.get<TreatmentPlanRepository>();
    BoardPlanLines lines;
    // The closures hold the plan store's pointer and nothing of the local object, so moving lines
    // into the singleton below leaves them valid.
    lines.itemsForPlan = [plans](QString planId) { return boardLinesOf(plans, std::move(planId)); };
    lines.updateItemStatus = [plans](QString lineId, QString status) {
      return setBoardLineStatus(plans, std::move(lineId), std::move(status));
    };
    return std::make_unique<BoardPlanLines>(std::move(lines));
  });
  // Built when a session starts, so pulled plans and lines have their handlers.
  registry.get<SessionWakers>().add<TreatmentPlanRepository>();

  PageRegistry& pages = registry.get<PageRegistry>();
  // A request without a patientId argument yields an empty string here, not a failure, and the
  // page is still built.
  pages.add(QStringLiteral("TreatmentPlanPage"), [&registry](const PageRequest& r) -> QWidget* {
    return new TreatmentPlanPage(r.args.value(QStringLiteral("patientId")).toString(), planScreenDeps(registry));
  });
  pages.add(QStringLiteral("PlanDetailPage"), [&registry](const PageRequest& r) -> QWidget* {
    return new PlanDetailPage(r.args.value(QStringLiteral("patientId")).toString(),
                              r.args.value(QStringLiteral("planId")).toString(), planScreenDeps(registry));
  });
}

}  // namespace qiv
