#include "app/injection/setup_injection.h"
#include "core/di/service_registry.h"
#include "core/settings/preferences.h"
#include "data/capture/dicom/dicom_scp_server.h"
#include "data/capture/hot_folder_discovery.h"
#include "data/capture/hot_folder_watcher.h"
#include "data/capture/known_folder_files.h"
#include "data/capture/sensor_capture_service.h"
#include "data/capture/sensor_repository_impl.h"
#include "data/capture/twain_bridge.h"
#include "data/capture/twain_worker_client.h"
#include "data/capture/usb_device_probe.h"
#include "data/settings/radiology_prefs.h"

namespace qiv {

void registerCapture(ServiceRegistry& registry) {
  registry.registerSingleton<DicomReceiverFactory>(
      std::make_unique<DicomReceiverFactory>([](const QString& incomingFolder, const QString& aeTitle, int port) {
        return std::make_unique<DicomScpServer>(incomingFolder, aeTitle, port);
      }));

  // TWAIN: this host has no in-process plug-in, so its bridge fails every
  // call and sources come from the worker program.
  registry.registerLazySingleton<TwainBridge>([] { return std::make_unique<NullTwainBridge>(); });
  registry.registerLazySingleton<TwainWorkerClient>([] { return std::make_unique<TwainWorkerClient>(); });
  registry.registerLazySingleton<SensorCaptureService>([&registry] {
    return std::make_unique<SensorCaptureService>(registry.get<TwainBridge>(), registry.get<TwainWorkerClient>());
  });
  registry.registerLazySingleton<SensorRepositoryImpl>([] { return std::make_unique<SensorRepositoryImpl>(); });
  registry.registerLazyAs<SensorRepository, SensorRepositoryImpl>();

  // Finding the devices: present USB devices (PowerShell on Windows, none
  // elsewhere) and the folders imaging software exports into.
  registry.registerLazySingleton<UsbDeviceProbe>([] { return std::make_unique<UsbDeviceProbe>(); });
  registry.registerLazySingleton<HotFolderDiscovery>([] { return std::make_unique<HotFolderDiscovery>(); });

  // The device's radiology choices, which also remember what the radiology
  // workspace's folder watch has seen; the setup wizard's watch of a folder
  // remembers nothing, and each run of it gets a new one.
  registry.registerLazySingleton<RadiologyPrefs>([&registry] {
    return std::make_unique<RadiologyPrefs>(registry.get<Preferences>(), &KnownFolderFiles::nameKeyOfPath);
  });
  registry.registerLazySingleton<HotFolderWatcher>(
      [&registry] { return std::make_unique<HotFolderWatcher>(&registry.get<RadiologyPrefs>()); });
  registry.registerFactory<HotFolderWatcher>([] { return std::make_unique<HotFolderWatcher>(); },
                                             QStringLiteral("setupWizard"));
}

}  // namespace qiv
