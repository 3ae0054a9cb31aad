// What the team writes and collects beside the chart: SOAP notes, visit notes, patient
// documents and consents, each store built over the local database, sync and
// the member's rights.

#include "app/injection/setup_injection.h"
#include "app/routing/page_registry.h"
#include "app/session/session_services.h"
#include "core/di/service_registry.h"
#include "core/utils/detached_task.h"
#include "data/access/access.h"
#include "data/access/permissions.h"
#include "data/appointments/appointment_repository.h"
#include "data/clinical_notes/offline_clinical_note_repository.h"
#include "data/clinical_notes/offline_dot_phrase_macro_repository.h"
#include "data/clinical_notes/offline_visit_note_repository.h"
#include "data/consents/offline_consent_repository.h"
#include "data/documents/offline_patient_document_repository.h"
#include "data/local/app_database.h"
#include "data/local/tables/clinic_members_table.h"
#include "data/local/tables/providers_table.h"
#include "data/local/watched_query.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"
#include "domain/charting/chart_rights.h"
#include "domain/charting/clinical_record_repository.h"
#include "domain/charting/plan_ports.h"
#include "domain/consults/consult_case_repository.h"
#include "domain/entities/patient.h"
#include "domain/forms/form_submission_repository.h"
#include "domain/forms/intake_form_repository.h"
#include "domain/imaging/radiograph_repository.h"
#include "domain/interview/interview_repository.h"
#include "domain/messaging/communication_log_repository.h"
#include "domain/patients/patient_context_builder.h"
#include "domain/patients/patient_repository.h"
#include "domain/perio/perio_exam_repository.h"
#include "domain/prescriptions/prescription_repository.h"
#include "presentation/features/clinical_notes/clinical_notes_page.h"
#include "presentation/features/forms/form_view_page.h"
#include "presentation/features/forms/patient_forms_page.h"
#include "presentation/features/timeline/patient_timeline_page.h"
#include "presentation/shared/dictation/dictation_bar.h"

namespace qiv {
namespace {

// The clinic's members and providers as the timeline names authors: read
// from the local tables until the team feature hands over its own watches.
TimelineWatch<ClinicMember> watchMembers(AppDatabase& db) {
  // The set names the table that the callback reads. If the callback comes to read another table,
  // that name belongs in the set too.
  auto query = std::make_unique<WatchedQuery<TimelineBatch<ClinicMember>>>(
      db, QSet<QString>{QStringLiteral("clinic_members")}, [](Connection& c) {
        TimelineBatch<ClinicMember> batch;
        // Leaves out deleted members, unlike watchProviders below, which reads every row.
        for (const auto& row : c.selectRows<ClinicMembersTable>(QStringLiteral("WHERE deleted = 0"))) {
          // Copies just these five fields; any others in ClinicMember keep their defaults, so a
          // timeline feature that needs more of a member must add it here.
          ClinicMember m;
          m.id = row.id;
          m.clinicId = row.clinicId;
          m.userId = row.userId;
          m.providerId = row.providerId;
          m.displayName = row.displayName;
          batch.rows.append(m);
        }
        return batch;
      });
  // The local pointer is moved into the returned watch, so the caller takes over the query.
  return query;
}

TimelineWatch<Provider> watchProviders(AppDatabase& db) {
  // Deleted providers too: old records keep their names.
  auto query = std::make_unique<WatchedQuery<TimelineBatch<Provider>>>(
      db, QSet<QString>{QStringLiteral("providers")}, [](Connection& c) {
        // Provider is filled by position, with its fourth value left empty. A change in the order
        // of its fields must be followed here.
        TimelineBatch<Provider> batch;
        for (const auto& row : c.selectRows<ProvidersTable>())
          batch.rows.append(Provider{row.id, row.name, row.title, std::nullopt, row.active});
        return batch;
      });
  return query;
}

// Builds the note services for both the notes page and the timeline, with a new set on each call.
// A service needed in both places is added here once. The context builder and the dictation bar
// are optional and stay unset when not registered.
ClinicalNotesDeps notesDeps(ServiceRegistry& registry) {
  ClinicalNotesDeps deps{.notes = registry.get<ClinicalNoteRepository>(), .rights = registry.get<ChartWriteRights>()};
  deps.macros = &registry.get<DotPhraseMacroRepository>();
  if (registry.isRegistered<PatientContextBuilder>()) deps.context = &registry.get<PatientContextBuilder>();
  deps.session = &registry.get<ClinicSession>();
  // A function, so each call reads the numbering in force then, even if the clinic changed it
  // while the page was open.
  deps.numbering = [] { return ClinicConfig::instance().toothNumbering; };
  if (registry.isRegistered<DictationBarDeps>()) deps.dictation = &registry.get<DictationBarDeps>();
  // The id is taken by value because the coroutine may suspend during the lookup, when a caller's
  // string could already be gone.
  deps.patientName = [&registry](QString patientId) -> QCoro::Task<QString> {
    const std::optional<Patient> p = co_await registry.get<PatientRepository>().getPatientById(patientId);
    // An unknown patient gives an empty name, not an error. Trimming removes outer blanks, so a
    // full name of "Sara " comes back as "Sara".
    co_return p ? p->fullName().trimmed() : QString();
  };
  return deps;
}

// Turns a consult repository into a timeline feed for any case type, so pathology and etiology
// share one conversion. The feed keeps the bare pointer, and the repository must outlive it.
template <typename Case>
TimelineFeed<Case> consultFeedOf(ConsultCaseRepository<Case>* cases) {
  return [cases](const QString& id) -> TimelineWatch<Case> {
    // Converts each watched value into the timeline's batch type. The error is carried along with
    // the rows; dropping it would make a failed read look like a patient without consults.
    return ValueWatch<TimelineBatch<Case>>::mapped(cases->watchCasesForPatient(id), [](const Watched<Case>& w) {
      return TimelineBatch<Case>{QList<Case>(w.rows.begin(), w.rows.end()), w.error};
    });
  };
}

// The timeline's sources that this build has; the others stay empty and the
// timeline says they are not on this device yet.
TimelineSources timelineSources(ServiceRegistry& registry) {
  // Starts with every feed unset and fills in those whose repository is registered. Nothing is
  // watched yet: a feed opens its watch when it is called with a patient id. The checks run on
  // each call of this function, so a feature registered later shows up the next time a timeline is
  // opened.
  TimelineSources s;
  if (registry.isRegistered<AppointmentRepository>()) {
    auto* appointments = &registry.get<AppointmentRepository>();
    s.appointments = timelineFeedOf<Appointment>(
        [appointments](const QString& id) { return appointments->watchAppointmentsForPatient(id); });
  }
  // Notes, consents and documents are fetched without a check because registerClinicalNotes
  // registers their repositories itself. Sources that belong to other features need the
  // isRegistered check.
  auto* notes = &registry.get<ClinicalNoteRepository>();
  s.notes = timelineFeedOf<ClinicalNote>([notes](const QString& id) { return notes->watchNotesForPatient(id); });
  auto* consents = &registry.get<ConsentRepository>();
  s.consents = timelineFeedOf<Consent>([consents](const QString& id) { return consents->watchConsentsForPatient(id); });
  if (registry.isRegistered<IntakeFormRepository>()) {
    auto* intakes = &registry.get<IntakeFormRepository>();
    s.intakeForms =
        timelineFeedOf<IntakeForm>([intakes](const QString& id) { return intakes->watchFormsForPatient(id); });
  }
  if (registry.isRegistered<FormSubmissionRepository>()) {
    auto* forms = &registry.get<FormSubmissionRepository>();
    s.forms =
        timelineFeedOf<FormSubmission>([forms](const QString& id) { return forms->watchSubmissionsForPatient(id); });
  }
  auto* documents = &registry.get<PatientDocumentRepository>();
  s.documents = timelineFeedOf<PatientDocument>(
      [documents](const QString& id) { return documents->watchDocumentsForPatient(id); });
  if (registry.isRegistered<ClinicalRecordRepository>()) {
    auto* records = &registry.get<ClinicalRecordRepository>();
    // The chart's repository reports Watched values, so they are repacked here: the rows are
    // copied into a QList and the error goes with them. The films below are handled in the same
    // way.
    s.chart = [records](const QString& id) -> TimelineWatch<ClinicalRecord> {
      return ValueWatch<TimelineBatch<ClinicalRecord>>::mapped(
          records->watchRecordsForPatient(id), [](const Watched<ClinicalRecord>& w) {
            return TimelineBatch<ClinicalRecord>{QList<ClinicalRecord>(w.rows.begin(), w.rows.end()), w.error};
          });
    };
  }
  if (registry.isRegistered<RadiographRepository>()) {
    auto* films = &registry.get<RadiographRepository>();
    s.radiographs = [films](const QString& id) -> TimelineWatch<Radiograph> {
      return ValueWatch<TimelineBatch<Radiograph>>::mapped(
          films->watchRadiographsForPatient(id), [](const Watched<Radiograph>& w) {
            return TimelineBatch<Radiograph>{QList<Radiograph>(w.rows.begin(), w.rows.end()), w.error};
          });
    };
  }
  // The patient's AI consults, each opening its result page.
  if (registry.isRegistered<PathologyRepository>())
    s.pathology = consultFeedOf<PathologyCase>(&registry.get<PathologyRepository>());
  if (registry.isRegistered<EtiologyRepository>())
    s.etiology = consultFeedOf<EtiologyCase>(&registry.get<EtiologyRepository>());
  if (registry.isRegistered<PerioExamRepository>()) {
    auto* perio = &registry.get<PerioExamRepository>();
    s.perio = timelineFeedOf<PerioExam>([perio](const QString& id) { return perio->watchExamsForPatient(id); });
  }
  if (registry.isRegistered<CommunicationLogRepository>()) {
    auto* log = &registry.get<CommunicationLogRepository>();
    // This watch delivers a plain list with no error beside it, so the batch's error keeps its
    // default. The entries are reduced to the six values the timeline's message takes, given by
    // position: id, channel, status, subject, time sent and author.
    s.communications = [log](const QString& id) -> TimelineWatch<TimelineMessage> {
      return ValueWatch<TimelineBatch<TimelineMessage>>::mapped(
          log->watchForPatient(id), [](const QList<CommunicationEntry>& entries) {
            TimelineBatch<TimelineMessage> batch;
            for (const CommunicationEntry& e : entries)
              batch.rows.append({e.id, e.channel, e.status, e.subject, e.sentAt, e.createdBy});
            return batch;
          });
    };
  }
  if (registry.isRegistered<LedgerRepository>()) {
    auto* ledger = &registry.get<LedgerRepository>();
    s.ledger = timelineFeedOf<LedgerEntry>([ledger](const QString& id) { return ledger->watchLedgerForPatient(id); });
  }
  if (registry.isRegistered<TreatmentPlanRepository>()) {
    auto* plans = &registry.get<TreatmentPlanRepository>();
    s.plans = timelineFeedOf<TreatmentPlan>([plans](const QString& id) { return plans->watchPlansForPatient(id); });
  }
  if (registry.isRegistered<PrescriptionRepository>()) {
    auto* prescriptions = &registry.get<PrescriptionRepository>();
    s.prescriptions = timelineFeedOf<Prescription>(
        [prescriptions](const QString& id) { return prescriptions->watchPrescriptionsForPatient(id); });
  }
  // The patient's pre-visit interviews, but for those erased at the patient's request.
  if (registry.isRegistered<InterviewRepository>()) {
    auto* interviews = &registry.get<InterviewRepository>();
    // Like the communication log, this watch delivers bare rows, so the batch's error keeps its
    // default.
    s.interviews = [interviews](const QString& id) -> TimelineWatch<TimelineInterview> {
      return ValueWatch<TimelineBatch<TimelineInterview>>::mapped(
          interviews->watchForPatient(id), [](const std::vector<Interview>& rows) {
            TimelineBatch<TimelineInterview> batch;
            // The third value is left as an empty string, and the fourth is true for any urgency
            // other than none. Of three interviews, one tombstoned, one with urgency none and one
            // with a higher tier, two rows result, flagged false and true.
            for (const Interview& i : rows)
              if (!i.isTombstoned())
                batch.rows.append({i.id, enumName(i.kind), QString(), i.urgency != UrgencyTier::none, i.startedAt});
            return batch;
          });
    };
  }
  // Members and providers belong to the clinic, not to one patient, so these two feeds take no id.
  // Each call opens a new query on the local database, which must outlive it.
  auto* db = &registry.get<AppDatabase>();
  s.members = [db] { return watchMembers(*db); };
  s.providers = [db] { return watchProviders(*db); };
  return s;
}

}  // namespace

// Registers the five stores and adds the two pages that read them. The stores are lazy, so the
// database, sync engine, session and permissions need to be registered only by the time a store is
// first fetched. SessionWakers and PageRegistry are fetched right away and must be registered
// before this call.
void registerClinicalNotes(ServiceRegistry& registry) {
  registry.registerLazySingleton<ClinicalNoteRepository>([&registry] {
    return std::make_unique<OfflineClinicalNoteRepository>(registry.get<AppDatabase>(), registry.get<SyncEngine>(),
                                                           registry.get<ClinicSession>(), registry.get<Permissions>());
  });
  // Unlike the other four stores, this one is built without Permissions.
  registry.registerLazySingleton<DotPhraseMacroRepository>([&registry] {
    return std::make_unique<OfflineDotPhraseMacroRepository>(registry.get<AppDatabase>(), registry.get<SyncEngine>(),
                                                             registry.get<ClinicSession>());
  });
  registry.registerLazySingleton<VisitNoteRepository>([&registry] {
    return std::make_unique<OfflineVisitNoteRepository>(registry.get<AppDatabase>(), registry.get<SyncEngine>(),
                                                        registry.get<ClinicSession>(), registry.get<Permissions>());
  });
  registry.registerLazySingleton<PatientDocumentRepository>([&registry] {
    return std::make_unique<OfflinePatientDocumentRepository>(registry.get<AppDatabase>(), registry.get<SyncEngine>(),
                                                              registry.get<ClinicSession>(),
                                                              registry.get<Permissions>());
  });
  registry.registerLazySingleton<ConsentRepository>([&registry] {
    return std::make_unique<OfflineConsentRepository>(registry.get<AppDatabase>(), registry.get<SyncEngine>(),
                                                      registry.get<ClinicSession>(), registry.get<Permissions>());
  });
  // Built when a session starts, so pulled rows of their tables have a handler.
  auto& wakers = registry.get<SessionWakers>();
  // Every store registered above has its line here. A new one needs the same, since a lazy
  // singleton is otherwise not built until something first asks for it.
  wakers.add<ClinicalNoteRepository>();
  wakers.add<DotPhraseMacroRepository>();
  wakers.add<VisitNoteRepository>();
  wakers.add<PatientDocumentRepository>();
  wakers.add<ConsentRepository>();

  // The notes of one patient; drafting from the chart only where the chart's
  // context builder is registered.
  registry.get<PageRegistry>().add(QStringLiteral("ClinicalNotesPage"), [&registry](const PageRequest& r) -> QWidget* {
    ClinicalNotesDeps deps = notesDeps(registry);
    // Kept as a QVariant to tell a missing argument from an empty one. Without noteId the page
    // gets nullopt; with noteId set to "" it gets an optional that holds an empty string.
    const QVariant note = r.args.value(QStringLiteral("noteId"));
    // Missing arguments fall back quietly: no patientId gives an empty id, and no startNew gives
    // false.
    return new ClinicalNotesPage(r.args.value(QStringLiteral("patientId")).toString(), std::move(deps),
                                 note.isValid() ? std::optional<QString>(note.toString()) : std::nullopt,
                                 r.args.value(QStringLiteral("startNew")).toBool());
  });

  // One patient's timeline over every source this build has.
  registry.get<PageRegistry>().add(
      QStringLiteral("PatientTimelinePage"), [&registry](const PageRequest& r) -> QWidget* {
        TimelineDeps deps;
        // The set of sources is fixed when the page is built; an open timeline does not pick up a
        // feature registered afterwards.
        deps.sources = timelineSources(registry);
        if (registry.isRegistered<Access>()) deps.access = &registry.get<Access>();
        // The same services the notes page gets, but a separate set that belongs to this timeline.
        deps.notes.emplace(notesDeps(registry));
        // A plain value here, unlike the function in notesDeps: the timeline itself keeps the
        // numbering in force when it was opened, while its note services ask again on each call.
        deps.numbering = ClinicConfig::instance().toothNumbering;
        if (registry.isRegistered<PatientRepository>()) deps.patients = &registry.get<PatientRepository>();
        // Copied out of the request because the form callback below keeps its own copy and can run
        // long after this builder has returned.
        const QString patientId = r.args.value(QStringLiteral("patientId")).toString();
        // A signed form's event opens the form read-only.
        if (registry.isRegistered<FormViewPages>() && registry.isRegistered<FormSubmissionRepository>())
          deps.openForm = [&registry, patientId](QWidget* from, const QString& id) {
            // The callback is no coroutine and cannot wait, so the task is started detached, with
            // the two strings as its labels. Both services were checked when the page was built
            // but are fetched only when a form is opened. If either was missing, openForm stays
            // unset.
            startDetached(openFormView(from, &registry.get<FormSubmissionRepository>(),
                                       registry.get<FormViewPages>().build, patientId, id),
                          QStringLiteral("Timeline"), QStringLiteral("open a form"));
          };
        return new PatientTimelinePage(patientId, std::move(deps));
      });
}

}  // namespace qiv
