#pragma once

#include "core/imaging/rgba_raster.h"
#include "domain/capture/folder_candidate.h"
#include "domain/capture/identify_usb_sensor.h"
#include "domain/capture/sensor_capture_stage.h"
#include "domain/capture/sensor_setup_flow.h"
#include "domain/capture/twain_source.h"
#include "domain/entities/capture_device.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace qiv {

// The wizard's steps, in the order it walks them.
enum class SensorSetupStep {
  chooseKind,
  chooseBrand,
  installDriver,
  testCapture,
  configureNetwork,
  configureFolder,
  done
};

// The three ways an imaging device reaches this computer.
enum class SetupConnectionKind { usbSensor, networkUnit, folderDevice };

// What the wizard shows. Fields that can go back to none are optionals,
// cleared by assigning std::nullopt.
struct SensorSetupState {
  SensorSetupStep step = SensorSetupStep::chooseKind;
  SetupConnectionKind kind = SetupConnectionKind::usbSensor;
  // The chosen brand; none for "Not listed / not sure".
  std::optional<DeviceProfile> profile;
  bool otherBrand = false;
  bool choosingBrand = false;
  bool engineReady = false;
  QStringList sources;
  QList<TwainSourceDetail> sourceDetails;
  // The sources present at the brand choice: a driver is new when it is not among them.
  QStringList baseline;
  bool baselinePending = false;
  bool driversUnreadable = false;
  std::optional<DriverDetection> detection;
  bool usbSeen = false;
  std::optional<UsbSensorMatch> usbMatch;
  std::optional<QString> pickedSource;
  bool testRunning = false;
  std::optional<SensorCaptureStage> testStage;
  std::optional<QByteArray> testBytes;
  RasterPtr testPreview;
  std::optional<SetupFailureGuidance> testGuidance;
  std::optional<QString> savedSource;
  bool dicomListening = false;
  std::optional<int> dicomPort;
  QString dicomAeTitle;
  QStringList localAddresses;
  bool dicomReceived = false;
  bool dicomPortBusy = false;
  bool dicomAlreadyActive = false;
  QList<FolderCandidate> folderCandidates;
  std::optional<QString> chosenFolder;
  bool folderFileSeen = false;
  bool scanningFolders = false;

  // The details of the detected source, when they were listed.
  std::optional<TwainSourceDetail> detectedDetail() const;

  bool operator==(const SensorSetupState&) const = default;
};

// The step Back leads to; none on the kind step and the done step.
std::optional<SensorSetupStep> previousSetupStep(SensorSetupStep step);

// The source a test capture uses: the detected one, else the picked one,
// else the only listed one, else the remembered one when nothing is listed
// or the list holds it.
std::optional<QString> setupTestSource(const SensorSetupState& state, const std::optional<QString>& remembered);
// A test may run with a source to use, and also when no source is listed at
// all (the capture then goes to the TWAIN manager's default source).
bool setupCanRunTest(const SensorSetupState& state, const std::optional<QString>& remembered);
// The sources to pick from: all of them when several are listed and none was detected.
QStringList setupSourceChoices(const SensorSetupState& state);

// The brands the brand step offers, from `registry` in its order: the TWAIN
// brands, then those that capture only through their vendor's program.
QList<DeviceProfile> setupBrands(const QList<DeviceProfile>& registry);

}  // namespace qiv
