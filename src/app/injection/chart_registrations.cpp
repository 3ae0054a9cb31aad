// The dental chart: its findings store, the member's chart rights, the
// clinic's status colours and the chart page with what it reads of other
// features (the patient, the safety strip, plans, the clinic's numbering, the
// newest perio exam, the remembered 3D choices), and the plan presented to the
// patient with the folder its pictures are shared from.

#include "app/injection/setup_injection.h"
#include "app/routing/page_registry.h"
#include "app/session/session_services.h"
#include "core/di/service_registry.h"
#include "core/settings/preferences.h"
#include "data/access/access.h"
#include "data/access/permissions.h"
#include "data/charting/offline_clinical_record_repository.h"
#include "data/charting/permissions_chart_rights.h"
#include "data/local/app_database.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"
#include "domain/charting/dental_constants.h"
#include "domain/imaging/ai_findings.h"
#include "domain/imaging/radiograph_repository.h"
#include "domain/patients/patient_repository.h"
#include "domain/perio/perio_exam_repository.h"
#include "presentation/features/chart/clinic_numbering_store.h"
#include "presentation/features/chart/odontogram_page.h"
#include "presentation/features/chart/three_d/plan_share.h"
#include "presentation/features/chart/three_d/present_plan_page.h"
#include "presentation/features/patient_profile/safety_strip.h"
#include "presentation/shared/visits/todays_interview_chip.h"

#include <QDir>

namespace qiv {
namespace {

// The presentation's picture share: the app's share folder and the platform's hand-over.
Chart3DPresentationDeps presentationDeps(ServiceRegistry& registry) {
  Chart3DPresentationDeps deps;
  deps.shareDir = std::shared_ptr<AppShareDir>(&registry.get<AppShareDir>(), [](AppShareDir*) {});
  deps.share = std::shared_ptr<FileShare>(&registry.get<FileShare>(), [](FileShare*) {});
  return deps;
}

}  // namespace

void registerChart(ServiceRegistry& registry) {
  registry.registerLazySingleton<FileShare>([] { return std::make_unique<DesktopFileShare>(); });
  ToothStatusVisuals::setOverrideSource([] { return ClinicConfig::instance().toothStatusColors; });
  registry.registerLazySingleton<ChartWriteRights>([&registry] {
    return std::make_unique<PermissionsChartRights>(registry.get<AppDatabase>(), registry.get<Permissions>());
  });
  registry.registerLazySingleton<ClinicalRecordRepository>([&registry] {
    return std::make_unique<OfflineClinicalRecordRepository>(registry.get<AppDatabase>(), registry.get<SyncEngine>(),
                                                             registry.get<ClinicSession>(),
                                                             registry.get<Permissions>());
  });
  // Built when a session starts, so pulled findings have their handler.
  registry.get<SessionWakers>().add<ClinicalRecordRepository>();

  // The chart of one patient. Plans and the ledger are optional: without them
  // the chart works, writes no plan or charge notes and says so.
  registry.get<PageRegistry>().add(QStringLiteral("OdontogramPage"), [&registry](const PageRequest& r) -> QWidget* {
    const QString patientId = r.args.value(QStringLiteral("patientId")).toString();
    OdontogramDeps deps{
        registry.get<ClinicalRecordRepository>(), registry.get<ChartWriteRights>(), nullptr, nullptr, nullptr, {}, {}};
    if (registry.isRegistered<TreatmentPlanRepository>()) deps.plans = &registry.get<TreatmentPlanRepository>();
    if (registry.isRegistered<LedgerRepository>()) deps.ledger = &registry.get<LedgerRepository>();
    deps.session = &registry.get<ClinicSession>();

    OdontogramPageOptions options;
    options.numbering = ClinicConfig::instance().toothNumbering;
    if (registry.isRegistered<PatientRepository>()) options.patients = &registry.get<PatientRepository>();
    if (registry.isRegistered<Preferences>()) options.preferences = &registry.get<Preferences>();
    options.presentation = presentationDeps(registry);
    if (registry.isRegistered<PerioExamRepository>()) {
      PerioExamRepository* perio = &registry.get<PerioExamRepository>();
      options.loadPerio = [perio, patientId]() -> QCoro::Task<std::optional<std::pair<PerioByTooth, DateTime>>> {
        const std::optional<PerioExam> exam = co_await perio->getLatestChartedExam(patientId);
        if (!exam) co_return std::nullopt;
        const QList<PerioMeasurement> measurements = co_await perio->getMeasurementsForExam(exam->id);
        co_return std::pair{perioDataByTooth(measurements), exam->dateRecorded};
      };
    }
    options.clinicName = [] { return ClinicConfig::instance().documentClinicName(); };
    // AI findings come from the patient's films, for members who may see them.
    if (registry.isRegistered<RadiographRepository>() && registry.get<Access>().canSeeAnyScope(u"patients.radiology")) {
      RadiographRepository* films = &registry.get<RadiographRepository>();
      options.loadAi = [films, patientId]() -> QCoro::Task<AiFindingsByTooth> {
        AiFindingsByTooth byTooth;
        for (const Radiograph& film : co_await films->getRadiographsForPatient(patientId))
          for (const AiFinding& f : decodeAiFindings(film.aiFindings)) byTooth[f.tooth].push_back(f.condition);
        co_return byTooth;
      };
    }
    if (registry.isRegistered<PatientRepository>()) {
      PatientRepository* patients = &registry.get<PatientRepository>();
      options.loadPatient = [patients, patientId]() { return patients->getPatientById(patientId); };
    }
    if (registry.isRegistered<PatientAlertRepository>()) {
      PatientAlertRepository* alerts = &registry.get<PatientAlertRepository>();
      const PatientSafetyStreams* pictures =
          registry.isRegistered<PatientSafetyStreams>() ? &registry.get<PatientSafetyStreams>() : nullptr;
      options.safetyStrip = [alerts, pictures, patientId](QWidget* parent) -> QWidget* {
        return new PatientSafetyStrip(*alerts, patientId, /*offerAdd=*/false, pictures, parent);
      };
    }
    if (registry.isRegistered<TodaysInterviewChipFactory>()) {
      TodaysInterviewChipFactory* chips = &registry.get<TodaysInterviewChipFactory>();
      options.interviewChip = [chips, patientId](QWidget* parent) { return chips->chipFor(patientId, parent); };
    }
    if (deps.plans) {
      TreatmentPlanGenerator::Deps planDeps{
          registry.get<ChartWriteRights>(), *deps.plans, nullptr, nullptr, nullptr, {}, {}};
      planDeps.records = &registry.get<ClinicalRecordRepository>();
      if (registry.isRegistered<TreatmentMaterialRepository>())
        planDeps.materials = &registry.get<TreatmentMaterialRepository>();
      if (registry.isRegistered<ProcedureCatalogSource>()) planDeps.catalog = &registry.get<ProcedureCatalogSource>();
      auto generator = std::make_shared<TreatmentPlanGenerator>(planDeps);
      options.generatePlan = [generator](QString id, std::vector<ClinicalRecord> chosen) {
        return generator->generatePlanFromChart(std::move(id), std::move(chosen));
      };
    }
    // Switching a chart's numbering offers to make it the clinic's, to those
    // who may change the clinic's settings, once the settings can be saved.
    options.clinicNumbering = [] { return ClinicConfig::instance().toothNumbering; };
    Permissions* permissions = &registry.get<Permissions>();
    options.mayChangeClinicSettings = [permissions] {
      return permissions->can(Capability::clinicSettingsWrite, {.ignoreScope = true});
    };
    if (registry.isRegistered<ClinicNumberingStore>()) {
      ClinicNumberingStore* store = &registry.get<ClinicNumberingStore>();
      ClinicSession* session = &registry.get<ClinicSession>();
      options.saveClinicNumbering = [store, session](ToothNumberingSystem numbering) -> QCoro::Task<> {
        const ClinicSettings saved = co_await store->saveToothNumbering(session->clinicId, numbering);
        ClinicConfig::instance().apply(saved);
      };
    }
    return new OdontogramPage(patientId, deps, std::move(options));
  });

  // The plan presented to the patient, opened by path from the plan screen,
  // the command palette and the profile.
  registry.get<PageRegistry>().add(QStringLiteral("PresentPlanPage"), [&registry](const PageRequest& r) -> QWidget* {
    const QString patientId = r.args.value(QStringLiteral("patientId")).toString();
    PresentPlanDeps deps;
    ClinicalRecordRepository* records = &registry.get<ClinicalRecordRepository>();
    deps.records = [records](QString id) { return records->getRecordsForPatient(std::move(id)); };
    if (registry.isRegistered<PatientRepository>()) {
      PatientRepository* patients = &registry.get<PatientRepository>();
      deps.patient = [patients](QString id) { return patients->getPatientById(std::move(id)); };
      deps.patients = patients;
    }
    deps.numbering = [] { return ClinicConfig::instance().toothNumbering; };
    deps.presentation = presentationDeps(registry);
    return new PresentPlanPage(patientId, std::move(deps));
  });
}

}  // namespace qiv
