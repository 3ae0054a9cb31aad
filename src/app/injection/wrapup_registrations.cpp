// The visit wrap-up's store, built when a session starts so that pulled
// visit records find their handler from sign-in, and its catalog, read once
// per run by whoever asks first; the facts reader over the app's stores; and
// the state holder each wrap-up screen makes of them.

#include "app/injection/plan_services.h"
#include "app/injection/setup_injection.h"
#include "app/injection/wrapup_signer_stores.h"
#include "app/routing/page_registry.h"
#include "app/session/session_services.h"
#include "backend/backend_client.h"
#include "core/di/service_registry.h"
#include "core/settings/preferences.h"
#include "core/utils/app_date.h"
#include "data/access/access.h"
#include "data/access/permissions.h"
#include "data/analytics/operations_service.h"
#include "data/appointments/appointment_repository.h"
#include "data/follow_ups/follow_up_repository.h"
#include "data/follow_ups/offline_follow_up_repository.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "data/prescriptions/patient_safety_watch.h"
#include "data/prescriptions/rx_patient_safety_reader.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "data/session/staff_names.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_engine.h"
#include "data/sync/sync_timers.h"
#include "data/team/own_provider_link.h"
#include "data/wrapup/offline_visit_wrapup_repository.h"
#include "data/wrapup/visit_history_filing.h"
#include "data/wrapup/visit_wrapup_signer.h"
#include "data/wrapup/visit_wrapup_stages.h"
#include "data/wrapup/wrapup_catalog_loader.h"
#include "data/wrapup/wrapup_facts_reader.h"
#include "domain/access/permission_catalog.h"
#include "domain/ai/ai_availability.h"
#include "domain/alerts/patient_alert_repository.h"
#include "domain/charting/chart_rights.h"
#include "domain/charting/clinical_record_repository.h"
#include "domain/charting/plan_ports.h"
#include "domain/clinical_notes/clinical_note_repository.h"
#include "domain/clinical_notes/visit_note_repository.h"
#include "domain/consents/consent_repository.h"
#include "domain/entities/visit_record.h"
#include "domain/forms/intake_form_repository.h"
#include "domain/interview/filing_plan.h"
#include "domain/interview/interview_repository.h"
#include "domain/lab_cases/lab_case_repository.h"
#include "domain/patients/patient_repository.h"
#include "domain/prescriptions/prescription_repository.h"
#include "domain/team/clinic_member_repository.h"
#include "presentation/features/board/front_desk_seams.h"
#include "presentation/features/follow_ups/end_of_visit_sheet.h"
#include "presentation/features/prescription/rx_drug_picker.h"
#include "presentation/features/visit_wrapup/assist/assist_cubit.h"
#include "presentation/features/visit_wrapup/assist/assist_page.h"
#include "presentation/features/visit_wrapup/cubit/visit_wrapup_cubit.h"
#include "presentation/features/visit_wrapup/elements/carry_over_card.h"
#include "presentation/features/visit_wrapup/elements/narrative_line_box.h"
#include "presentation/features/visit_wrapup/pages/patient_records_page.h"
#include "presentation/features/visit_wrapup/pages/visit_wrapup_page.h"
#include "presentation/features/visit_wrapup/pages/wrapups_due_page.h"
#include "presentation/features/visit_wrapup/wrapup_launcher.h"
#include "presentation/shared/dictation/dictation_bar.h"
#include "presentation/shared/records/appointment_type_source.h"
#include "presentation/shared/records/interview_labels.h"
#include "uikit/pdf/pdf_export.h"

#include <QPointer>

namespace qiv {

namespace {

// Wires the visit wrap-up: its record store, stage runner, catalog, facts reader, signer and
// launcher, and the pages that use them. The screens share one VisitWrapupRepository, while the
// state holders are made per screen from dependencies gathered out of the registry at that moment.
// Signing goes through the stores bundled by wrapupSignerStores, and the ways into a wrap-up go
// through WrapupLauncher. SessionWakers and PageRegistry must be obtainable when registerWrapup
// runs; the other services are looked up later, so they may be registered after it. The lambdas
// refer to the registry, which must outlive them.
QCoro::Task<bool> mayWriteClinical(ServiceRegistry& registry, QString patientId) {
  // The awaited value is a blocker, so the answer is turned round: a blocker present gives false,
  // none gives true.
  co_return !(co_await chartWriteBlockerForPatient(registry.get<ChartWriteRights>(), std::move(patientId)));
}

// The picker over the patient's safety picture as signing reads it, read
// afresh when it opens: what was told or filed since the wrap-up opened counts.
QCoro::Task<std::optional<QList<Medication>>> pickDrugsFor(QWidget* over, RxPatientSafetyReader* safety,
                                                           QString patientId, Preferences* preferences, QString typed,
                                                           QList<Medication> onVisit) {
  // The load below suspends, and the screen may be destroyed meanwhile; a plain pointer would then
  // dangle, while QPointer turns null.
  QPointer<QWidget> screen(over);
  // The language is read from `over` before the suspension, while the widget is still there.
  RxPatientSafety picture = co_await safety->load(std::move(patientId), AppDate::isFa(over));
  // A closed screen yields nullopt and no picker, since there is nothing left to open it over.
  if (!screen) co_return std::nullopt;
  co_return co_await showDrugPicker(screen, std::move(picture), preferences, std::move(typed), std::move(onVisit));
}

// The follow-up is taken by value so that it lives in the coroutine's frame across the await; the
// calling lambda's own parameter is gone once it returns the task.
QCoro::Task<> bookAssistFollowUp(ServiceRegistry& registry, AssistFollowUp f) {
  ManualFollowUpOptions options;
  // The id comes from the caller and is not made here, which lets the caller name the same
  // follow-up again, as deleteManual requires an id.
  options.id = f.id;
  options.sourceId = f.sourceId;
  options.handlerRole = QStringLiteral("dentist");
  co_await registry.get<OfflineFollowUpRepository>().addManual(f.due, f.note, f.patientId, f.providerId, options);
}

}  // namespace

// The repository is a parameter so that the caller decides which one the record is written
// through. The stores fetched without a test must be registered; follow-ups may be null and filing
// may be an empty HistoryFiling. Those two tests are made once, when the bundle is built, so a
// later registration does not reach a bundle already handed out.
VisitWrapupSigner::Stores wrapupSignerStores(ServiceRegistry& registry, VisitWrapupRepository& wrapups) {
  // Designated initialisers have to follow the order in which Stores declares its members, so a
  // new store goes in at its declared place.
  return VisitWrapupSigner::Stores{
      .wrapups = wrapups,
      .appointments = registry.get<AppointmentRepository>(),
      .plans = registry.get<TreatmentPlanRepository>(),
      .chart = registry.get<ClinicalRecordRepository>(),
      .notes = registry.get<ClinicalNoteRepository>(),
      .prescriptions = registry.get<PrescriptionRepository>(),
      .consents = registry.get<ConsentRepository>(),
      .labs = registry.get<LabCaseRepository>(),
      .permissions = registry.get<Permissions>(),
      .followUps =
          registry.isRegistered<OfflineFollowUpRepository>() ? &registry.get<OfflineFollowUpRepository>() : nullptr,
      .filing = registry.isRegistered<HistoryFiling>() ? registry.get<HistoryFiling>() : HistoryFiling{},
      .holdSideWrites =
          [&registry](QString recordId, QString patientId) {
            // The sync engine is looked up when the hold is asked for, not when the bundle is
            // built.
            return registry.get<SyncEngine>().holdSideWrites(std::move(recordId), std::move(patientId));
          },
      .signerProviderId =
          [&registry] {
            // The signer's provider is worked out at the call from the session as it then stands;
            // without a member repository the lookup gets null and has the session alone to go by.
            return ownProviderForWork(registry.get<ClinicSession>(), registry.isRegistered<ClinicMemberRepository>()
                                                                         ? &registry.get<ClinicMemberRepository>()
                                                                         : nullptr);
          }};
}

void registerWrapup(ServiceRegistry& registry) {
  registry.registerLazySingleton<VisitWrapupRepository>([&registry] {
    return std::make_unique<OfflineVisitWrapupRepository>(registry.get<AppDatabase>(), registry.get<SyncEngine>(),
                                                          registry.get<ClinicSession>(), registry.get<Permissions>());
  });
  // The registration above is lazy, so this listing is what brings the repository up with the
  // session and not at the first wrap-up screen.
  registry.get<SessionWakers>().add<VisitWrapupRepository>();
  registry.registerLazySingleton<VisitWrapupStages>([&registry] {
    // Handed over as a getter, so a stage call reaches the functions client that the backend
    // client holds at that moment.
    return std::make_unique<SupabaseVisitWrapupStages>(
        [&registry]() -> FunctionsClient& { return registry.get<BackendClient>().functions(); },
        std::make_shared<QtSyncTimers>());
  });
  // One loader serves the wrap-up holders, the launcher and the assist page, which is what lets
  // them share a single read.
  registry.registerLazySingleton<WrapupCatalogLoader>([] { return std::make_unique<WrapupCatalogLoader>(); });
  registry.registerLazySingleton<WrapupFactsReader>([&registry] {
    // The safety sources come from the same RxPatientSafetyReader that the drug picker loads from,
    // so the facts and the picker draw on the same stores.
    return std::make_unique<WrapupFactsReader>(
        registry.get<AppDatabase>(), registry.get<InterviewRepository>(), registry.get<VisitWrapupRepository>(),
        registry.get<IntakeFormRepository>(), registry.get<RxPatientSafetyReader>().sources(), &registry);
  });
  registry.registerLazySingleton<HistoryFiling>([&registry] {
    return std::make_unique<HistoryFiling>(visitHistoryFiling(
        registry.get<IntakeFormRepository>(), registry.get<PatientAlertRepository>(),
        [](bool fa, const VisitRecord& record) {
          // The day is that of the visit itself, not of the signing, written for the language of
          // the filing.
          const QString day = AppDate::formatAtFor(record.occurredAt, fa);
          // Each branch fills its own %1: with fa false and a day written "3 May", the source
          // reads "From the visit wrap-up of 3 May, signed by the dentist".
          return interviewFilingWords(
              fa, fa ? QStringLiteral("از جمع‌بندی ویزیت %1، با امضای دندان‌پزشک")
                           .arg(day)
                     : QStringLiteral("From the visit wrap-up of %1, signed by the dentist").arg(day));
        }));
  });
  registry.registerLazySingleton<VisitWrapupSigner>([&registry] {
    // The stores are collected when the signer is first asked for. Follow-ups must be registered
    // by then to be part of signing; the history filing already is, by the registration above.
    return std::make_unique<VisitWrapupSigner>(wrapupSignerStores(registry, registry.get<VisitWrapupRepository>()));
  });
  // A single timers object, shared by the wrap-up holders and the narrative line box.
  registry.registerLazySingleton<VisitWrapupTimers>(
      [] { return std::make_unique<VisitWrapupTimers>(VisitWrapupTimers{std::make_shared<QtSyncTimers>()}); });
  // Each wrap-up screen's own holder, with the member and the clinic's
  // procedure catalog as they are when it opens.
  registry.registerLazySingleton<VisitWrapupCubits>([&registry] {
    auto cubits = std::make_unique<VisitWrapupCubits>();
    // A function and not a filled struct, so the user id and the other values below are read anew
    // when it is called, and a holder made after a change of member does not inherit the earlier
    // one's.
    cubits->deps = [&registry] {
      VisitWrapupCubit::Deps d;
      d.wrapups = &registry.get<VisitWrapupRepository>();
      d.notes = &registry.get<VisitNoteRepository>();
      d.readFacts = [&registry](VisitRecord record, bool fa) {
        return registry.get<WrapupFactsReader>().read(std::move(record), fa);
      };
      d.catalog = [&registry] { return registry.get<WrapupCatalogLoader>().load(); };
      d.stages = &registry.get<VisitWrapupStages>();
      d.storeRun = [&registry](Json run, QString recordId, QString patientId) {
        // The job owns the run and both ids, because storeRun's parameters are gone once it has
        // returned the task. The run is applied on the connection that the database hands to the
        // job.
        return registry.get<AppDatabase>().run([run = std::move(run), recordId, patientId](Connection& c) {
          OfflineVisitWrapupRepository::applyStageRun(c, run, recordId, patientId);
        });
      };
      d.signer = &registry.get<VisitWrapupSigner>();
      // Fixed when the dependencies are made, whereas `maySign` and `writeBlocker` below ask again
      // at the call and so follow a change of rights while the screen is open.
      d.userId = registry.get<ClinicSession>().userId;
      // Reads the clinic's configuration at the call, so no copy of the catalog is held in the
      // dependencies.
      d.procedures = [] { return ClinicConfig::instance().procedureCatalog; };
      d.maySign = [&registry] { return registry.get<Permissions>().can(Capability::visitSign); };
      // Gives the blocker itself and not a yes or no, so the holder can tell what stands in the
      // way.
      d.writeBlocker = [&registry](QString patientId) {
        return chartWriteBlockerForPatient(registry.get<ChartWriteRights>(), std::move(patientId));
      };
      d.timers = registry.get<VisitWrapupTimers>().timers;
      // The launcher, the narrative box, the links, the assist page and the records page take
      // their time from SyncClock too, so times compared between them come from one clock.
      d.now = [] { return SyncClock::now(); };
      return d;
    };
    return cubits;
  });

  // The one way into a visit's wrap-up, also what day views show of it.
  registry.registerLazySingleton<WrapupLauncher>([&registry] {
    WrapupLauncher::Deps d;
    // The launcher is a singleton that keeps these pointers, so the services behind them must live
    // as long as it does.
    d.wrapups = &registry.get<VisitWrapupRepository>();
    d.catalog = [&registry] { return registry.get<WrapupCatalogLoader>().load(); };
    d.types = [] { return AppointmentTypeSource::load(); };
    d.appointmentsOf = [&registry](QString patientId) {
      return registry.get<AppointmentRepository>().getAppointmentsForPatient(std::move(patientId));
    };
    // Without the operations service `backlog` stays unset. The test is made when the launcher is
    // built, so that service has to be registered before the launcher is first asked for.
    if (registry.isRegistered<OperationsService>())
      d.backlog = [&registry] { return registry.get<OperationsService>().wrapupBacklogForMe(); };
    d.now = [] { return SyncClock::now(); };
    // Access, Permissions, the session and the staff names are resolved now and kept as pointers;
    // the lambdas still read their current state when called.
    Access* access = &registry.get<Access>();
    // Opening and signing are separate rights: a member with "patients.wrapup" but without
    // visitSign gets true here and false from `maySign`.
    d.mayOpen = [access] { return access->canSee(QStringLiteral("patients.wrapup")); };
    Permissions* permissions = &registry.get<Permissions>();
    d.maySign = [permissions] { return permissions->can(Capability::visitSign); };
    ClinicSession* session = &registry.get<ClinicSession>();
    // Read through the session at the call, so a provider linked after the launcher was built is
    // seen.
    d.memberProviderId = [session] { return session->providerId; };
    StaffNames* staff = &registry.get<StaffNames>();
    d.providerMaySign = [staff](const std::optional<QString>& providerId) -> std::optional<bool> {
      // The shared pointer keeps this roster alive through the check, even if StaffNames takes up
      // another one meanwhile.
      const std::shared_ptr<const MemberRoster> roster = staff->roster();
      // No roster yet means unknown, which is not the same as "may not sign": the caller gets
      // nullopt and can tell it from false.
      if (!roster) return std::nullopt;
      return roster->providerMaySign(providerId, &memberHoldsNamed);
    };
    d.watchTypes = [] { return AppointmentTypeSource::watch(); };
    d.notes = &registry.get<VisitNoteRepository>();
    // Asked at the call and not stored, because the launcher may outlast the member who was signed
    // in when it was built.
    d.userId = [&registry] { return registry.get<ClinicSession>().userId; };
    return std::make_unique<WrapupLauncher>(std::move(d));
  });
  // VisitWrapups is answered by the launcher registered just above, so its users need not know the
  // launcher's type.
  registry.registerLazyAs<VisitWrapups, WrapupLauncher>();

  // The narrative line box of the screens beside the wrap-up (the interview
  // report, the assist page): its stores, the launcher's record making, the
  // member's write check and the wrap-up's save timers.
  registry.registerLazySingleton<NarrativeLineDeps>([&registry] {
    NarrativeLineDeps d;
    d.wrapups = &registry.get<VisitWrapupRepository>();
    d.notes = &registry.get<VisitNoteRepository>();
    d.appointmentsOf = [&registry](QString patientId) {
      return registry.get<AppointmentRepository>().getAppointmentsForPatient(std::move(patientId));
    };
    // This builds the launcher if nobody has asked for it yet. The dependency has to stay one-way:
    // the launcher's factory does not ask for NarrativeLineDeps, and doing so would make the two
    // wait on each other.
    WrapupLauncher* launcher = &registry.get<WrapupLauncher>();
    d.ensureVisitRecord = [launcher](Appointment appointment) {
      return launcher->ensureVisitRecord(std::move(appointment));
    };
    d.writeBlocker = [&registry](QString patientId) {
      return chartWriteBlockerForPatient(registry.get<ChartWriteRights>(), std::move(patientId));
    };
    Access* access = &registry.get<Access>();
    d.watchAccess = [access](QObject* context, std::function<void()> changed) {
      // `context` owns the connection: Qt drops it when that object is destroyed, so `changed` is
      // not called for a screen that has gone. Access itself lives on, and without the context the
      // callback would stay connected to it.
      QObject::connect(access, &Access::revisionChanged, context, [changed = std::move(changed)] { changed(); });
    };
    d.userId = [&registry] { return registry.get<ClinicSession>().userId; };
    // Without dictation registered the pointer keeps its default, and the box has its text entry
    // alone.
    if (registry.isRegistered<DictationBarDeps>()) d.dictation = &registry.get<DictationBarDeps>();
    // The same timers as the wrap-up holders use, so replacing VisitWrapupTimers in the registry
    // changes both.
    d.timers = registry.get<VisitWrapupTimers>().timers;
    d.now = [] { return SyncClock::now(); };
    return std::make_unique<NarrativeLineDeps>(std::move(d));
  });

  // The wrap-up of one visit record, under its patient's route.
  registry.get<PageRegistry>().add(QStringLiteral("VisitWrapupPage"), [&registry](const PageRequest& r) -> QWidget* {
    VisitWrapupPageDeps deps;
    // A holder is built per call, so two open wrap-up pages do not share their state.
    deps.makeCubit = [&registry] { return registry.get<VisitWrapupCubits>().build(); };
    if (registry.isRegistered<DictationBarDeps>()) deps.dictation = &registry.get<DictationBarDeps>();
    deps.pickProcedures = [&registry](QWidget* over) {
      return showProcedurePicker(over, procedurePickerDeps(registry));
    };
    // Preferences may be absent, and the drug picker then receives null; the safety reader below
    // has no such fallback and must be registered before the page opens.
    Preferences* preferences = registry.isRegistered<Preferences>() ? &registry.get<Preferences>() : nullptr;
    RxPatientSafetyReader* safety = &registry.get<RxPatientSafetyReader>();
    // The pointers are captured by value because the picker opens long after this builder has
    // returned and its locals are gone.
    deps.pickDrugs = [preferences, safety](QWidget* over, QString patientId, QString typed, QList<Medication> onVisit) {
      return pickDrugsFor(over, safety, std::move(patientId), preferences, std::move(typed), std::move(onVisit));
    };
    deps.userId = registry.get<ClinicSession>().userId;
    Access* access = &registry.get<Access>();
    deps.watchAccess = [access](QObject* context, std::function<void()> changed) {
      QObject::connect(access, &Access::revisionChanged, context, [changed = std::move(changed)] { changed(); });
    };
    WrapupLauncher* launcher = &registry.get<WrapupLauncher>();
    deps.showNext = [launcher](QWidget* context, QString recordId) {
      return launcher->showNextWrapup(context, std::move(recordId));
    };
    // The front desk's end-of-visit offers (what its seam starts), awaited so
    // that the next wrap-up is offered once they are dealt with.
    if (registry.isRegistered<EndOfVisitSheet>()) {
      // With no sheet registered `endOfVisit` stays unset, and the page has no offers to await
      // before the next wrap-up.
      EndOfVisitSheet* sheet = &registry.get<EndOfVisitSheet>();
      deps.endOfVisit = [sheet](QWidget* root, EndOfVisitRequest request) {
        return sheet->maybeShow(root, std::move(request));
      };
    }
    deps.openBetweenVisits = [launcher](QWidget* context, QString patientId, QString sourceNote) {
      // The first two members of BetweenVisits are left empty; just the third, the source note, is
      // carried over from this page.
      return launcher->openBetweenVisits(context, std::move(patientId), BetweenVisits{{}, {}, std::move(sourceNote)});
    };
    deps.exporter = std::make_shared<PdfExport>(registeredHandover(registry));
    // A request without a recordId gives the page an empty id, not a failure here. The page is
    // created without a parent, so whoever asked for it has to place or delete it.
    return new VisitWrapupPage(std::move(deps), r.args.value(QStringLiteral("recordId")).toString());
  });

  // What links other screens to the wrap-up: the carry-over and the way in.
  registry.registerLazySingleton<WrapupLinkDeps>([&registry] {
    WrapupLinkDeps d;
    d.wrapups = &registry.get<VisitWrapupRepository>();
    Access* access = &registry.get<Access>();
    // The same key as the launcher's `mayOpen`, so a link is not offered to a member whom the
    // launcher would turn away; keep the two in step.
    d.maySee = [access] { return access->canSee(QStringLiteral("patients.wrapup")); };
    d.appointmentsOf = [&registry](QString patientId) {
      return registry.get<AppointmentRepository>().getAppointmentsForPatient(std::move(patientId));
    };
    d.now = [] { return SyncClock::now(); };
    return std::make_unique<WrapupLinkDeps>(std::move(d));
  });

  // The dentist's assist page beside a visit, with its own holder.
  registry.get<PageRegistry>().add(QStringLiteral("AssistPage"), [&registry](const PageRequest& r) -> QWidget* {
    AssistPageDeps deps;
    // Reading the record and the holder's own work go through this one pointer, so both see the
    // same store.
    VisitWrapupRepository* wrapups = &registry.get<VisitWrapupRepository>();
    deps.getRecord = [wrapups](QString recordId) { return wrapups->getRecord(std::move(recordId)); };
    // A task, since the blocker has to be awaited; its result is what `makeCubit` below takes as a
    // plain bool.
    deps.mayWrite = [&registry](QString patientId) { return mayWriteClinical(registry, std::move(patientId)); };
    // The write answer is passed in because this function returns at once and cannot await it. It
    // then stays as given for that holder; a change of rights needs a new answer and a new holder.
    deps.makeCubit = [&registry, wrapups](bool mayWrite) {
      AssistCubit::Deps d;
      d.wrapups = wrapups;
      d.notes = &registry.get<VisitNoteRepository>();
      d.readFacts = [&registry](VisitRecord record, bool fa) {
        return registry.get<WrapupFactsReader>().read(std::move(record), fa);
      };
      d.catalog = [&registry] { return registry.get<WrapupCatalogLoader>().load(); };
      d.appointmentsOf = [&registry](QString patientId) {
        return registry.get<AppointmentRepository>().getAppointmentsForPatient(std::move(patientId));
      };
      d.interviewItems = [&registry](QString interviewId) {
        return registry.get<InterviewRepository>().getItems(std::move(interviewId));
      };
      d.reviewItems = [&registry](std::vector<InterviewItem> items) {
        return registry.get<InterviewRepository>().reviewItems(std::move(items));
      };
      // Booking and dropping fetch the follow-up store without a test, unlike the signer's bundle,
      // so it must be registered before either is used.
      d.bookFollowUp = [&registry](AssistFollowUp f) { return bookAssistFollowUp(registry, std::move(f)); };
      d.dropFollowUp = [&registry](QString id) {
        return registry.get<OfflineFollowUpRepository>().deleteManual(std::move(id));
      };
      d.now = [] { return SyncClock::now(); };
      d.userId = registry.get<ClinicSession>().userId;
      d.mayWrite = mayWrite;
      // Whether the assist is available is settled when the holder is made, not asked again later.
      d.aiOn = assistAvailable();
      return std::make_unique<AssistCubit>(std::move(d));
    };
    deps.alerts = &registry.get<PatientAlertRepository>();
    // Optional: without the streams the page gets no safety pictures, while the alerts set above
    // are required.
    if (registry.isRegistered<PatientSafetyStreams>()) deps.safetyPictures = &registry.get<PatientSafetyStreams>();
    // Asking for this may build the narrative dependencies and, through them, the launcher, so
    // what those need must be registered before the page opens.
    deps.narrative = &registry.get<NarrativeLineDeps>();
    if (registry.isRegistered<DictationBarDeps>()) deps.dictation = &registry.get<DictationBarDeps>();
    return new AssistPage(std::move(deps), r.args.value(QStringLiteral("recordId")).toString());
  });

  // "/wrapups-due": the member's visits still to sign, each opened through the launcher.
  registry.get<PageRegistry>().add(QStringLiteral("WrapupsDuePage"), [&registry](const PageRequest&) -> QWidget* {
    WrapupsDuePageDeps deps;
    // Tested when the page is built, so an operations service registered after the launcher still
    // gives this page its backlog.
    if (registry.isRegistered<OperationsService>())
      deps.backlog = [&registry] { return registry.get<OperationsService>().wrapupBacklogForMe(); };
    deps.appointmentsOf = [&registry](QString patientId) {
      return registry.get<AppointmentRepository>().getAppointmentsForPatient(std::move(patientId));
    };
    WrapupLauncher* launcher = &registry.get<WrapupLauncher>();
    // The page hands over an appointment and not a record id, so finding or making the visit's
    // record is left to the launcher.
    deps.openWrapup = [launcher](QWidget* context, Appointment appointment) {
      return launcher->openVisitWrapup(context, std::move(appointment));
    };
    deps.db = &registry.get<AppDatabase>();
    return new WrapupsDuePage(std::move(deps));
  });

  // "/patients/:id/records": the patient's problems and visit records; every write goes through the launcher.
  registry.get<PageRegistry>().add(QStringLiteral("PatientRecordsPage"), [&registry](const PageRequest& r) -> QWidget* {
    PatientRecordsPageDeps deps;
    deps.wrapups = &registry.get<VisitWrapupRepository>();
    deps.notes = &registry.get<VisitNoteRepository>();
    deps.patients = &registry.get<PatientRepository>();
    // Asked per patient at the time of writing, so the page does not rely on an answer taken when
    // it opened.
    deps.writeBlocker = [&registry](QString patientId) {
      return chartWriteBlockerForPatient(registry.get<ChartWriteRights>(), std::move(patientId));
    };
    deps.maySign = [&registry] { return registry.get<Permissions>().can(Capability::visitSign); };
    deps.now = [] { return SyncClock::now(); };
    if (registry.isRegistered<DictationBarDeps>()) deps.screen.dictation = &registry.get<DictationBarDeps>();
    // The user id is taken once for this page, while `maySign` above is asked again at the call.
    deps.screen.userId = registry.get<ClinicSession>().userId;
    WrapupLauncher* launcher = &registry.get<WrapupLauncher>();
    // Here the caller supplies the whole BetweenVisits start, unlike the wrap-up page, which fills
    // in its source note alone.
    deps.openBetweenVisits = [launcher](QWidget* context, QString patientId, BetweenVisits start) {
      return launcher->openBetweenVisits(context, std::move(patientId), std::move(start));
    };
    return new PatientRecordsPage(std::move(deps), r.args.value(QStringLiteral("patientId")).toString());
  });
}

}  // namespace qiv
