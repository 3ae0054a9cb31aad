/*
 * Forwards what the setup wizard asks about capture devices to the app's own services, holding no
 * state of its own beyond the collaborators given at construction. TWAIN listing, captures,
 * cancelling and the last error go to the capture service, while worker presence and engine
 * diagnostics are read straight from the worker client. The asynchronous calls hand back the
 * service's own task, so the caller awaits that work directly.
 */
#include "presentation/features/radiology/setup/sensor_setup_devices.h"

#include "data/capture/hot_folder_discovery.h"
#include "data/capture/sensor_capture_service.h"
#include "data/capture/twain_worker_client.h"
#include "data/capture/usb_device_probe.h"

namespace qiv {

// The four services are kept as references and not owned, so they must outlive this object and any
// task obtained through it. The receiver factory is moved in and kept.
ServiceSensorSetupDevices::ServiceSensorSetupDevices(SensorCaptureService& capture, TwainWorkerClient& worker,
                                                     UsbDeviceProbe& usb, HotFolderDiscovery& discovery,
                                                     DicomReceiverFactory receivers)
    : capture_(capture), worker_(worker), usb_(usb), discovery_(discovery), receivers_(std::move(receivers)) {}

bool ServiceSensorSetupDevices::workerPresent() const { return worker_.isSupported(); }

QCoro::Task<bool> ServiceSensorSetupDevices::captureAvailable() { return capture_.isAvailable(); }

QCoro::Task<SourceEnumeration> ServiceSensorSetupDevices::enumerateSources() { return capture_.enumerateSources(); }

QCoro::Task<QList<TwainSourceDetail>> ServiceSensorSetupDevices::listSourceDetails() {
  return capture_.listSourceDetails();
}

QCoro::Task<std::optional<QByteArray>> ServiceSensorSetupDevices::capture(
    std::function<void(SensorCaptureStage)> onStage, std::optional<QString> source) {
  // Both arguments are taken by value and moved on, so the call does not depend on the caller's
  // own copies. An empty source travels on as empty.
  return capture_.captureWithProgress(std::move(onStage), std::move(source));
}

void ServiceSensorSetupDevices::cancelCapture() { capture_.cancelCapture(); }

std::optional<QString> ServiceSensorSetupDevices::lastCaptureError() const { return capture_.lastErrorCode(); }

QString ServiceSensorSetupDevices::engineDiagnostics() const { return worker_.engineDiagnostics(); }

QCoro::Task<QList<UsbDevice>> ServiceSensorSetupDevices::listUsb() { return usb_.list(); }

QCoro::Task<QList<FolderCandidate>> ServiceSensorSetupDevices::discoverFolders() { return discovery_.discover(); }

std::unique_ptr<DicomScpServer> ServiceSensorSetupDevices::makeReceiver(const QString& folder, const QString& aeTitle,
                                                                        int port) {
  // Ownership of the new receiver passes to the caller; nothing is kept here.
  return receivers_(folder, aeTitle, port);
}

QCoro::Task<QStringList> ServiceSensorSetupDevices::localAddresses() { return qiv::localLanAddresses(); }

}  // namespace qiv
