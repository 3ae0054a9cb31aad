// The interview store: built on first use, and woken with the session so
// that pulls find its table handlers from sign-in; and the erasure of an
// interview at the patient's request; the interview catalog, read once;
// the clients of the clinic's interviewing engine and of the patient's own
// link; the gatherer of an interview's context from the local stores, and
// the starter that opens an interview for a visit (built with the session);
// the kicker that asks the engine for the reports ended interviews owe.

#include "app/injection/alert_seams.h"
#include "app/injection/setup_injection.h"
#include "app/routing/page_registry.h"
#include "app/session/session_services.h"
#include "backend/backend_client.h"
#include "core/di/service_registry.h"
#include "core/security/secure_storage.h"
#include "core/settings/preferences.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "data/access/access.h"
#include "data/access/permissions.h"
#include "data/alerts/alert_fact_readers.h"
#include "data/appointments/appointment_repository.h"
#include "data/appointments/appointment_type_repository.h"
#include "data/interview/interview_catalog_loader.h"
#include "data/interview/interview_context_gatherer.h"
#include "data/interview/interview_filing_service.h"
#include "data/interview/interview_report_kicker.h"
#include "data/interview/interview_starter.h"
#include "data/interview/interview_tombstone_client.h"
#include "data/interview/interview_visit_hook.h"
#include "data/interview/offline_interview_repository.h"
#include "data/interview/patient_link_client.h"
#include "data/interview/supabase_interview_engine.h"
#include "data/local/app_database.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "data/settings/clinic_settings_repository.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_engine.h"
#include "data/sync/sync_timers.h"
#include "data/team/device_id.h"
#include "data/wrapup/wrapup_facts_reader.h"
#include "domain/ai/ai_availability.h"
#include "domain/alerts/patient_alert_repository.h"
#include "domain/appointments/appointment_types.h"
#include "domain/charting/clinical_record_repository.h"
#include "domain/charting/plan_ports.h"
#include "domain/clinical_notes/clinical_note_repository.h"
#include "domain/clinical_notes/visit_note_repository.h"
#include "domain/forms/intake_form_repository.h"
#include "domain/imaging/radiograph_repository.h"
#include "domain/interview/exit_code.h"
#include "domain/interview/next_time_asks.h"
#include "domain/lab_cases/lab_case_repository.h"
#include "domain/patients/patient_repository.h"
#include "domain/prescriptions/prescription_repository.h"
#include "domain/wrapup/visit_wrapup_repository.h"
#include "presentation/features/interview/interview_start_sheet.h"
#include "presentation/features/interview/interview_visit_badges.h"
#include "presentation/features/interview/patient_kiosk_scope.h"
#include "presentation/features/interview/patient_mode_page.h"
#include "presentation/features/interview/patient_mode_start.h"
#include "presentation/features/interview/patient_session_cubit.h"
#include "presentation/features/interview/self_check_in_page.h"
#include "presentation/features/interview/todays_interview_chip.h"
#include "presentation/features/interview/urgent_interview_sheet.h"
#include "presentation/features/interview_report/interview_report_cubit.h"
#include "presentation/features/interview_report/interview_report_page.h"
#include "presentation/features/interview_report/interview_report_pdf.h"
#include "presentation/features/interview_report/patient_interviews_page.h"
#include "presentation/features/visit_wrapup/elements/carry_over_card.h"
#include "presentation/features/visit_wrapup/elements/narrative_line_box.h"
#include "presentation/features/visit_wrapup/wrapup_launcher.h"
#include "presentation/shared/dictation/dictation_bar.h"
#include "presentation/shared/records/appointment_type_source.h"
#include "presentation/shared/visits/interview_start_sheets.h"
#include "uikit/files/file_handover.h"
#include "uikit/pdf/pdf_export.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"

namespace qiv {

namespace {

// Keeps an exit code's new stored form in the clinic's settings, unless
// another form was set meanwhile; a member who may not change the settings
// leaves the older form, which still serves.
std::function<QCoro::Task<>(QString, QString)> upgradeExitCodeHash(ServiceRegistry& registry) {
  // The closure holds the registry by reference, so the registry must outlive each pad that keeps
  // it. Captures belong to the lambda object and not to the coroutine's frame, so nothing after
  // the co_await reads the registry; keep it that way, since the caller may drop the function
  // while the save is running. The two strings are parameters taken by value and do live in the
  // frame.
  return [&registry](QString older, QString newer) -> QCoro::Task<> {
    // Without a settings store the task simply ends: the old form stays in use and the caller sees
    // no error.
    if (!registry.isRegistered<ClinicSettingsRepository>()) co_return;
    try {
      const ClinicSettings saved =
          co_await patchClinicSettings(registry.get<ClinicSettingsRepository>(), registry.get<ClinicSession>().clinicId,
                                       [older, newer](ClinicSettings current) {
                                         // The comparison is made against the settings being
                                         // patched, not against those the pad read earlier. If the
                                         // pad matched form A and wants A2 kept, but an
                                         // administrator has saved B meanwhile, current holds B,
                                         // the test fails and B goes back unchanged.
                                         if (current.interview.exitCodeHash == older)
                                           current.interview.exitCodeHash = newer;
                                         return current;
                                       });
      // The kiosk pages read the exit code's form from ClinicConfig each time they need it, so
      // applying the saved settings here makes open pads use the new form at once. It must come
      // after the await, as saved is what the store returned.
      ClinicConfig::instance().apply(saved);
    } catch (const std::exception& e) {
      // A failed save is logged and goes no further, so the task still completes normally for the
      // pad that started it. The next correct entry can try the upgrade again, because the older
      // form is still the stored one.
      AppLogger::failure(QStringLiteral("Interview"), QStringLiteral("the exit code's new form was not kept"), e);
    }
  };
}

// Looked up when used: each comes with a feature registered on its own.
std::optional<InterviewContextSources::Wrapups> wrapupsIn(ServiceRegistry& registry) {
  // An empty optional means the wrap-up feature is absent, which the reader can tell apart from a
  // store that holds no records. The gatherer and the starter both call this through a function,
  // so a store registered after them is still found.
  if (!registry.isRegistered<VisitWrapupRepository>()) return std::nullopt;
  return InterviewContextSources::of(registry.get<VisitWrapupRepository>());
}

std::optional<InterviewContextSources::Read<QList<VisitNote>>> visitNotesIn(ServiceRegistry& registry) {
  if (!registry.isRegistered<VisitNoteRepository>()) return std::nullopt;
  return InterviewContextSources::of(registry.get<VisitNoteRepository>());
}

// Throws the refusal unless the member may write the patient's chart, as the
// review writes check it.
QCoro::Task<> assertMayWriteChart(ServiceRegistry& registry, QString patientId) {
  // The check is taken before the database call and copied into the closure together with the
  // patient's id, so the database work needs neither the registry nor this function's parameters.
  // A refusal thrown by require passes through the co_await to whoever asked for the write.
  const WriteCheck check = registry.get<Permissions>().writeCheck();
  co_await registry.get<AppDatabase>().run(
      [check, patientId](Connection& c) { check.require(c, Capability::clinicalChartWrite, patientId); });
}

// Shared by the staff start sheet and the report page, so that both end an interview the same way.
QCoro::Task<bool> endAtChairNow(ServiceRegistry& registry, QString interviewId) {
  InterviewReportKicker& kicker = registry.get<InterviewReportKicker>();
  // Fetching the kicker builds it if need be but does not start it; that belongs to the session.
  // For a member whose session never started it, nullptr is passed, and the interview is ended
  // without a kicker to ask for its report.
  co_return co_await InterviewReportKicker::endInterviewNow(registry.get<InterviewRepository>(), interviewId,
                                                            kicker.isStarted() ? &kicker : nullptr);
}

// What the staff start sheet reaches, looked up when it opens.
InterviewStartSheetServices startSheetServices(ServiceRegistry& registry) {
  InterviewStartSheetServices s;
  // The services are fetched once here and captured as plain pointers, so the closures stay valid
  // only as long as the registry keeps these singletons. Nothing is owned by the returned struct.
  InterviewStarter* starter = &registry.get<InterviewStarter>();
  s.prepare = [starter](std::optional<Appointment> appointment, QString patientId) {
    return starter->prepare(std::move(appointment), std::move(patientId));
  };
  s.start = [starter](InterviewStartPlan plan, bool fa, InterviewKind kind, bool replace, InterviewChannel channel,
                      RecordedVia via) { return starter->start(std::move(plan), fa, kind, replace, channel, via); };
  s.rememberLanguage = [starter](QString patientId, bool fa) { return starter->rememberLanguage(patientId, fa); };
  InterviewRepository* interviews = &registry.get<InterviewRepository>();
  s.flush = [interviews](QString id) { return interviews->flush(id); };
  PatientLinkClient* links = &registry.get<PatientLinkClient>();
  s.issueLink = [links](QString id) { return links->issue(id); };
  // This one captures the registry instead of a pointer, because endAtChairNow must see whether
  // the kicker is started at the moment of the tap, which may differ from when the sheet opened.
  s.endNow = [&registry](QString id) { return endAtChairNow(registry, id); };
  PatientRepository* patients = &registry.get<PatientRepository>();
  s.setNoAi = [patients](QString patientId, bool value) { return patients->setNoAiAssistant(patientId, value); };
  Permissions* permissions = &registry.get<Permissions>();
  // Rights are handed over as functions and not as values, so the sheet gets the present answer
  // each time it asks.
  s.mayWritePatient = [permissions] { return permissions->can(Capability::patientRecordsWrite); };
  s.maySetUp = [permissions] { return permissions->can(Capability::clinicSettingsWrite); };
  s.assistantAllowed = [] { return interviewAssistantAllowed(); };
  s.now = [] { return SyncClock::now(); };
  s.openPatientMode = [permissions](QWidget* opener, QString id) {
    // The gate comes before any navigation: it is told whether the clinic has an exit code and
    // whether this member could set one up, and a false answer leaves the member where they are.
    // Pushing first would put the tablet in patient mode before that question was settled.
    if (!patientModeMayStart(opener, ClinicConfig::instance().interview.hasExitCode(),
                             permissions->can(Capability::clinicSettingsWrite)))
      return;
    // An opener outside any router view has no router, and then nothing happens. The push is
    // started detached because this callback returns void and cannot await it. An id of 42 gives
    // /interviews/42/patient, one step below the report's own route.
    if (Router* router = RouterView::of(opener))
      startDetached(router->push(QStringLiteral("/interviews/") + id + QStringLiteral("/patient")),
                    QStringLiteral("Interview"), QStringLiteral("patient mode"));
  };
  s.openSettings = [](QWidget* opener) {
    if (Router* router = RouterView::of(opener))
      startDetached(router->push(QStringLiteral("/admin/interview")), QStringLiteral("Interview"),
                    QStringLiteral("interview settings"));
  };
  return s;
}

// The assist of the interview's visit; without one, the booking form opens
// for the walk-in, and the assist of the visit booked for now.
QCoro::Task<> openAssistOfVisit(WrapupLauncher* launcher, QWidget* over, std::optional<QString> appointmentId,
                                QString patientId) {
  if (appointmentId) co_await launcher->openAssist(over, *appointmentId, std::move(patientId));
  else co_await launcher->openAssistWalkIn(over, std::move(patientId));
}

// The dentist's report of one interview, with what the clinic has registered.
InterviewReportPage* buildReportPage(ServiceRegistry& registry, const QString& interviewId) {
  // Two kinds of dependency are filled in below. Those fetched without a test must be registered
  // before a report can open; those behind isRegistered keep their default value when the feature
  // is absent, so the page and its cubit have to cope with a null pointer or an empty function
  // there.
  InterviewReportDeps d;
  d.interviews = &registry.get<InterviewRepository>();
  d.patients = &registry.get<PatientRepository>();
  // Handed over as a task that throws on refusal, not as a yes or no, so the caller must await it
  // before it writes.
  d.assertMayWriteConsult = [&registry](QString patientId) { return assertMayWriteChart(registry, patientId); };
  d.mayRunInterviews = [&registry] { return registry.get<Permissions>().can(Capability::interviewRun); };
  d.isAdmin = [&registry] { return registry.get<ClinicSession>().isAdmin(); };
  d.userId = [&registry] { return registry.get<ClinicSession>().userId; };
  d.now = [] { return SyncClock::now(); };
  d.endInterviewNow = [&registry](QString id) { return endAtChairNow(registry, id); };
  if (registry.isRegistered<InterviewEngine>()) d.engine = &registry.get<InterviewEngine>();
  d.catalog = [&registry] { return registry.get<InterviewCatalogLoader>().load(); };
  if (registry.isRegistered<InterviewTombstoneClient>()) d.tombstones = &registry.get<InterviewTombstoneClient>();
  if (registry.isRegistered<VisitWrapupRepository>()) d.wrapups = &registry.get<VisitWrapupRepository>();
  ReportContext context;
  if (registry.isRegistered<DictationBarDeps>()) context.dictation = &registry.get<DictationBarDeps>();
  // Copied out of d while d is still whole: d is moved into the cubit at the end, so everything
  // the context shares with it, the interviews pointer below included, has to be taken before
  // that.
  context.mayRunInterviews = d.mayRunInterviews;
  if (registry.isRegistered<InterviewFilingService>()) context.filing = &registry.get<InterviewFilingService>();
  context.clinicLocale = [] { return ClinicConfig::instance().defaultLocale; };
  context.interviews = d.interviews;
  if (registry.isRegistered<WrapupLinkDeps>()) context.wrapupLinks = &registry.get<WrapupLinkDeps>();
  if (registry.isRegistered<NarrativeLineDeps>()) context.narrative = &registry.get<NarrativeLineDeps>();
  context.reportPdf = [&registry](QWidget*, InterviewReportState state, bool fa) -> QCoro::Task<> {
    // The exporter is a local of the coroutine, so it lives in the frame until present has
    // finished. The state is taken by value for the same reason: the page may change its own or be
    // closed while the PDF is being made.
    PdfExport exporter(registeredHandover(registry));
    co_await InterviewReportPdf::present(exporter, std::move(state), fa);
  };
  if (registry.isRegistered<InterviewStartSheets>()) context.startSheets = &registry.get<InterviewStartSheets>();
  AppointmentRepository* visits = &registry.get<AppointmentRepository>();
  context.appointmentsOf = [visits](QString patientId) {
    return visits->getAppointmentsForPatient(std::move(patientId));
  };
  if (registry.isRegistered<VisitWrapupRepository>()) {
    VisitWrapupRepository* records = &registry.get<VisitWrapupRepository>();
    context.visitRecordsOf = [records](QString patientId) { return records->recordsForPatient(std::move(patientId)); };
  }
  // Opening a wrap-up needs both the launcher and the store, so one without the other leaves
  // openWrapup and wrapupAllowed empty. The assist is nested inside because it goes through the
  // same launcher.
  if (registry.isRegistered<WrapupLauncher>() && registry.isRegistered<VisitWrapupRepository>()) {
    Access* access = &registry.get<Access>();
    context.wrapupAllowed = [access] { return access->canSee(QStringLiteral("patients.wrapup")); };
    WrapupLauncher* launcher = &registry.get<WrapupLauncher>();
    context.openWrapup = [launcher](QWidget* over, QString appointmentId, QString patientId) {
      return launcher->openWrapupOfVisit(over, std::move(appointmentId), std::move(patientId));
    };
    // Tested when a report page is built, not during registration, so it does not matter whether
    // the assist's page was added before or after the interviews. Whether the assist can be used
    // right now is a separate question, asked through assistAvailable.
    if (registry.get<PageRegistry>().has(QStringLiteral("AssistPage"))) {
      context.assistAvailable = [] { return assistAvailable(); };
      context.openAssist = [launcher](QWidget* over, std::optional<QString> appointmentId, QString patientId) {
        return openAssistOfVisit(launcher, over, std::move(appointmentId), std::move(patientId));
      };
    }
  }
  // The cubit is owned by the page, and the page is returned as a plain pointer that the caller
  // takes over. The time is read once here, so the page starts from the moment it was built.
  return new InterviewReportPage(std::make_unique<InterviewReportCubit>(interviewId, std::move(d)), std::move(context),
                                 SyncClock::now());
}

// An urgent interview's badge, tapped by a member who may not read its
// report: who, since when, to fetch the dentist; a new interview only from
// there, whose start sheet says what it replaces.
QCoro::Task<> showUrgentInterview(ServiceRegistry& registry, QWidget* context, Appointment appointment,
                                  VisitInterview interview) {
  // The badge's widget can be destroyed while this coroutine waits. The QPointer turns null in
  // that case, where the plain pointer would dangle, so use opener and not context from here on.
  QPointer<QWidget> opener(context);
  const std::optional<Patient> patient =
      co_await registry.get<PatientRepository>().getPatientById(appointment.patientId);
  // A widget that still exists but is hidden also stops here: the member has moved on while the
  // patient was being loaded, and a sheet over another page would be out of place.
  if (!opener || !opener->isVisible()) co_return;
  UrgentInterviewSheet::Input input;
  // Two tiers reach the sheet. Emergency stays emergency, and whatever else the interview carries
  // is shown as today, so a new tier added to the enum would read as today until it is handled
  // here.
  input.tier = interview.urgency == UrgencyTier::emergency ? UrgencyTier::emergency : UrgencyTier::today;
  // A patient who is not found gives an empty name; the sheet is still shown, since the urgency
  // matters more than the name.
  input.patientName = patient ? patient->fullName().trimmed() : QString();
  input.startedAt = interview.startedAt;
  input.mayStartNew = registry.get<Permissions>().can(Capability::interviewRun);
  const std::optional<UrgentInterviewAnswer> answer = co_await showUrgentInterviewSheet(opener, input);
  // The opener is tested again because the sheet was a second wait. A sheet closed without an
  // answer gives an empty optional, which is unequal to startNew and so ends here as well.
  if (!opener || answer != UrgentInterviewAnswer::startNew) co_return;
  // Copied first because the appointment is moved in the same call below. The order in which
  // arguments are evaluated is not fixed, so reading patientId there could find it already moved
  // from.
  const QString patientId = appointment.patientId;
  co_await registry.get<InterviewStartSheets>().show(opener, patientId, std::move(appointment));
}

}  // namespace

// Stores, clients and factories are only described here and get built on their first lookup, so
// they may refer to each other in any order. SessionWakers, PageRegistry and what alertFactSeams
// needs are fetched at once, and must be registered before this runs. The closures keep a
// reference to the registry, which has to outlive them all.
void registerInterviews(ServiceRegistry& registry) {
  // Registered under its concrete type as well as the interface below, because the tombstone
  // client asks for the offline store itself while the others ask for InterviewRepository.
  registry.registerLazySingleton<OfflineInterviewRepository>([&registry] {
    return std::make_unique<OfflineInterviewRepository>(registry.get<AppDatabase>(), registry.get<SyncEngine>(),
                                                        registry.get<ClinicSession>());
  });
  registry.registerLazyAs<InterviewRepository, OfflineInterviewRepository>();
  registry.registerLazySingleton<InterviewTombstoneClient>([&registry] {
    return std::make_unique<InterviewTombstoneClient>(
        registry.get<OfflineInterviewRepository>(),
        [&registry]() -> BackendClient& { return registry.get<BackendClient>(); });
  });
  // The written return type matters: without it the lambda would deduce a plain value and try to
  // copy the client. The backend is looked up on each call, so building the engine or the link
  // client does not yet touch it.
  const auto functions = [&registry]() -> FunctionsClient& { return registry.get<BackendClient>().functions(); };
  // The helper is captured by copy, since this builder runs long after registerInterviews has
  // returned and the local is gone.
  registry.registerLazySingleton<InterviewEngine>(
      [functions] { return std::make_unique<SupabaseInterviewEngine>(functions, std::make_shared<QtSyncTimers>()); });
  registry.registerLazySingleton<PatientLinkClient>(
      [functions] { return std::make_unique<PatientLinkClient>(functions, std::make_shared<QtSyncTimers>()); });
  registry.get<SessionWakers>().add<InterviewRepository>();
  // An emergency told at the kiosk, an urgent answer and a patient's problem
  // report reach staff as the clinic's alerts, not only as the board's badge.
  AlertFactSeams& seams = alertFactSeams(registry);
  seams.urgentInterviews.read = [&registry](DateTime now) {
    // The clinic's id is read each time the alerts are read, not at registration, when nobody need
    // be signed in. It is copied into the inner closure, so the query keeps the clinic it began
    // with even if the session changes meanwhile.
    return registry.get<AppDatabase>().run([clinic = registry.get<ClinicSession>().clinicId, now](Connection& c) {
      return AlertFactReaders::urgentInterviews(c, clinic, now);
    });
  };
  seams.urgentInterviews.tables = AlertFactReaders::interviewTables();
  seams.interviewProblems.read = [&registry](DateTime now) {
    return registry.get<AppDatabase>().run([clinic = registry.get<ClinicSession>().clinicId, now](Connection& c) {
      return AlertFactReaders::interviewProblems(c, clinic, now);
    });
  };
  seams.interviewProblems.tables = AlertFactReaders::interviewTables();
  // Started with the session of a member who may run interviews.
  registry.registerLazySingleton<SyncTimers>([] { return std::make_unique<QtSyncTimers>(); },
                                             InterviewReportKicker::kTimers);
  // The timers are fetched under the same kTimers name they were registered with just above; the
  // two must stay equal, or the kicker would not get the timers meant for it. Building the kicker
  // does not start it, which is why other code here tests isStarted first.
  registry.registerLazySingleton<InterviewReportKicker>([&registry] {
    return std::make_unique<InterviewReportKicker>(registry.get<InterviewRepository>(), registry.get<InterviewEngine>(),
                                                   registry.get<SyncTimers>(InterviewReportKicker::kTimers));
  });
  // What the dentist confirmed, filed into the intake form and the alerts.
  registry.registerLazySingleton<InterviewFilingService>([&registry] {
    // The stores are given by position, so their order here must follow the order of the fields in
    // Stores.
    return std::make_unique<InterviewFilingService>(InterviewFilingService::Stores{
        registry.get<InterviewRepository>(), registry.get<IntakeFormRepository>(),
        registry.get<PatientAlertRepository>(), registry.get<AppDatabase>(), registry.get<Permissions>(),
        registry.get<SyncEngine>(), registry.get<ClinicSession>(), [] { return SyncClock::now(); }});
  });
  // Heard by the visit store: a visit that leaves the waiting room ends its
  // open interviews and wakes the session's kicker.
  registry.registerLazySingleton<InterviewVisitHook>([&registry] {
    return std::make_unique<InterviewVisitHook>(registry.get<InterviewRepository>(), [&registry] {
      // The kicker is looked up when a visit changes, not when the hook is built, so the hook can
      // exist before any session has started it. An unstarted kicker is left alone. The kick runs
      // detached because the hook's callback returns nothing to await.
      InterviewReportKicker& kicker = registry.get<InterviewReportKicker>();
      if (kicker.isStarted()) startDetached(kicker.kick(), QStringLiteral("Interview"), QStringLiteral("report kick"));
    });
  });
  registry.registerLazySingleton<InterviewCatalogLoader>([] { return std::make_unique<InterviewCatalogLoader>(); });
  registry.registerLazySingleton<InterviewContextGatherer>([&registry] {
    // These ten stores are given by position and fetched without a test, so each must be
    // registered before the first interview context is gathered. The sources set below are
    // functions instead, because they may be absent or change while the gatherer lives.
    InterviewContextSources sources = InterviewContextSources::of({
        registry.get<TreatmentPlanRepository>(),
        registry.get<InterviewRepository>(),
        registry.get<AppointmentRepository>(),
        registry.get<IntakeFormRepository>(),
        registry.get<PatientAlertRepository>(),
        registry.get<ClinicalRecordRepository>(),
        registry.get<ClinicalNoteRepository>(),
        registry.get<PrescriptionRepository>(),
        registry.get<LabCaseRepository>(),
        registry.get<RadiographRepository>(),
    });
    sources.wrapups = [&registry] { return wrapupsIn(registry); };
    sources.visitNotes = [&registry] { return visitNotesIn(registry); };
    sources.lastSynced = [&registry]() -> std::optional<DateTime> {
      if (!registry.isRegistered<SyncEngine>()) return std::nullopt;
      const SyncSnapshot& s = registry.get<SyncEngine>().snapshot();
      // The snapshot's lastSyncedAt wins, and the saved time is the fallback. With lastSyncedAt
      // empty and 09:00 saved, the answer is 09:00; once a sync sets 11:30, the next call gives
      // 11:30.
      return s.lastSyncedAt ? s.lastSyncedAt : s.lastSyncedSaved;
    };
    sources.procedureCatalog = [] { return ClinicConfig::instance().procedureCatalog; };
    return std::make_unique<InterviewContextGatherer>(std::move(sources));
  });
  registry.registerLazySingleton<InterviewStarter>([&registry] {
    // Designated initializers must follow the order in which the fields are declared, or this does
    // not compile. The remaining fields are functions, set afterwards, and are looked up each time
    // the starter calls them.
    InterviewStarter::Dependencies d{
        .interviews = registry.get<InterviewRepository>(),
        .patients = registry.get<PatientRepository>(),
        .intakeForms = registry.get<IntakeFormRepository>(),
        .plans = registry.get<TreatmentPlanRepository>(),
        .catalog = registry.get<InterviewCatalogLoader>(),
        .gatherer = registry.get<InterviewContextGatherer>(),
    };
    d.appointmentTypes = [&registry]() -> QCoro::Task<std::optional<QList<AppointmentType>>> {
      // Without a type store the result is an empty optional. With one, the clinic's overrides go
      // through resolveAppointmentTypes, so the starter gets the resolved list and never the bare
      // overrides.
      if (!registry.isRegistered<AppointmentTypeRepository>()) co_return std::nullopt;
      co_return resolveAppointmentTypes(co_await registry.get<AppointmentTypeRepository>().getOverrides());
    };
    d.deviceId = [&registry] { return DeviceId::get(registry.get<SecureStorage>()); };
    d.now = [] { return SyncClock::now(); };
    // Read from the live configuration on each call, so a setting changed between two interviews
    // counts for the second without rebuilding the starter, which stays for the life of the
    // registry.
    d.settings = [] { return ClinicConfig::instance().interview; };
    d.procedureCatalog = [] { return ClinicConfig::instance().procedureCatalog; };
    d.clinicDefaultLocale = [] { return ClinicConfig::instance().defaultLocale; };
    // Null when the store is not registered. The pointer is asked for anew each time, so the
    // starter must test it at each use and not only once.
    d.contactPrefs = [&registry]() -> PatientContactPrefsRepository* {
      return registry.isRegistered<PatientContactPrefsRepository>() ? &registry.get<PatientContactPrefsRepository>()
                                                                    : nullptr;
    };
    d.appointments = [&registry]() -> AppointmentRepository* {
      return registry.isRegistered<AppointmentRepository>() ? &registry.get<AppointmentRepository>() : nullptr;
    };
    d.wrapups = [&registry] { return wrapupsIn(registry); };
    d.visitNotes = [&registry] { return visitNotesIn(registry); };
    return std::make_unique<InterviewStarter>(std::move(d));
  });
  registry.get<SessionWakers>().add<InterviewStarter>();
  // The staff's start sheet, from a visit or for a walk-in.
  registry.registerLazySingleton<InterviewStartSheets>([&registry] {
    return std::make_unique<InterviewStartSheetDoor>([&registry] { return startSheetServices(registry); });
  });
  // Today's interview of a patient on the chart pages.
  registry.registerLazySingleton<TodaysInterviewChipFactory>([&registry] {
    return std::make_unique<TodaysInterviewChips>([&registry] {
      TodaysInterviewChipDeps d;
      if (registry.isRegistered<AppointmentRepository>()) d.appointments = &registry.get<AppointmentRepository>();
      d.interviews = &registry.get<InterviewRepository>();
      // VisitInterviews is registered further down; that works because this inner function runs
      // when a chip's dependencies are wanted, after all registrations are done.
      d.badges = &registry.get<VisitInterviews>();
      d.sheets = &registry.get<InterviewStartSheets>();
      d.mayRun = [&registry] { return registry.get<Permissions>().can(Capability::interviewRun); };
      d.now = [] { return DateTime::now(); };
      return d;
    });
  });
  // The interview badges of the day views (the flow board, the calendar and
  // chair grid): where each visit's interview stands, or that one is suggested.
  registry.registerLazySingleton<VisitInterviews>([&registry] {
    InterviewVisitBadges::Deps d;
    d.interviews = &registry.get<InterviewRepository>();
    d.nextMode = [&registry](Appointment a) -> QCoro::Task<NextInterviewMode> {
      // Taken before the move in the next line, as an argument list gives no promise about which
      // of the two is evaluated first.
      const QString patientId = a.patientId;
      co_return (co_await registry.get<InterviewStarter>().nextModeFor(std::move(a), patientId)).mode;
    };
    d.mayRun = [&registry] { return registry.get<Permissions>().can(Capability::interviewRun); };
    d.maySeeReport = [&registry] { return registry.get<Access>().canSee(u"interviews.report"); };
    d.startSheet = [&registry](QWidget* context, Appointment a) {
      const QString patientId = a.patientId;
      // The badge's callback cannot wait, so the sheet runs detached; the appointment is moved
      // into it and does not depend on the badge staying alive.
      startDetached(registry.get<InterviewStartSheets>().show(context, patientId, std::move(a)),
                    QStringLiteral("Interview"), QStringLiteral("start sheet"));
    };
    d.openReport = [](QWidget* context, QString id) {
      if (Router* router = RouterView::of(context))
        startDetached(router->push(QStringLiteral("/interviews/") + id), QStringLiteral("Interview"),
                      QStringLiteral("report"));
    };
    d.urgentSheet = [&registry](QWidget* context, Appointment a, VisitInterview interview) {
      startDetached(showUrgentInterview(registry, context, std::move(a), std::move(interview)),
                    QStringLiteral("Interview"), QStringLiteral("urgent interview"));
    };
    d.watchTypes = [] { return AppointmentTypeSource::watch(); };
    return std::make_unique<InterviewVisitBadges>(std::move(d));
  });
  // A patient's session at the kiosk, with the clinic's settings as they are when it opens.
  registry.registerLazySingleton<PatientSessionCubits>([&registry] {
    auto cubits = std::make_unique<PatientSessionCubits>();
    // The singleton is the factory, not the session: each call builds a new cubit with its own
    // dependencies and hands over ownership, so two patients in a row never share one.
    cubits->build = [&registry](QString interviewId) {
      PatientSessionCubit::Deps d;
      d.interviews = &registry.get<InterviewRepository>();
      d.patients = &registry.get<PatientRepository>();
      d.intakeForms = &registry.get<IntakeFormRepository>();
      d.catalog = [&registry]() -> QCoro::Task<InterviewCatalog> {
        co_return co_await registry.get<InterviewCatalogLoader>().load();
      };
      // Null when no engine is registered, so the session must be able to run without it.
      d.engine = registry.isRegistered<InterviewEngine>() ? &registry.get<InterviewEngine>() : nullptr;
      // A copy, so a change of the clinic's settings during an interview does not alter what this
      // patient is offered; the next session picks it up.
      const InterviewSettings settings = ClinicConfig::instance().interview;
      d.offerAssistant = settings.offerAssistant;
      d.showPatientReport = settings.showPatientReport;
      d.now = [] { return SyncClock::now(); };
      return std::make_unique<PatientSessionCubit>(std::move(interviewId), std::move(d));
    };
    return cubits;
  });
  // Patient mode: one lockout of the exit code for every pad of the process,
  // kept across a restart; the kiosk's timers (curtain, return to check-in).
  registry.registerLazySingleton<ExitCodeLockout>(
      [&registry] { return std::make_unique<ExitCodeLockout>(registry.get<Preferences>()); });
  // Kept as a type of its own beside the exit code's: the check-in page takes this one for its
  // tries and ExitCodeLockout for its kiosk pad.
  registry.registerLazySingleton<CheckInLockout>(
      [&registry] { return std::make_unique<CheckInLockout>(registry.get<Preferences>()); });
  // The timers sit behind a shared pointer, so the patient page and the check-in page each hold a
  // share in the same object.
  registry.registerLazySingleton<KioskTimers>(
      [] { return std::make_unique<KioskTimers>(KioskTimers{std::make_shared<QtSyncTimers>()}); });
  registry.get<PageRegistry>().add(QStringLiteral("PatientModePage"), [&registry](const PageRequest& r) -> QWidget* {
    // A request without the argument gives an empty id, and one without checkIn below gives false,
    // which is the staff's way into patient mode.
    const QString id = r.args.value(QStringLiteral("interviewId")).toString();
    PatientModePageServices s;
    s.session = registry.get<PatientSessionCubits>().build(id);
    s.kiosk.host = &registry.get<KioskHost>();
    s.kiosk.timers = registry.get<KioskTimers>().timers;
    s.kiosk.lockout = &registry.get<ExitCodeLockout>();
    // A function and not the value, so a code changed or upgraded while the kiosk is open counts
    // from the next entry on.
    s.kiosk.exitCodeHash = [] { return ClinicConfig::instance().interview.exitCodeHash; };
    s.kiosk.upgradeExitCodeHash = upgradeExitCodeHash(registry);
    if (registry.isRegistered<DictationBarDeps>()) s.dictation = &registry.get<DictationBarDeps>();
    auto* page = new PatientModePage(id, r.args.value(QStringLiteral("checkIn")).toBool(), std::move(s));
    // The page keeps the callbacks set below, and they need the page to find its router. Through
    // the guard a call that comes after the page is gone finds null and does nothing.
    QPointer<PatientModePage> guard(page);
    // Staff leave to the page below (the interview's report once it is
    // built), else home.
    page->setLeave([guard, &registry] {
      Router* router = guard ? RouterView::of(guard) : nullptr;
      if (!router) return;
      // With a page underneath and the report page registered, leaving pops back to it. If either
      // is missing, as when patient mode was opened directly, there may be nothing fit to return
      // to, and home replaces it.
      if (router->canPop() && registry.get<PageRegistry>().has(QStringLiteral("InterviewReportPage"))) router->pop();
      else router->go(QStringLiteral("/home"));
    });
    // Never to the staff's pages: without the check-in page the kiosk holds on.
    page->setReturnToCheckIn([guard, &registry] {
      // The returned flag tells the page whether the return was carried out: false for no router
      // or no check-in page, true once the router has been told to pop or go. The entries are
      // tested for being empty before the last one is read, as last on an empty list is not
      // allowed.
      Router* router = guard ? RouterView::of(guard) : nullptr;
      if (!router || !registry.get<PageRegistry>().has(QStringLiteral("SelfCheckInPage"))) return false;
      // Pushed over the tablet: back to it; else the tablet anew.
      if (!router->entries().isEmpty() && router->entries().last().pushed) router->pop();
      else router->go(QStringLiteral("/interview-check-in"));
      return true;
    });
    return page;
  });
  registry.get<PageRegistry>().add(
      QStringLiteral("PatientInterviewsPage"), [&registry](const PageRequest& r) -> QWidget* {
        PatientInterviewsDeps d;
        d.interviews = &registry.get<InterviewRepository>();
        d.patients = &registry.get<PatientRepository>();
        d.mayExport = [&registry] { return registry.get<Permissions>().can(Capability::clinicalChartRead); };
        d.audit = [&registry](QString patientId) -> QCoro::Task<> {
          // The note names the clinic, the patient whose interviews are concerned and the member
          // acting. All of it is read before the await suspends, so neither the session nor the
          // registry is needed afterwards.
          const ClinicSession& session = registry.get<ClinicSession>();
          co_await registry.get<SyncEngine>().recordAuditNote(session.clinicId, QStringLiteral("interviews"),
                                                              std::move(patientId), session.userId);
        };
        d.handover = &registry.get<FileHandover>();
        d.now = [] { return QDateTime::currentDateTime(); };
        d.mayRunInterviews = [&registry] { return registry.get<Permissions>().can(Capability::interviewRun); };
        if (registry.isRegistered<InterviewStartSheets>()) d.startSheets = &registry.get<InterviewStartSheets>();
        return new PatientInterviewsPage(r.args.value(QStringLiteral("patientId")).toString(), std::move(d));
      });
  registry.get<PageRegistry>().add(
      QStringLiteral("InterviewReportPage"), [&registry](const PageRequest& r) -> QWidget* {
        return buildReportPage(registry, r.args.value(QStringLiteral("interviewId")).toString());
      });
  // The waiting room's check-in tablet, in patient mode like the interviews
  // it opens.
  registry.get<PageRegistry>().add(QStringLiteral("SelfCheckInPage"), [&registry](const PageRequest&) -> QWidget* {
    // The kiosk part is filled as for patient mode, with the same host, timers and exit code
    // lockout, so wrong codes entered on the tablet and inside an interview count against one
    // limit.
    SelfCheckInServices s;
    s.appointments = &registry.get<AppointmentRepository>();
    s.patients = &registry.get<PatientRepository>();
    s.starter = &registry.get<InterviewStarter>();
    s.kiosk.host = &registry.get<KioskHost>();
    s.kiosk.timers = registry.get<KioskTimers>().timers;
    s.kiosk.lockout = &registry.get<ExitCodeLockout>();
    s.kiosk.exitCodeHash = [] { return ClinicConfig::instance().interview.exitCodeHash; };
    s.kiosk.upgradeExitCodeHash = upgradeExitCodeHash(registry);
    s.tries = &registry.get<CheckInLockout>();
    s.clinicLocale = [] { return ClinicConfig::instance().defaultLocale; };
    s.now = [] { return SyncClock::now(); };
    s.openPatientMode = [](QWidget* from, QString interviewId) -> QCoro::Task<> {
      Router* router = RouterView::of(from);
      if (!router) co_return;
      // Awaited, unlike the staff's way in, so the tablet's task lasts until the push completes
      // and a failure reaches it. For interview 42 the route is
      // /interviews/42/patient?from=check-in, where the query marks that it came from the tablet.
      co_await router->push(QStringLiteral("/interviews/") + interviewId + QStringLiteral("/patient?from=check-in"));
    };
    s.leave = [](QWidget* from) {
      Router* router = RouterView::of(from);
      if (!router) return;
      // Pops whenever something lies underneath, with no test for the report page as in patient
      // mode, since what lies below the tablet is whatever staff opened it from.
      if (router->canPop()) router->pop();
      else router->go(QStringLiteral("/home"));
    };
    return new SelfCheckInPage(std::move(s));
  });
  // What the visit's wrap-up shows of the next interview: the questions
  // still open for it and the past visits nobody recorded.
  registry.registerLazySingleton<WrapupFactsExtras>([&registry] {
    auto extras = std::make_unique<WrapupFactsExtras>();
    extras->openAsks = [](const std::vector<InterviewItem>& items, const QList<ClinicalEntry>& signedRows,
                          const QList<VisitNote>& streamAsks) {
      QList<QString> texts;
      // Only the wording is passed on, in the order openAsks gives, so the wrap-up does not depend
      // on the interview's own types. No open question gives an empty list.
      for (const NextAsk& ask : openAsks(items, signedRows, streamAsks)) texts.append(ask.text);
      return texts;
    };
    extras->unrecordedVisits = [&registry](std::optional<QString> appointmentId, bool fa, DateTime now,
                                           QString patientId) -> QCoro::Task<QList<QString>> {
      QList<QString> labels;
      // Asks the same gatherer that serves the starter, so the wrap-up and the next interview
      // agree on which visits went unrecorded. The parameters are taken by value and moved on,
      // which keeps them valid across the wait.
      for (const UnrecordedVisit& visit : co_await registry.get<InterviewContextGatherer>().unrecordedVisitsFor(
               std::move(appointmentId), fa, now, std::move(patientId)))
        labels.append(visit.label);
      co_return labels;
    };
    return extras;
  });
}

}  // namespace qiv
