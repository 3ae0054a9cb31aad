// A patient's films, mounts and AI consults: their stores over the local database and
// sync, the check of whether the signed-in member may change them, and the
// radiology pages' state holders with what all open pages share.

#include "app/injection/setup_injection.h"
#include "app/session/session_services.h"
#include "app/startup/app_launch.h"
#include "core/di/service_registry.h"
#include "core/errors/app_exception.h"
#include "core/utils/app_logger.h"
#include "core/utils/app_support_dir.h"
#include "data/access/permissions.h"
#include "data/ai/ai_proxy_client.h"
#include "data/ai/radiograph_ai_reader.h"
#include "data/capture/dicom/dicom_scp_server.h"
#include "data/capture/hot_folder_discovery.h"
#include "data/capture/hot_folder_watcher.h"
#include "data/capture/sensor_capture_service.h"
#include "data/capture/usb_device_probe.h"
#include "data/capture/waiting_pushes.h"
#include "data/consults/offline_etiology_repository.h"
#include "data/consults/offline_pathology_repository.h"
#include "data/imaging/film_write_check.h"
#include "data/imaging/object_file_store.h"
#include "data/imaging/offline_radiograph_mount_repository.h"
#include "data/imaging/offline_radiograph_repository.h"
#include "data/imaging/radiograph_renderer.h"
#include "data/imaging/radiograph_storage.h"
#include "data/local/app_database.h"
#include "data/session/clinic_session.h"
#include "data/settings/radiology_prefs.h"
#include "data/sync/sync_engine.h"
#include "data/sync/sync_timers.h"
#include "data/team/device_telemetry.h"
#include "domain/ai/ai_analysis.h"
#include "domain/imaging/radiograph_ai.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/radiology/radiology_cubit.h"
#include "presentation/features/radiology/radiology_intake_dialogs.h"
#include "presentation/features/radiology/radiology_intake_hub.h"

#include <QDir>

namespace qiv {
namespace {

// The clinic's storage for consult pictures; none keeps them on this device.
ObjectFileStore* consultStorage(ServiceRegistry& registry) {
  return registry.isRegistered<ObjectFileStore>() ? &registry.get<ObjectFileStore>() : nullptr;
}

}  // namespace

void registerRadiology(ServiceRegistry& registry) {
  registry.registerLazySingleton<RadiographRepository>([&registry] {
    return std::make_unique<OfflineRadiographRepository>(registry.get<AppDatabase>(), registry.get<SyncEngine>(),
                                                         registry.get<ClinicSession>(), registry.get<Permissions>());
  });
  registry.registerLazySingleton<RadiographMountRepository>([&registry] {
    return std::make_unique<OfflineRadiographMountRepository>(registry.get<AppDatabase>(), registry.get<SyncEngine>(),
                                                              registry.get<ClinicSession>(),
                                                              registry.get<Permissions>());
  });
  // A patient's AI consults, kept beside the films they are asked about.
  registry.registerLazySingleton<PathologyRepository>([&registry] {
    return std::make_unique<OfflinePathologyRepository>(
        registry.get<AppDatabase>(), registry.get<SyncEngine>(), registry.get<ClinicSession>(),
        registry.get<Permissions>(), &registry.get<AiAnalysisDatasource>(), consultStorage(registry));
  });
  registry.registerLazySingleton<EtiologyRepository>([&registry] {
    return std::make_unique<OfflineEtiologyRepository>(registry.get<AppDatabase>(), registry.get<SyncEngine>(),
                                                       registry.get<ClinicSession>(), registry.get<Permissions>(),
                                                       &registry.get<AiAnalysisDatasource>(), consultStorage(registry));
  });
  registry.registerLazySingleton<SubmitPathologyCaseUseCase>(
      [&registry] { return std::make_unique<SubmitPathologyCaseUseCase>(registry.get<PathologyRepository>()); });
  registry.registerLazySingleton<SubmitEtiologyCaseUseCase>(
      [&registry] { return std::make_unique<SubmitEtiologyCaseUseCase>(registry.get<EtiologyRepository>()); });
  registry.registerLazySingleton<FilmWriteCheck>([&registry] {
    return std::make_unique<FilmWriteCheck>(registry.get<Permissions>(), &registry.get<AppDatabase>());
  });
  // What every open radiology page shares, for the whole program.
  // The pushes waiting for a patient's page are kept beside the received
  // objects, so that a restart offers them again.
  registry.registerLazySingleton<RadiologyIntakeHub>([] {
    auto hub = std::make_unique<RadiologyIntakeHub>();
    try {
      const QString incoming = RadiographStorage().incomingDicomDirectory();
      hub->keepWaitingIn(std::make_unique<WaitingPushFile>(
          QDir(AppSupportDir::get()).filePath(QStringLiteral("dicom_waiting.json")), incoming));
    } catch (const std::exception& e) {
      AppLogger::warning(RadiologyCubit::kTag, QStringLiteral("the waiting images cannot be kept: ") + errorText(e));
    }
    return hub;
  });
  // The sensor set-up screen keeps its test capture out of the pages through it.
  registry.registerLazySingleton<SetupTestFileSeam>([&registry] {
    auto seam = std::make_unique<SetupTestFileSeam>();
    seam->ignoreSetupTestFile = [&registry](const QString& path) {
      registry.get<RadiologyIntakeHub>().ignoreSetupTestFile(path);
    };
    return seam;
  });
  // The desktop's dialogs choose the files and folders pages take in; its
  // picture "gallery" is an image dialog, and it has no camera.
  registry.registerLazySingleton<FileDialogs>([] { return std::make_unique<SystemFileDialogs>(); });
  registry.registerLazySingleton<ImagePicker>(
      [&registry] { return std::make_unique<DesktopImagePicker>(registry.get<FileDialogs>()); });
  // Films are read by the clinic's model through the AI proxy (registerAi).
  registry.registerLazySingleton<RadiographAiService>([&registry] {
    return std::make_unique<ProxyRadiographAiService>(registry.get<AiProxyClient>(), std::make_shared<QtSyncTimers>());
  });
  registry.registerLazySingleton<RadiologyCubitFactory>([&registry] {
    auto factory = std::make_unique<RadiologyCubitFactory>();
    factory->make = [&registry](QString patientId) {
      FilmWriteCheck* check = &registry.get<FilmWriteCheck>();
      RadiologyDeps deps{registry.get<RadiographRepository>(), registry.get<RadiologyPrefs>(),
                         registry.get<RadiologyIntakeHub>(),
                         [check](QString id) { return check->blockerForPatient(std::move(id)); }};
      if (registry.isRegistered<PatientRepository>()) deps.patients = &registry.get<PatientRepository>();
      if (registry.isRegistered<ObjectFileStore>()) deps.objects = &registry.get<ObjectFileStore>();
      if (registry.isRegistered<HotFolderWatcher>()) deps.watcher = &registry.get<HotFolderWatcher>();
      if (registry.isRegistered<DicomReceiverFactory>()) deps.dicomServer = registry.get<DicomReceiverFactory>();
      deps.dialogs = &registry.get<FileDialogs>();
      deps.picker = &registry.get<ImagePicker>();
      deps.mounts = &registry.get<RadiographMountRepository>();
      deps.ai = &registry.get<RadiographAiService>();
      if (registry.isRegistered<SensorCaptureService>()) deps.capture = &registry.get<SensorCaptureService>();
      if (registry.isRegistered<UsbDeviceProbe>()) deps.usb = &registry.get<UsbDeviceProbe>();
      if (registry.isRegistered<RadiographRenderer>()) deps.renderer = &registry.get<RadiographRenderer>();
      deps.platform = DeviceTelemetry::buildPlatform();
      if (const QString version = appPackageInfo().version; !version.isEmpty()) deps.appVersion = version;
      if (registry.isRegistered<HotFolderDiscovery>()) deps.discovery = &registry.get<HotFolderDiscovery>();
      deps.audit = [&registry](QString patientId, QString operation, QString summary) -> QCoro::Task<> {
        const ClinicSession& session = registry.get<ClinicSession>();
        co_await registry.get<SyncEngine>().recordAuditNote(session.clinicId, QStringLiteral("patients"),
                                                            std::move(patientId), session.userId, std::move(operation),
                                                            std::move(summary));
      };
      return std::make_unique<RadiologyCubit>(std::move(patientId), std::move(deps));
    };
    return factory;
  });
  // Built when a session starts, so pulled films and mounts have their handlers.
  auto& wakers = registry.get<SessionWakers>();
  wakers.add<RadiographRepository>();
  wakers.add<RadiographMountRepository>();
  wakers.add<PathologyRepository>();
  wakers.add<EtiologyRepository>();
}

}  // namespace qiv
