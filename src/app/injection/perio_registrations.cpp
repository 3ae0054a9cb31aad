// Periodontal exams: the store of exams and their teeth, built when a session
// starts so that pulled exams find their handlers from sign-in, and the perio
// page with what it reads of other features (the chart's teeth and rights, the
// patient, the safety strip, today's interview chip, the table-view choice).

#include "app/injection/setup_injection.h"
#include "app/routing/page_registry.h"
#include "app/session/session_services.h"
#include "core/di/service_registry.h"
#include "core/settings/preferences.h"
#include "core/utils/app_logger.h"
#include "core/utils/value_watch.h"
#include "data/access/permissions.h"
#include "data/local/app_database.h"
#include "data/perio/offline_perio_exam_repository.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"
#include "domain/charting/chart_rights.h"
#include "domain/charting/clinical_record_repository.h"
#include "domain/patients/patient_repository.h"
#include "domain/perio/perio_examiners.h"
#include "domain/team/clinic_member_repository.h"
#include "domain/team/provider_repository.h"
#include "presentation/features/patient_profile/safety_strip.h"
#include "presentation/features/perio/perio_page.h"
#include "presentation/shared/visits/todays_interview_chip.h"
#include "uikit/pdf/pdf_export.h"

namespace qiv {

// Registers the exam store as a lazy singleton, names it to the session wakers and adds a builder
// for the perio page. The wakers and the page registry are fetched during this call, so both must
// be registered before it. The builder looks up its services when it runs, which lets them be
// registered later. Those tested with isRegistered may be missing, and their field then keeps its
// default; the exam store, the session and the permissions are fetched without a test.
void registerPerio(ServiceRegistry& registry) {
  registry.registerLazySingleton<PerioExamRepository>([&registry] {
    return std::make_unique<OfflinePerioExamRepository>(registry.get<AppDatabase>(), registry.get<SyncEngine>(),
                                                        registry.get<ClinicSession>(), registry.get<Permissions>());
  });
  registry.get<SessionWakers>().add<PerioExamRepository>();

  registry.get<PageRegistry>().add(QStringLiteral("PerioPage"), [&registry](const PageRequest& r) -> QWidget* {
    const QString patientId = r.args.value(QStringLiteral("patientId")).toString();
    PerioPageDeps deps;
    deps.exams = &registry.get<PerioExamRepository>();
    if (registry.isRegistered<ClinicalRecordRepository>()) deps.records = &registry.get<ClinicalRecordRepository>();
    if (registry.isRegistered<ChartWriteRights>()) deps.rights = &registry.get<ChartWriteRights>();
    deps.session = &registry.get<ClinicSession>();
    if (registry.isRegistered<PatientRepository>()) {
      // The loader keeps the repository pointer and its own copy of the patient id, because r
      // belongs to the request and the loader can run after the builder has returned.
      PatientRepository* patients = &registry.get<PatientRepository>();
      deps.loadPatient = [patients, patientId] { return patients->getPatientById(patientId); };
    }
    if (registry.isRegistered<Preferences>()) deps.preferences = &registry.get<Preferences>();
    deps.permissions = &registry.get<Permissions>();
    // Read anew at each call, so a numbering changed in the clinic's configuration needs no new
    // page deps.
    deps.numbering = [] { return ClinicConfig::instance().toothNumbering; };
    // Either pointer may be null. The examiners' loader is given both as they are, while the
    // roster watch below needs both and otherwise stays unset.
    ClinicMemberRepository* members =
        registry.isRegistered<ClinicMemberRepository>() ? &registry.get<ClinicMemberRepository>() : nullptr;
    ProviderRepository* providers =
        registry.isRegistered<ProviderRepository>() ? &registry.get<ProviderRepository>() : nullptr;
    deps.examiners = [members, providers] { return PerioExaminers::load(members, providers); };
    if (members && providers)
      deps.watchRoster = [members, providers] {
        // A call makes fresh watches, and the returned vector hands their ownership to the caller:
        // dropping it destroys them.
        std::vector<std::unique_ptr<ValueWatchBase>> watches;
        watches.push_back(members->watchMembers());
        watches.push_back(providers->watchProviders());
        return watches;
      };
    if (registry.isRegistered<PatientAlertRepository>()) {
      PatientAlertRepository* alerts = &registry.get<PatientAlertRepository>();
      // Without the streams the strip is still built and gets a null pointer in their place.
      const PatientSafetyStreams* pictures =
          registry.isRegistered<PatientSafetyStreams>() ? &registry.get<PatientSafetyStreams>() : nullptr;
      deps.safetyStrip = [alerts, pictures, patientId](QWidget* parent) -> QWidget* {
        auto* strip = new PatientSafetyStrip(*alerts, patientId, /*offerAdd=*/false, pictures, parent);
        strip->setAllowCompact(true);
        return strip;
      };
    }
    if (registry.isRegistered<TodaysInterviewChipFactory>()) {
      TodaysInterviewChipFactory* chips = &registry.get<TodaysInterviewChipFactory>();
      deps.interviewChip = [chips, patientId](QWidget* parent) { return chips->chipFor(patientId, parent); };
    } else {
      // The flag is static, so the note is logged once in the program's run: a second perio page
      // opened without the factory adds no line.
      static bool chipLogged = false;
      if (!chipLogged) {
        chipLogged = true;
        AppLogger::info(QStringLiteral("Perio"),
                        QStringLiteral("today's interview chip is not available yet: the perio page shows none"));
      }
    }
    deps.pdfExport = std::make_shared<PdfExport>(registeredHandover(registry));
    return new PerioPage(patientId, std::move(deps));
  });
}

}  // namespace qiv
