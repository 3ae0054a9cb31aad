// Follow-ups that make themselves: the one writer of the follow_ups table,
// the cadence the app ships, and the engine that keeps the clinic's
// automatic follow-ups up to date while a member who may contact patients is
// signed in (the session services start and stop it).
//
// The worklist page ("/follow-ups") and the due rules of the home's and the
// today board's "Follow-ups due", whose tiles lead to it.

#include "app/injection/setup_injection.h"
#include "app/routing/page_registry.h"
#include "app/routing/patient_mode_state.h"
#include "app/session/session_services.h"
#include "core/di/service_registry.h"
#include "core/utils/detached_task.h"
#include "core/utils/value_watch.h"
#include "data/access/access.h"
#include "data/access/doctor_scope.h"
#include "data/access/permissions.h"
#include "data/appointments/appointment_repository.h"
#include "data/follow_ups/follow_up_cadence_loader.h"
#include "data/follow_ups/follow_up_engine.h"
#include "data/follow_ups/follow_up_list_source.h"
#include "data/follow_ups/follow_up_pass.h"
#include "data/follow_ups/offline_follow_up_repository.h"
#include "data/local/app_database.h"
#include "data/plans/plan_lines_completed_on.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"
#include "data/sync/sync_timers.h"
#include "data/wrapup/wrapup_catalog_loader.h"
#include "data/wrapup/wrapup_facts_reader.h"
#include "domain/charting/plan_ports.h"
#include "domain/entities/visit_record.h"
#include "domain/follow_ups/follow_up_list_rules.h"
#include "domain/interview/interview_repository.h"
#include "domain/messaging/communication_log_repository.h"
#include "domain/patients/patient_repository.h"
#include "domain/team/provider_repository.h"
#include "domain/wrapup/visit_wrapup_repository.h"
#include "presentation/features/board/front_desk_seams.h"
#include "presentation/features/follow_ups/end_of_visit_sheet.h"
#include "presentation/features/follow_ups/follow_up_actions.h"
#include "presentation/features/follow_ups/patient/follow_ups_banner.h"
#include "presentation/features/follow_ups/patient/patient_follow_ups_page.h"
#include "presentation/features/follow_ups/worklist/follow_ups_page.h"
#include "presentation/features/navigation/patient_quick_actions.h"
#include "presentation/features/navigation/shell_seams.h"
#include "presentation/features/visit_wrapup/wrapup_launcher.h"
#include "uikit/feedback/book_gate.h"
#include "uikit/pdf/pdf_export.h"
#include "uikit/router/quick_actions.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"

#include <QApplication>
#include <QLocale>

namespace qiv {

namespace {

// The command palette's "Add a follow-up" for a patient.
class ActionsFollowUpStarter final : public FollowUpStarter {
 public:
  // Keeps a reference and owns nothing. The actions object it gets is the registry's singleton, so
  // the palette and the screens act through the same one.
  explicit ActionsFollowUpStarter(FollowUpActions& actions) : actions_(actions) {}
  QCoro::Task<> add(QWidget* context, QString patientId) override {
    // The id is moved on and no provider is named, unlike the end-of-visit sheet, which passes one
    // along to the same method.
    co_await actions_.add(context, std::move(patientId));
  }

 private:
  FollowUpActions& actions_;
};

// The signed wrap-ups behind the post-op cards' care panels. No automatic
// follow-up message goes out in this build (the patient messages page says
// so), so the cards are given no message plan and name no next message.
VisitWrapupRepository* wrapupsOf(ServiceRegistry& registry) {
  // Null means that no wrap-up repository is registered. The test runs at each call, but
  // singletons such as the actions and the end-of-visit sheet keep the answer they got when they
  // were built, while a page asks again each time it is made.
  return registry.isRegistered<VisitWrapupRepository>() ? &registry.get<VisitWrapupRepository>() : nullptr;
}

}  // namespace

// Mostly stores factories, so the services inside them may be registered later. The session wakers
// and the page registry are the exception: both are fetched while this runs and must already
// resolve. The factories and callbacks hold the registry by reference, so it has to outlive every
// page and service made here.
void registerFollowUps(ServiceRegistry& registry) {
  registry.registerLazySingleton<OfflineFollowUpRepository>([&registry] {
    // Permissions go in by address while the other three go in by reference, but all four are
    // fetched unconditionally, so they must be registered before the first session wakes this
    // store.
    return std::make_unique<OfflineFollowUpRepository>(registry.get<AppDatabase>(), registry.get<SyncEngine>(),
                                                       registry.get<ClinicSession>(), &registry.get<Permissions>());
  });
  // Code that asks for the interface is led to the offline repository registered above, so the
  // engine's pass and the staff actions write through one store.
  registry.registerLazyAs<FollowUpRepository, OfflineFollowUpRepository>();
  // Built when a session starts, so pulled follow-ups have their handler.
  registry.get<SessionWakers>().add<OfflineFollowUpRepository>();

  // The read side: the worklist, the patient's page and the banner all watch through this one
  // source, while writes go through the repository above.
  registry.registerLazySingleton<FollowUpListSource>([&registry] {
    return std::make_unique<FollowUpListSource>(registry.get<AppDatabase>(), registry.get<ClinicSession>());
  });
  registry.registerLazySingleton<FollowUpCadenceLoader>([] { return std::make_unique<FollowUpCadenceLoader>(); });
  // Registered under the engine's own name, so every lookup has to pass that name too. The pages,
  // the banner and the end-of-visit sheet fetch the same timers, so what they call "now" agrees
  // with the clock the automatic pass runs on.
  registry.registerLazySingleton<SyncTimers>([] { return std::make_unique<QtSyncTimers>(); }, FollowUpEngine::kTimers);

  registry.registerLazySingleton<FollowUpEngine>([&registry] {
    // The callbacks hold this pointer and read the session's fields when they are called, so a
    // change of clinic or role is seen without building the engine again.
    ClinicSession* session = &registry.get<ClinicSession>();
    SyncTimers* timers = &registry.get<SyncTimers>(FollowUpEngine::kTimers);
    FollowUpEngine::Deps deps;
    deps.timers = timers;
    deps.db = &registry.get<AppDatabase>();
    // Read afresh on each call. A copied id would tie the engine to the clinic that was open when
    // it was built.
    deps.clinicId = [session] { return session->clinicId; };
    deps.mayWrite = [session, &registry] {
      // The lab role is refused before any capability is looked at, so granting a lab member both
      // capabilities still gives false. Missing permissions also count as a refusal, not as leave
      // to write.
      if (session->role == UserRole::lab || !registry.isRegistered<Permissions>()) return false;
      const Permissions& permissions = registry.get<Permissions>();
      // Both capabilities are needed: a member who can open the clinic but may not contact
      // patients gets false, and so does the reverse.
      return permissions.can(Capability::clinicAccess) && permissions.can(Capability::contactPatients);
    };
    // One pass over the clinic's follow-ups. The clinic id and the time are taken when the pass
    // starts, so a pass works with one clinic and one moment even if the session changes while it
    // runs.
    deps.pass = [&registry, session, timers]() -> QCoro::Task<> {
      co_await runFollowUpPass(registry.get<AppDatabase>(), registry.get<FollowUpRepository>(), session->clinicId,
                               timers->now());
    };
    deps.firstCycle = [&registry]() -> std::optional<QCoro::Task<>> {
      // Without a sync engine there is no first cycle to await, and an empty optional tells the
      // engine so. With one, the task of its first cycle is handed over.
      if (!registry.isRegistered<SyncEngine>()) return std::nullopt;
      return registry.get<SyncEngine>().firstCycle();
    };
    // True only while a sync is running and has met no error. A sync in the syncing phase that
    // already carries an error gives false, so a failing connection does not count as data still
    // on its way.
    deps.stillPulling = [&registry] {
      if (!registry.isRegistered<SyncEngine>()) return false;
      const SyncSnapshot& s = registry.get<SyncEngine>().snapshot();
      return s.phase == SyncPhase::syncing && s.errorKind == SyncErrorKind::none;
    };
    return std::make_unique<FollowUpEngine>(std::move(deps));
  });

  // What staff do with follow-ups, from every screen that shows them.
  registry.registerLazySingleton<FollowUpActions>([&registry] {
    // The session pointer serves the user id callback, which reads the id at each action, so this
    // singleton follows a change of the signed-in member.
    ClinicSession* session = &registry.get<ClinicSession>();
    FollowUpActionDeps deps;
    // Taken by its concrete type, where the engine's pass asks for the interface.
    deps.followUps = &registry.get<OfflineFollowUpRepository>();
    deps.log = &registry.get<CommunicationLogRepository>();
    deps.userId = [session] { return session->userId; };
    // Asked at every call, since rights can change while the actions object lives on. No
    // permissions registered means no contact.
    deps.mayContact = [&registry] {
      return registry.isRegistered<Permissions>() && registry.get<Permissions>().can(Capability::contactPatients);
    };
    // The repository is looked up inside the callback, so building the actions does not build the
    // patient repository.
    deps.patients = [&registry]() -> QCoro::Task<QList<Patient>> {
      co_return co_await registry.get<PatientRepository>().getAllPatients();
    };
    deps.patientName = [&registry](QString patientId) -> QCoro::Task<QString> {
      const std::optional<Patient> p = co_await registry.get<PatientRepository>().getPatientById(patientId);
      // A patient who is not found gives an empty name instead of an error, so callers must be
      // ready for an empty string.
      co_return p ? p->fullName().trimmed() : QString();
    };
    // A manual follow-up's result is a between-visits wrap-up, for a member
    // who may write the chart for its provider and open wrap-ups.
    deps.mayRecordResult = [&registry](const FollowUp& f) {
      // Both services are needed for the two tests below. If either is missing the answer is no,
      // and the result cannot be recorded as a wrap-up.
      if (!registry.isRegistered<Permissions>() || !registry.isRegistered<Access>()) return false;
      CanOptions options;
      // Ties the chart right to the follow-up's own provider. A member allowed to write only for
      // provider A is therefore judged against B when the follow-up belongs to B.
      options.providerId = f.providerId;
      return registry.get<Permissions>().can(Capability::clinicalChartWrite, options) &&
             registry.get<Access>().canSeeAnyScope(u"patients.wrapup");
    };
    deps.clinicallyOutOfScope = [&registry](QString patientId) -> QCoro::Task<bool> {
      // With no permissions registered there is no scope to be outside of, so this answers false,
      // the opposite default to the rights checks above. Otherwise the scope check returns an
      // optional refusal: a value means out of scope, an empty one means the patient is within
      // reach.
      if (!registry.isRegistered<Permissions>()) co_return false;
      co_return (co_await clinicalScopeRefusal(registry.get<AppDatabase>(), registry.get<Permissions>(), patientId))
          .has_value();
    };
    deps.wrapups = wrapupsOf(registry);
    // Turns the loose arguments into the launcher's start record. They are taken by value because
    // the coroutine may suspend while the sheet is open, after the caller's own variables are
    // gone.
    deps.openBetweenVisits = [&registry](QWidget* context, QString patientId, QString sourceNote,
                                         QList<DraftProblem> problems, QString recordId) -> QCoro::Task<> {
      // Without a launcher the request ends quietly and nothing opens.
      if (!registry.isRegistered<WrapupLauncher>()) co_return;
      BetweenVisits start;
      start.sourceNote = std::move(sourceNote);
      start.problems = std::move(problems);
      start.recordId = std::move(recordId);
      co_await registry.get<WrapupLauncher>().openBetweenVisits(context, std::move(patientId), std::move(start));
    };
    return std::make_unique<FollowUpActions>(std::move(deps));
  });

  registry.registerLazySingleton<FollowUpStarter>(
      [&registry] { return std::make_unique<ActionsFollowUpStarter>(registry.get<FollowUpActions>()); });

  registry.registerLazySingleton<FollowUpDueRules>([] { return std::make_unique<ListFollowUpDueRules>(); });

  // The factory runs each time the page is opened, so a new page gets fresh dependencies while the
  // source, timers and actions behind them stay shared.
  registry.get<PageRegistry>().add(QStringLiteral("FollowUpsPage"), [&registry](const PageRequest& r) -> QWidget* {
    ClinicSession* session = &registry.get<ClinicSession>();
    FollowUpsPageDeps deps;
    FollowUpListSource* source = &registry.get<FollowUpListSource>();
    SyncTimers* timers = &registry.get<SyncTimers>(FollowUpEngine::kTimers);
    // The clock is handed over as a function, not as a time, so a list that stays open past
    // midnight can be judged against the new day.
    deps.cubit.watch = [source, timers] { return source->watch([timers] { return timers->now(); }); };
    // Builds a new viewer at each call from the session as it stands then, so scope, role and user
    // id belong to the same moment. A missing user id becomes an empty string here, while the
    // page's own user id below stays optional.
    deps.cubit.viewer = [session] {
      FollowUpViewer viewer;
      viewer.scopeAllows = [session](const std::optional<QString>& id) { return session->scopeAllows(id); };
      viewer.isScoped = session->isScoped();
      viewer.role = session->role;
      viewer.userId = session->userId.value_or(QString());
      return viewer;
    };
    deps.cubit.timers = timers;
    deps.actions = &registry.get<FollowUpActions>();
    // The provider callback stays unset when no provider repository exists, so the page has to
    // test it before calling.
    if (registry.isRegistered<ProviderRepository>()) {
      ProviderRepository* providers = &registry.get<ProviderRepository>();
      deps.providers = [providers] { return providers->getProviders(true); };
    }
    Access* access = &registry.get<Access>();
    // Whether follow-ups show their value hangs on the right to see reporting, not on the right to
    // see follow-ups. The patient's page and the banner use the same rule.
    deps.showValue = [access] { return access->canSee(QStringLiteral("reporting")); };
    deps.userId = session->userId;
    deps.wrapups = wrapupsOf(registry);
    // The route may say "myRole" where the filter's own word is "role", so that one value is
    // translated first. With owner=myRole the filter is given "role"; any other value goes through
    // unchanged, and a missing argument arrives as an empty string.
    const FollowUpOwner owner =
        FollowUpFilter::ownerFromQuery(r.args.value(QStringLiteral("owner")).toString() == u"myRole"
                                           ? QStringLiteral("role")
                                           : r.args.value(QStringLiteral("owner")).toString());
    return new FollowUpsPage(std::move(deps), owner, r.args.value(QStringLiteral("startNew")).toBool());
  });

  // One patient's follow-ups, under the patient's route.
  registry.get<PageRegistry>().add(QStringLiteral("PatientFollowUpsPage"),
                                   [&registry](const PageRequest& r) -> QWidget* {
                                     // Same wiring as the worklist page, narrowed to the patient
                                     // named in the route.
                                     ClinicSession* session = &registry.get<ClinicSession>();
                                     const QString patientId = r.args.value(QStringLiteral("patientId")).toString();
                                     FollowUpListSource* source = &registry.get<FollowUpListSource>();
                                     SyncTimers* timers = &registry.get<SyncTimers>(FollowUpEngine::kTimers);
                                     PatientFollowUpsPageDeps deps;
                                     // The second argument limits the watch to this patient. The
                                     // id is captured by copy because the callback outlives the
                                     // page request.
                                     deps.watch = [source, timers, patientId] {
                                       return source->watch([timers] { return timers->now(); }, patientId);
                                     };
                                     deps.actions = &registry.get<FollowUpActions>();
                                     deps.now = [timers] { return timers->now(); };
                                     Access* access = &registry.get<Access>();
                                     deps.showValue = [access] { return access->canSee(QStringLiteral("reporting")); };
                                     deps.userId = session->userId;
                                     deps.wrapups = wrapupsOf(registry);
                                     // The patient repository is optional here: when it is absent
                                     // the field keeps its default.
                                     if (registry.isRegistered<PatientRepository>())
                                       deps.patients = &registry.get<PatientRepository>();
                                     return new PatientFollowUpsPage(std::move(deps), patientId);
                                   });

  // The banner on the patient's page: only for a member who may open the
  // follow-ups and never in patient mode (decided when the banner is made,
  // patient mode again on every drawing).
  registry.registerSingleton(std::make_unique<FollowUpsBannerSeam>(
      FollowUpsBannerSeam{[&registry](const QString& patientId, QWidget* parent) -> QWidget* {
        Access* access = &registry.get<Access>();
        // Kept as one callback so that the check at creation and the banner's later checks cannot
        // drift apart. Without patient mode state registered, patient mode counts as off.
        auto patientMode = [&registry] {
          return registry.isRegistered<PatientModeState>() && registry.get<PatientModeState>().active();
        };
        // Null tells the caller to place no banner. The follow-ups right is tested only here, so a
        // right granted later shows up once the banner is made again, and so does the end of
        // patient mode if it was on at this point.
        if (!access->canSee(QStringLiteral("followUps")) || patientMode()) return nullptr;
        ClinicSession* session = &registry.get<ClinicSession>();
        FollowUpListSource* source = &registry.get<FollowUpListSource>();
        SyncTimers* timers = &registry.get<SyncTimers>(FollowUpEngine::kTimers);
        FollowUpsBannerDeps deps;
        deps.watch = [source, timers, patientId] {
          return source->watch([timers] { return timers->now(); }, patientId);
        };
        deps.actions = &registry.get<FollowUpActions>();
        deps.now = [timers] { return timers->now(); };
        deps.showValue = [access] { return access->canSee(QStringLiteral("reporting")); };
        deps.patientMode = patientMode;
        deps.userId = session->userId;
        // Created with the given parent, which then owns it under Qt's parent rule.
        auto* banner = new FollowUpsBanner(std::move(deps), patientId, parent);
        // A change of patient mode redraws the banner at once instead of at its next data change.
        // The banner is the receiver, so Qt drops the connection when the banner is destroyed.
        if (registry.isRegistered<PatientModeState>())
          QObject::connect(&registry.get<PatientModeState>(), &PatientModeState::activeChanged, banner,
                           &FollowUpsBanner::render);
        return banner;
      }}));

  // The next steps offered when a visit ends: on the board, the calendar,
  // the today page, and the wrap-up once a signed wrap-up marks the visit
  // done (each calls the front desk's end-of-visit seam).
  registry.registerLazySingleton<EndOfVisitSheet>([&registry] {
    // Filled once, when the first visit end asks for the sheet. Appointments and patients are
    // required. The optional services are tested at that moment, and one registered later stays
    // absent for the sheet's whole life.
    EndOfVisitSheetDeps deps;
    deps.appointments = &registry.get<AppointmentRepository>();
    deps.patients = &registry.get<PatientRepository>();
    if (registry.isRegistered<TreatmentPlanRepository>()) deps.plans = &registry.get<TreatmentPlanRepository>();
    deps.wrapups = wrapupsOf(registry);
    // Without a ledger the balance callback stays empty, which is different from a balance of
    // zero.
    if (registry.isRegistered<LedgerRepository>()) {
      LedgerRepository* ledger = &registry.get<LedgerRepository>();
      deps.balance = [ledger](QString patientId) { return ledger->getPatientBalance(std::move(patientId)); };
    }
    SyncTimers* timers = &registry.get<SyncTimers>(FollowUpEngine::kTimers);
    deps.now = [timers] { return timers->now(); };
    // Read from the clinic's configuration at each call, like the working days and procedures, so
    // changed settings reach the sheet without building it again.
    deps.recallMonths = [] { return ClinicConfig::instance().recallIntervalMonths; };
    deps.workingDays = [] { return ClinicConfig::instance().workingDays; };
    deps.patientMode = [&registry] {
      return registry.isRegistered<PatientModeState>() && registry.get<PatientModeState>().active();
    };
    Access* access = &registry.get<Access>();
    // The gate returns a reason for refusing, so no reason means booking is open; hence the
    // negation.
    deps.canBook = [] { return !BookGate::refusal(); };
    deps.canSeeLedger = [access] { return access->canSeeAnyScope(u"patients.ledger"); };
    // Seeing follow-ups and contacting patients are separate rights and adding one takes both: a
    // member who can only read the list is not offered this step.
    deps.canFollowUp = [access, &registry] {
      return access->canSee(QStringLiteral("followUps")) && registry.isRegistered<Permissions>() &&
             registry.get<Permissions>().can(Capability::contactPatients);
    };
    deps.canSeeProfile = [access] { return access->canSeeAnyScope(u"patients.profile"); };
    deps.book = [](QWidget* context, BookingPrefill prefill) {
      return QuickActions::book(context, std::move(prefill));
    };
    // The payment callback is set only when the quick actions exist.
    if (registry.isRegistered<PatientQuickActions>()) {
      PatientQuickActions* quick = &registry.get<PatientQuickActions>();
      deps.takePayment = [quick](QWidget* context, QString patientId) {
        return quick->takePayment(context, std::move(patientId));
      };
    }
    FollowUpActions* actions = &registry.get<FollowUpActions>();
    // The provider travels with the patient id, so the new follow-up can be tied to the provider
    // passed in and not just to the patient.
    deps.addFollowUp = [actions](QWidget* context, QString patientId,
                                 std::optional<QString> providerId) -> QCoro::Task<> {
      co_await actions->add(context, std::move(patientId), std::move(providerId));
    };
    // The care sheet, from the visit's wrap-up and the clinic's care catalog.
    if (registry.isRegistered<InterviewRepository>()) deps.interviews = &registry.get<InterviewRepository>();
    if (registry.isRegistered<WrapupCatalogLoader>()) {
      WrapupCatalogLoader* loader = &registry.get<WrapupCatalogLoader>();
      deps.catalog = [loader] { return loader->load(); };
    }
    // Facts and stored language come from the same reader, so both callbacks are set or both are
    // left empty.
    if (registry.isRegistered<WrapupFactsReader>()) {
      WrapupFactsReader* reader = &registry.get<WrapupFactsReader>();
      deps.readFacts = [reader](VisitRecord record, bool fa) { return reader->read(std::move(record), fa); };
      deps.patientLanguage = [reader](QString patientId) {
        return reader->storedPatientLanguage(std::move(patientId));
      };
    }
    AppDatabase* db = &registry.get<AppDatabase>();
    deps.completedOn = [db](QString patientId, DateTime day) {
      return planLineCompletedOn(*db, std::move(patientId), day);
    };
    deps.procedures = [] { return ClinicConfig::instance().procedureCatalog; };
    // The handover is wrapped in a shared pointer that deletes nothing, since the registry owns
    // it. The exporter must therefore not outlive the registry.
    deps.exporter = std::make_shared<PdfExport>(registeredHandover(registry));
    return std::make_unique<EndOfVisitSheet>(std::move(deps));
  });

  // The board's and the today page's chip of a patient with open follow-ups:
  // a tap opens that patient's follow-ups over the screen it was on.
  if (!registry.isRegistered<FrontDeskSeams>()) registry.registerSingleton(std::make_unique<FrontDeskSeams>());
  // The sheet is fetched when a visit ends, so the first call is what builds it. The task is
  // started detached: the board or calendar gets control back at once, and the label and text
  // passed along name the work.
  registry.get<FrontDeskSeams>().endOfVisit = [&registry](QWidget* root, const EndOfVisitRequest& request) {
    startDetached(registry.get<EndOfVisitSheet>().maybeShow(root, request), QStringLiteral("FollowUps"),
                  QStringLiteral("offer the end of a visit's next steps"));
  };
  registry.get<FrontDeskSeams>().followUpChip = [](const QString& patientId) -> std::optional<FrontDeskChip> {
    // Language is settled when the chip is made, so label and hint match each other, and an
    // existing chip keeps its wording if the locale changes.
    const bool fa = QLocale().language() == QLocale::Persian;
    FrontDeskChip chip;
    chip.label = fa ? QStringLiteral("پیگیری") : QStringLiteral("Follow-up");
    chip.color = QColor(0x8a, 0x5c, 0xd6);
    chip.icon = AppIconKind::checklist;
    chip.hint = fa ? QStringLiteral("پیگیری‌های این بیمار")
                   : QStringLiteral("Open this patient's follow-ups");
    // Runs at the tap, long after the chip was made, so it holds the patient id by copy and looks
    // for the router only then.
    chip.onTap = [patientId] {
      QWidget* window = QApplication::activeWindow();
      // The active window may be a dialog with no router view inside, or there may be no active
      // window at all. Both leave this null and hand over to the search below.
      RouterView* view = window ? window->findChild<RouterView*>() : nullptr;
      // Fallback: the first visible top-level window with a router view wins. The null test comes
      // first in the condition, so once a view is found the remaining windows are passed over and
      // the active window's own view is never replaced.
      for (QWidget* top : QApplication::topLevelWidgets())
        if (!view && top->isVisible()) view = top->findChild<RouterView*>();
      // With no view found the tap does nothing. Otherwise the page is pushed, not swapped in, so
      // going back returns to the board: patient "p1" opens "/patients/p1/follow-ups".
      if (view)
        startDetached(view->router().push(QStringLiteral("/patients/") + patientId + QStringLiteral("/follow-ups")),
                      QStringLiteral("FollowUps"), QStringLiteral("open a patient's follow-ups"));
    };
    return chip;
  };
}

}  // namespace qiv
