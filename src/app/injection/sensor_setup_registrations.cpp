// The sensor setup wizard at "/radiology-setup": its page over this
// computer's capture devices, a folder watch of its own for each visit, the
// platform's folder picker, and the hand-over of test files to the
// radiology workspace.

#include "app/injection/setup_injection.h"
#include "app/routing/page_registry.h"
#include "core/di/service_registry.h"
#include "data/access/permissions.h"
#include "data/capture/dicom/dicom_scp_server.h"
#include "data/capture/hot_folder_discovery.h"
#include "data/capture/hot_folder_watcher.h"
#include "data/capture/sensor_capture_service.h"
#include "data/capture/twain_worker_client.h"
#include "data/capture/usb_device_probe.h"
#include "data/settings/radiology_prefs.h"
#include "presentation/features/navigation/shell_seams.h"
#include "presentation/features/radiology/radiology_intake_hub.h"
#include "presentation/features/radiology/setup/sensor_setup_devices.h"
#include "presentation/features/radiology/setup/sensor_setup_page.h"
#include "presentation/features/shell/update/desktop_url_opener.h"
#include "uikit/files/file_dialogs.h"

#include <QStandardPaths>

namespace qiv {

void registerSensorSetup(ServiceRegistry& registry) {
  registry.registerLazySingleton<SetupFolderPicker>([] {
    auto picker = std::make_unique<SetupFolderPicker>();
    picker->pick = [](QWidget* parent) -> std::optional<QString> {
      return AppFileDialog::existingFolder(parent, QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    };
    return picker;
  });

  registry.get<PageRegistry>().add(QStringLiteral("SensorSetupPage"), [&registry](const PageRequest&) -> QWidget* {
    SensorSetupPageDeps deps;
    deps.holder = [&registry] {
      SensorSetupDeps d;
      d.devices = std::make_unique<ServiceSensorSetupDevices>(
          registry.get<SensorCaptureService>(), registry.get<TwainWorkerClient>(), registry.get<UsbDeviceProbe>(),
          registry.get<HotFolderDiscovery>(), registry.get<DicomReceiverFactory>());
      d.prefs = &registry.get<RadiologyPrefs>();
      d.mayManageDevices = !registry.isRegistered<Permissions>() ||
                           registry.get<Permissions>().can(Capability::deviceManage, {true, std::nullopt});
      d.watcher = registry.create<HotFolderWatcher>(QStringLiteral("setupWizard"));
      // The radiology pages leave the wizard's test files alone: the hub keeps them out.
      d.onTestFile = [&registry](const QString& path) { registry.get<SetupTestFileSeam>().ignoreSetupTestFile(path); };
      return d;
    };
    if (registry.isRegistered<HelpGuides>()) deps.help = &registry.get<HelpGuides>();
    static DesktopUrlOpener browser;
    deps.urls = registry.isRegistered<UrlOpener>() ? &registry.get<UrlOpener>() : &browser;
    deps.pickFolder = [&registry](QWidget* parent) { return registry.get<SetupFolderPicker>().pick(parent); };
    // Set by the start-up road from the deployment's environment file.
    if (registry.isRegistered<SensorDriverPages>()) deps.driverPages = registry.get<SensorDriverPages>();
    return new SensorSetupPage(std::move(deps));
  });
}

}  // namespace qiv
