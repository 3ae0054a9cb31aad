#pragma once

#include "data/capture/dicom/dicom_scp_server.h"
#include "domain/capture/folder_candidate.h"
#include "domain/capture/sensor_capture_stage.h"
#include "domain/capture/twain_source.h"
#include "domain/entities/capture_device.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>

namespace qiv {

class HotFolderDiscovery;
class SensorCaptureService;
class TwainWorkerClient;
class UsbDeviceProbe;

// What the setup wizard asks of this computer's capture devices: the TWAIN
// sources and a test capture, the USB devices present, the folders imaging
// software exports into, and a DICOM receiver of its own for the test.
class SensorSetupDevices {
 public:
  virtual ~SensorSetupDevices() = default;
  // The worker program's file is there.
  virtual bool workerPresent() const = 0;
  // Some capture side reaches TWAIN.
  virtual QCoro::Task<bool> captureAvailable() = 0;
  virtual QCoro::Task<SourceEnumeration> enumerateSources() = 0;
  virtual QCoro::Task<QList<TwainSourceDetail>> listSourceDetails() = 0;
  // The PNG bytes, or none; then lastCaptureError says why. No source: the default one.
  virtual QCoro::Task<std::optional<QByteArray>> capture(std::function<void(SensorCaptureStage)> onStage,
                                                         std::optional<QString> source) = 0;
  virtual void cancelCapture() = 0;
  virtual std::optional<QString> lastCaptureError() const = 0;
  // One line for support: where the capture engine is and what went wrong last.
  virtual QString engineDiagnostics() const = 0;
  virtual QCoro::Task<QList<UsbDevice>> listUsb() = 0;
  virtual QCoro::Task<QList<FolderCandidate>> discoverFolders() = 0;
  // A receiver not yet started.
  virtual std::unique_ptr<DicomScpServer> makeReceiver(const QString& folder, const QString& aeTitle, int port) = 0;
  virtual QCoro::Task<QStringList> localAddresses() = 0;
};

// The devices through the app's own services.
class ServiceSensorSetupDevices final : public SensorSetupDevices {
 public:
  ServiceSensorSetupDevices(SensorCaptureService& capture, TwainWorkerClient& worker, UsbDeviceProbe& usb,
                            HotFolderDiscovery& discovery, DicomReceiverFactory receivers);

  bool workerPresent() const override;
  QCoro::Task<bool> captureAvailable() override;
  QCoro::Task<SourceEnumeration> enumerateSources() override;
  QCoro::Task<QList<TwainSourceDetail>> listSourceDetails() override;
  QCoro::Task<std::optional<QByteArray>> capture(std::function<void(SensorCaptureStage)> onStage,
                                                 std::optional<QString> source) override;
  void cancelCapture() override;
  std::optional<QString> lastCaptureError() const override;
  QString engineDiagnostics() const override;
  QCoro::Task<QList<UsbDevice>> listUsb() override;
  QCoro::Task<QList<FolderCandidate>> discoverFolders() override;
  std::unique_ptr<DicomScpServer> makeReceiver(const QString& folder, const QString& aeTitle, int port) override;
  QCoro::Task<QStringList> localAddresses() override;

 private:
  SensorCaptureService& capture_;
  TwainWorkerClient& worker_;
  UsbDeviceProbe& usb_;
  HotFolderDiscovery& discovery_;
  DicomReceiverFactory receivers_;
};

}  // namespace qiv
