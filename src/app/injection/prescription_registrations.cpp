// Prescriptions: the stores of prescriptions and templates, the patient
// safety picture read from this device's store, the photo service, the
// prescriptions page with its editor and the orphaned-drafts page, and the
// orphaned drafts the alert engine reads.

#include "app/injection/alert_seams.h"
#include "app/injection/rx_rules.h"
#include "app/injection/setup_injection.h"
#include "app/routing/page_registry.h"
#include "app/session/session_services.h"
#include "core/di/service_registry.h"
#include "core/settings/preferences.h"
#include "data/access/access.h"
#include "data/access/doctor_scope.h"
#include "data/access/permissions.h"
#include "data/alerts/alert_fact_seams.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "data/prescriptions/offline_prescription_repository.h"
#include "data/prescriptions/offline_rx_template_repository.h"
#include "data/prescriptions/orphaned_rx_drafts.h"
#include "data/prescriptions/patient_safety_watch.h"
#include "data/prescriptions/rx_patient_safety_reader.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_engine.h"
#include "data/sync/take_backs.h"
#include "domain/alerts/patient_alert_repository.h"
#include "domain/forms/intake_form_repository.h"
#include "domain/interview/interview_repository.h"
#include "domain/patients/patient_repository.h"
#include "domain/prescriptions/rx_interview_facts.h"
#include "domain/team/provider_repository.h"
#include "l10n/qt_translations.h"
#include "presentation/features/clinical_pdf/clinical_pdf.h"
#include "presentation/features/documents/stored_files.h"
#include "presentation/features/patients/patient_photo.h"
#include "presentation/features/prescription/orphaned_rx_drafts_page.h"
#include "presentation/features/prescription/prescription_page.h"
#include "presentation/features/prescription/rx_attachment_service.h"
#include "uikit/files/file_dialogs.h"
#include "uikit/pdf/pdf_export.h"

#include <QStandardPaths>

namespace qiv {

// Wires the prescription stores, the safety picture and both pages to shared rule callbacks.
// rxRules turns rights, session and configuration into functions evaluated when called; the editor
// and both pages get a set from it. registerPrescriptions registers lazy services first, names two
// of them to the session wakers, fills the alert engine's seam and then adds the pages. The
// wakers, the database, the session and the page registry are fetched during that call, so they
// must be registered earlier.
RxRules rxRules(ServiceRegistry& registry) {
  RxRules r;
  Permissions* rights = &registry.get<Permissions>();
  ClinicSession* session = &registry.get<ClinicSession>();
  Database* db = &registry.get<AppDatabase>();
  // Answers for the right alone, without regard to scope. Whether a given patient lies within the
  // member's scope is a separate question, answered by chartScopeRefusal below.
  r.chartWrite = [rights] { return rights->can(Capability::clinicalChartWrite, {.ignoreScope = true}); };
  r.sign = [rights] { return rights->can(Capability::rxSign); };
  r.chartScopeRefusal = [rights, db](QString patientId) { return clinicalScopeRefusal(*db, *rights, patientId); };
  r.userId = [session] { return session->userId.value_or(QString()); };
  r.providerId = [session] { return session->providerId; };
  r.assignedDoctorIds = [session] { return session->assignedDoctorIds; };
  if (registry.isRegistered<ProviderRepository>()) {
    ProviderRepository* providers = &registry.get<ProviderRepository>();
    r.providers = [providers] { return providers->getProviders(); };
  }
  r.clinicDoctorName = [] {
    // The settings can be missing, which gives an empty name. A stored name is trimmed, so "  A B
    // " becomes "A B" and one made of blanks ends up empty too.
    const auto& settings = ClinicConfig::instance().settings;
    return settings ? settings->doctorName.trimmed() : QString();
  };
  RxPatientSafetyReader* reader = &registry.get<RxPatientSafetyReader>();
  r.safety = [reader](QString patientId, bool fa) { return reader->load(patientId, fa); };
  return r;
}

namespace {

// Gathers the editor's parts for both page builders, with a rule set of its own from rxRules. The
// preferences are optional; the other services are fetched without a test, which builds the lazy
// ones if nothing has asked for them yet.
RxEditorDeps editorDeps(ServiceRegistry& registry) {
  RxEditorDeps deps;
  deps.templates = &registry.get<RxTemplateRepository>();
  deps.prescriptions = &registry.get<PrescriptionRepository>();
  deps.alerts = &registry.get<PatientAlertRepository>();
  deps.safetyPictures = &registry.get<PatientSafetyStreams>();
  deps.rules = rxRules(registry);
  deps.attachments = &registry.get<RxAttachmentService>();
  if (registry.isRegistered<Preferences>()) deps.preferences = &registry.get<Preferences>();
  deps.pickImages = [](QWidget* parent) {
    // The patterns stand in parentheses after the label, the form Qt's file filters take, and come
    // in lower and upper case because matching can depend on case on some systems.
    return AppFileDialog::openFiles(
        parent, QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
        fileGroupName(QStringLiteral("images")) +
            QStringLiteral(" (*.jpg *.jpeg *.png *.heic *.webp *.JPG *.JPEG *.PNG *.HEIC *.WEBP)"));
  };
  // The dialog hands over the user's own files, never a copy of ours: nothing
  // is deleted after reading.
  deps.dropPickerCopy = {};
  return deps;
}

}  // namespace

// The factories capture the registry by reference, so it must outlive them. They look up their
// parts when they first run, so a part may be registered after the service that needs it. The test
// for RxInterviewFacts runs at once, however, so a registration made before this call is kept.
void registerPrescriptions(ServiceRegistry& registry) {
  registry.registerLazySingleton<PrescriptionRepository>([&registry] {
    return std::make_unique<OfflinePrescriptionRepository>(registry.get<AppDatabase>(), registry.get<SyncEngine>(),
                                                           registry.get<ClinicSession>());
  });
  registry.registerLazySingleton<RxTemplateRepository>([&registry] {
    return std::make_unique<OfflineRxTemplateRepository>(registry.get<AppDatabase>(), registry.get<SyncEngine>(),
                                                         registry.get<ClinicSession>());
  });
  // What patients told in interviews comes with the interview store, which
  // registers after this; a build without one has no told facts to read.
  if (!registry.isRegistered<RxInterviewFacts>())
    registry.registerLazySingleton<RxInterviewFacts>([&registry]() -> std::unique_ptr<RxInterviewFacts> {
      // Decided when the facts are first asked for and then kept with the singleton: if that
      // happens before the interview store is registered, the object without facts stays in place
      // even after the store arrives.
      if (!registry.isRegistered<InterviewRepository>()) return std::make_unique<RxInterviewFactsNotYet>();
      return std::make_unique<RxInterviewFactsStore>(registry.get<InterviewRepository>(),
                                                     registry.get<IntakeFormRepository>());
    });
  registry.registerLazySingleton<RxPatientSafetyReader>([&registry] {
    return std::make_unique<RxPatientSafetyReader>(registry.get<AppDatabase>(), registry.get<PatientRepository>(),
                                                   registry.get<IntakeFormRepository>(),
                                                   registry.get<RxInterviewFacts>());
  });
  registry.registerLazySingleton<RxAttachmentService>([&registry] {
    ObjectFileStore* store = registry.isRegistered<ObjectFileStore>() ? &registry.get<ObjectFileStore>() : nullptr;
    return std::make_unique<RxAttachmentService>(store);
  });
  // The live safety picture of a patient, for the screens that show it as it
  // changes: with the interview store (registered after this), what the
  // patient told too, shown to those who may open interview reports.
  registry.registerLazySingleton<PatientSafetyStreams>([&registry] {
    // Both pointers are looked up once, when the streams are first asked for, and may be null; a
    // service registered after that is not picked up by this object.
    InterviewRepository* interviews =
        registry.isRegistered<InterviewRepository>() ? &registry.get<InterviewRepository>() : nullptr;
    Access* access = registry.isRegistered<Access>() ? &registry.get<Access>() : nullptr;
    return std::make_unique<PatientSafetyStreams>(registry.get<IntakeFormRepository>(),
                                                  registry.get<PatientRepository>(),
                                                  registry.get<PatientAlertRepository>(), interviews, access);
  });
  // Built when a session starts, so pulled prescriptions and templates have their handlers.
  SessionWakers& wakers = registry.get<SessionWakers>();
  wakers.add<PrescriptionRepository>();
  wakers.add<RxTemplateRepository>();

  // The alert about drafts left by staff whose access ended reads the same drafts.
  {
    // Taken by reference, because the fields are written into the object alertFactSeams returns; a
    // copy would leave that object unfilled.
    AlertFactSeams& seams = alertFactSeams(registry);
    Database* db = &registry.get<AppDatabase>();
    ClinicSession* session = &registry.get<ClinicSession>();
    seams.orphanedRx.read = [db, session](DateTime) -> QCoro::Task<std::vector<OrphanedRxInput>> {
      // The clinic id is copied before the first await, so a session that changes clinic during
      // the read does not change which clinic's drafts are asked for.
      const QString clinic = session->clinicId;
      const QList<OrphanedRxDraft> drafts = co_await OrphanedRxDraftsSource(*db, [clinic] { return clinic; }).read();
      std::vector<OrphanedRxInput> out;
      // A draft passes on its provider ids alone, and drafts are not merged: two drafts of the
      // same provider give two inputs.
      for (const OrphanedRxDraft& d : drafts) out.push_back({d.providerIds});
      co_return out;
    };
    seams.orphanedRx.tables =
        QStringList(OrphanedRxDraftsSource::kTables.begin(), OrphanedRxDraftsSource::kTables.end());
  }

  PageRegistry& pages = registry.get<PageRegistry>();
  pages.add(QStringLiteral("PrescriptionPage"), [&registry](const PageRequest& r) -> QWidget* {
    PrescriptionPageDeps deps;
    deps.prescriptions = &registry.get<PrescriptionRepository>();
    deps.patients = &registry.get<PatientRepository>();
    deps.alerts = &registry.get<PatientAlertRepository>();
    deps.safetyPictures = &registry.get<PatientSafetyStreams>();
    deps.permissions = &registry.get<Permissions>();
    deps.rules = rxRules(registry);
    deps.editor = editorDeps(registry);
    // Copied out of deps because deps is moved into the page at the end of this builder, while the
    // print function goes on using these pointers.
    PatientRepository* patients = deps.patients;
    IntakeFormRepository* intakes = &registry.get<IntakeFormRepository>();
    PatientAlertRepository* alerts = deps.alerts;
    RxAttachmentService* attachments = &registry.get<RxAttachmentService>();
    RxPatientSafetyReader* reader = &registry.get<RxPatientSafetyReader>();
    Database* store = &registry.get<AppDatabase>();
    // The handover is fetched now and kept in the closure. The closure is read again after the
    // patient is awaited, so the stored function has to stay alive until printing ends.
    deps.print = [patients, intakes, alerts, attachments, reader, store, handover = registeredHandover(registry)](
                     Prescription p, bool fa) -> QCoro::Task<> {
      const auto patient = co_await patients->getPatientById(p.patientId);
      // A patient who is not found gives an empty name and printing goes on. Trimming covers a
      // missing part: first name "A" with an empty last name gives "A " and then "A".
      const QString name = patient ? (patient->firstName + u' ' + patient->lastName).trimmed() : QString();
      RxPdfSources sources;
      sources.patient = [patients](QString id) { return patients->getPatientById(id); };
      sources.alerts = [alerts](QString id) { return alerts->getAlertsForPatient(id); };
      sources.intake = [intakes](QString id) { return intakes->getLatestForPatient(id); };
      sources.attachment = [attachments](RxImage image) { return attachments->bytesFor(image); };
      sources.toldAllergies = [reader](QString id, bool fa) { return reader->toldAllergies(id, fa); };
      // The store's run call supplies the connection, and the bool that notePrintedBeforeKept
      // returns for this prescription id is handed back to the PDF code.
      sources.printedBeforeKept = [store](QString id) -> QCoro::Task<bool> {
        co_return co_await store->run([id](Connection& c) {
          return take_backs::notePrintedBeforeKept(c, QStringLiteral("prescriptions"), id, SyncClock::now());
        });
      };
      // The exporter and the sources are locals of this coroutine; awaiting the PDF call keeps
      // them alive until it has finished.
      PdfExport exporter(handover);
      co_await ClinicalPdf::prescription(exporter, sources, ClinicConfig::instance().documentClinicName(), fa, name, p);
    };
    return new PrescriptionPage(r.args.value(QStringLiteral("patientId")).toString(), std::move(deps));
  });
  pages.add(QStringLiteral("OrphanedRxDraftsPage"), [&registry](const PageRequest&) -> QWidget* {
    OrphanedRxDraftsDeps deps;
    Database* db = &registry.get<AppDatabase>();
    ClinicSession* session = &registry.get<ClinicSession>();
    // Makes a new source at each call. Unlike the alert's read, it passes a function that takes
    // the clinic id from the session when asked, not a copy made beforehand.
    deps.source = [db, session] {
      return std::make_unique<OrphanedRxDraftsSource>(*db, [session] { return session->clinicId; });
    };
    deps.prescriptions = &registry.get<PrescriptionRepository>();
    deps.permissions = &registry.get<Permissions>();
    deps.rules = rxRules(registry);
    Permissions* rights = deps.permissions;
    deps.scopeAdmits = [rights](const QStringList& providerIds) {
      // The member's rights are read once per call and copied into the test, so the provider ids
      // in one list are judged by the same rights even if these change meanwhile.
      const MemberRights member = rights->rights();
      return doctorScopeIncludes([member](const std::optional<QString>& id) { return member.scopeAllows(id); },
                                 providerIds);
    };
    deps.editor = editorDeps(registry);
    return new OrphanedRxDraftsPage(std::move(deps));
  });
}

}  // namespace qiv
