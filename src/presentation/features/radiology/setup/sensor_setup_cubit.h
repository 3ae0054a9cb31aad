#pragma once

#include "core/utils/completer.h"
#include "presentation/features/radiology/setup/sensor_setup_state.h"

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLockFile;

namespace qiv {

class DicomScpServer;
class HotFolderWatcher;
class RadiologyPrefs;
class SensorSetupDevices;
class SyncTimer;
class SyncTimers;

struct SensorSetupDeps {
  std::unique_ptr<SensorSetupDevices> devices;
  RadiologyPrefs* prefs = nullptr;
  // The wizard's own folder watch, which remembers nothing.
  std::unique_ptr<HotFolderWatcher> watcher;
  // A file landed in the folder under test: the radiology workspace leaves it alone.
  std::function<void(const QString& path)> onTestFile;
  // The poll timer's; none: Qt's.
  std::shared_ptr<SyncTimers> timers;
  // The member may look after this computer's devices (reinstall, read the
  // engine's diagnostics); others are told whom to ask.
  bool mayManageDevices = true;
};

// The state holder of the sensor setup wizard. It leads down one of three
// paths, proves each with a live test and saves only on a confirmation: a
// USB sensor (brand, driver watch, test capture, its TWAIN source saved), a
// network unit (a test DICOM receiver, then the listener switched on) or a
// folder device (a test watch, then the folder watched). Work across an
// await is tied to the step it began in by two counters, so late results of
// abandoned work are dropped. close() ends every device it started; a holder
// closed by closeAndDelete() goes when that has ended.
class SensorSetupCubit : public QObject {
  Q_OBJECT
 public:
  static inline const QString kTag = QStringLiteral("SensorSetup");
  static constexpr std::chrono::seconds kPollPeriod{2};
  static constexpr const char* kDicomFolderPrefix = "qiv_dicom_setup_";
  static constexpr const char* kDicomFolderLock = ".receiving.lock";
  // The longest side of the test film's preview: the test step's film box at
  // twice the screen's pixels, across the page's whole column.
  static constexpr int kPreviewSide = 1360;

  // The test film's preview from its bytes: the picture box-averaged to
  // kPreviewSide, made without the full-size display form; nothing for bytes
  // that are no picture. Pure; runs on a worker.
  static RasterPtr previewOf(const QByteArray& bytes);

  explicit SensorSetupCubit(SensorSetupDeps deps, QObject* parent = nullptr);
  ~SensorSetupCubit() override;

  const SensorSetupState& state() const { return state_; }
  bool closed() const { return closed_; }

  QCoro::Task<> init();
  QCoro::Task<> chooseKind(SetupConnectionKind kind);
  QList<DeviceProfile> brands() const;
  QCoro::Task<> chooseBrand(std::optional<DeviceProfile> profile);
  // Waits for a running poll tick, then runs one.
  QCoro::Task<> rescan();
  void continueToTest();
  std::optional<QString> testSource() const;
  bool canRunTest() const;
  QStringList sourceChoices() const;
  void chooseSource(const QString& name);
  QCoro::Task<> runTestCapture();
  void cancelTestCapture();
  QCoro::Task<> confirmSensor();
  QCoro::Task<> retryDicomTest();
  QCoro::Task<> confirmDicom();
  QCoro::Task<> scanFolders();
  QCoro::Task<> chooseFolder(QString path);
  QCoro::Task<> confirmFolder();
  void goBack();
  QCoro::Task<> close();
  // Closes, then deletes itself.
  void closeAndDelete();

  QString engineDiagnostics() const;
  bool mayManageDevices() const { return mayManageDevices_; }
  bool polling() const { return pollTimer_ != nullptr; }
  // The running test receiver's folder (tests).
  const std::optional<QString>& dicomTestFolder() const { return dicomTestDir_; }
  DicomScpServer* dicomServer() const { return dicomServer_.get(); }
  HotFolderWatcher& watcher() const { return *watcher_; }

 Q_SIGNALS:
  void stateChanged(const SensorSetupState& state);
  // A confirmation could not save its choice: the step stays.
  void saveFailed();

 private:
  void update(const std::function<void(SensorSetupState&)>& change);
  void clearTest(SensorSetupState& s);
  QCoro::Task<bool> engineAvailable();
  void startPolling();
  void stopPolling();
  QCoro::Task<> pollTick();
  QCoro::Task<> pollOnce();
  QCoro::Task<> probeUsb();
  QCoro::Task<> refreshDetails();
  void usbArrived(const QList<UsbDevice>& devices);
  QCoro::Task<> startDicomTest();
  QCoro::Task<> stopDicomTest();
  void deleteTestDir(const QString& path);
  // A running process (this one included) receives into the folder.
  static bool dicomTestFolderHeld(const QString& path);
  QCoro::Task<> renderPreview(QByteArray bytes, int serial);
  QCoro::Task<> stopWatch();
  void testFileLanded(const QString& path);
  void leaveStep(SensorSetupStep from);
  bool saved(bool ok, const QString& what);

  std::unique_ptr<SensorSetupDevices> devices_;
  bool mayManageDevices_ = true;
  RadiologyPrefs* prefs_;
  std::unique_ptr<HotFolderWatcher> watcher_;
  std::function<void(const QString&)> onTestFile_;
  std::shared_ptr<SyncTimers> timers_;
  SensorSetupState state_;
  bool closed_ = false;
  std::unique_ptr<SyncTimer> pollTimer_;
  bool pollBusy_ = false;
  std::optional<Completer<bool>> tickDone_;
  bool usbProbeBusy_ = false;
  int usbBaselineCount_ = -1;
  std::unique_ptr<DicomScpServer> dicomServer_;
  QMetaObject::Connection dicomSubscription_;
  std::optional<QString> dicomTestDir_;
  // Held while the folder receives: another copy of the wizard (another run
  // of the app, a test program) sweeping left folders passes it by.
  std::unique_ptr<QLockFile> dicomTestLock_;
  int dicomGeneration_ = 0;
  int generation_ = 0;
  // One more whenever the test image changes, so a preview finds its own capture.
  int captureSerial_ = 0;
};

}  // namespace qiv
