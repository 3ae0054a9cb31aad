/*
 * Drives a SensorSetupCubit through its step graph against scripted devices, checking the state it
 * reports and what it leaves in preferences and on disk. The fixture builds the cubit with make(),
 * to() walks it to a step by the calls a user's choices would make, and the test then changes the
 * scripted listings, captures or preferences and reads s(). Polling runs on virtual time, while
 * the DICOM receiver and the folder watcher use real sockets, files and time and so get generous
 * wait limits. Two tests without the fixture check the pure rules for choosing a source and
 * ordering the brands.
 */
#include "presentation/features/radiology/setup/sensor_setup_cubit.h"

#include "core/imaging/gray16_raster.h"
#include "data/capture/dicom/dicom_scp_server.h"
#include "data/capture/hot_folder_watcher.h"
#include "data/capture/known_folder_files.h"
#include "data/settings/radiology_prefs.h"
#include "domain/capture/radiograph_device_registry.h"
#include "setup_devices_fake.h"
#include "support/backend/run_task.h"
#include "support/later_listener_port.h"
#include "support/qstring_printer.h"
#include "support/sync/virtual_timers.h"
#include "support/temp_preferences.h"
#include "support/test_time.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLockFile>
#include <QSignalSpy>
#include <QTcpServer>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;
using Step = SensorSetupStep;

// The registry's first entry must stay a profile whose hint matches the brand sources scripted
// below, or the brandMatch and preExisting expectations fail. The reference relies on the
// registry's list outliving its use.
const DeviceProfile& vatech() { return radiographDeviceRegistry().first(); }

// Looks in the shared temporary directory, where folders of earlier tests or other processes may
// also show up. Callers therefore compare with a list taken before, and do not expect an empty
// one.
QStringList dicomSetupFolders() {
  return QDir(QDir::tempPath()).entryList({QStringLiteral("qiv_dicom_setup_*")}, QDir::Dirs | QDir::NoDotAndDotDot);
}

// A decodable picture of 40 by 30 pixels; the preview test expects exactly these dimensions back.
QByteArray pngBytes() {
  QImage image(40, 30, QImage::Format_RGB32);
  image.fill(Qt::darkGray);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// Owns everything the cubit points at. cubit_ is declared after the preferences and the timers, so
// it is destroyed before them even if TearDown did not reset it.
class SensorSetupCubitTest : public ::testing::Test {
 protected:
  void SetUp() override { make(); }
  // The cubit is closed before it is destroyed, so that a receiver or folder watch still running
  // at the end of a test is shut down first. The last settle lets events queued by the destruction
  // run before the next test.
  void TearDown() override {
    if (cubit_) runTask(cubit_->close(), safetyNet(20s));
    cubit_.reset();
    settleEvents();
  }
  // Replaces the cubit and its preferences wrappers with fresh ones. prefs_ is replaced while the
  // previous cubit still exists and points at it, so a test that has moved off the first step
  // closes that cubit before calling this again.
  void make() {
    auto devices = std::make_unique<ScriptedSetupDevices>();
    devices_ = devices.get();
    flaky_ = std::make_unique<FlakyPreferences>(temp_.prefs());
    prefs_ = std::make_unique<RadiologyPrefs>(*flaky_, &KnownFolderFiles::nameKeyOfPath);
    // No one listens on the test receiver's port unless a test says so.
    prefs_->setDicomPort(portForALaterListener());
    // devices_ was taken before the move below, as the unique_ptr is empty afterwards.
    SensorSetupDeps deps;
    deps.devices = std::move(devices);
    deps.prefs = prefs_.get();
    // Built without the virtual timers, so advancing timers_ does not move this watcher on; the
    // folder test waits in real time.
    deps.watcher = std::make_unique<HotFolderWatcher>();
    deps.onTestFile = [this](const QString& path) { testFiles_ << path; };
    deps.timers = timers_;
    cubit_ = std::make_unique<SensorSetupCubit>(std::move(deps));
  }
  const SensorSetupState& s() const { return cubit_->state(); }
  // Expects a cubit still on its first step and recurses through the steps before the target:
  // testCapture goes by installDriver, chooseBrand and the choice of a USB sensor, each level
  // settling and checking its own step. No route leads to done, so asking for it only checks that
  // the cubit is already there. A failed ASSERT here leaves this helper, not the calling test.
  void to(Step step) {
    switch (step) {
      case Step::chooseKind: return;
      case Step::chooseBrand: runTask(cubit_->chooseKind(SetupConnectionKind::usbSensor)); break;
      case Step::installDriver:
        to(Step::chooseBrand);
        runTask(cubit_->chooseBrand(vatech()));
        break;
      case Step::testCapture:
        to(Step::installDriver);
        cubit_->continueToTest();
        break;
      case Step::configureNetwork: runTask(cubit_->chooseKind(SetupConnectionKind::networkUnit), safetyNet(20s)); break;
      case Step::configureFolder: runTask(cubit_->chooseKind(SetupConnectionKind::folderDevice)); break;
      case Step::done: break;
    }
    settleEvents();
    ASSERT_EQ(s().step, step);
  }

  // Kept across make(), so virtual time carries on from one cubit to the next within a test. It
  // moves only when a test advances it.
  std::shared_ptr<VirtualTimers> timers_ =
      std::make_shared<VirtualTimers>(DateTime::fromMicrosecondsSinceEpoch(0, true));
  // The storage beneath flaky_ and prefs_ lasts for the whole test: what one cubit saved is still
  // there for the next one after make().
  TempPreferences temp_;
  std::unique_ptr<FlakyPreferences> flaky_;
  std::unique_ptr<RadiologyPrefs> prefs_;
  // Not owned: the object belongs to the current cubit, so the pointer is good only until that
  // cubit is destroyed, and make() sets it anew.
  ScriptedSetupDevices* devices_ = nullptr;
  std::unique_ptr<SensorSetupCubit> cubit_;
  // Paths handed over through onTestFile, in order of delivery; make() does not clear them.
  QStringList testFiles_;
};

TEST_F(SensorSetupCubitTest, InitFindsTheEngineFromTheWorkerFileOrTheCaptureService) {
  struct Case {
    bool worker, available, ready;
  };
  // Either source alone is enough: {true, false} and {false, true} give a ready engine, {false,
  // false} does not.
  for (const Case c : {Case{true, false, true}, Case{false, true, true}, Case{false, false, false}}) {
    make();
    devices_->worker = c.worker;
    devices_->available = c.available;
    runTask(cubit_->init());
    EXPECT_EQ(s().engineReady, c.ready) << c.worker << c.available;
  }
}

// Every Back of the step graph, and whether the drivers are polled after it.
TEST_F(SensorSetupCubitTest, EveryBackLeadsToItsPreviousStep) {
  // A missing "to" means Back has nowhere to go, and polling is the state after Back, not before
  // it. From testCapture, Back returns to installDriver, so polling is expected to start again.
  struct Case {
    Step from;
    std::optional<Step> to;
    bool polling;
  };
  const Case cases[] = {
      {Step::chooseKind, std::nullopt, false},           {Step::chooseBrand, Step::chooseKind, false},
      {Step::installDriver, Step::chooseBrand, true},    {Step::testCapture, Step::installDriver, true},
      {Step::configureNetwork, Step::chooseKind, false}, {Step::configureFolder, Step::chooseKind, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.from));
    // The previous round may have left a running receiver, which has to be gone before its cubit
    // is replaced.
    if (cubit_) runTask(cubit_->close(), safetyNet(20s));
    make();
    to(c.from);
    cubit_->goBack();
    settleEvents();
    // With no previous step, Back must leave the cubit where it was.
    EXPECT_EQ(s().step, c.to.value_or(c.from));
    EXPECT_EQ(cubit_->polling(), c.polling);
    // The free function has to agree with the move the cubit just made, so the two cannot drift
    // apart.
    EXPECT_EQ(previousSetupStep(c.from), c.to);
  }
  EXPECT_EQ(previousSetupStep(Step::done), std::nullopt);
}

TEST_F(SensorSetupCubitTest, PollingRunsOnlyOnTheBrandAndDriverSteps) {
  to(Step::chooseBrand);
  EXPECT_TRUE(cubit_->polling());
  // Counted after the step was entered, because entering it already takes listings of its own.
  const int before = devices_->enumerations;
  // The callback settles events as time moves, so the tick's listing can finish before the count
  // is read.
  timers_->advance(Micros(2'000'000), [] { settleEvents(); });
  EXPECT_EQ(devices_->enumerations, before + 1) << "one tick every 2 s";
  runTask(cubit_->chooseBrand(vatech()));
  EXPECT_TRUE(cubit_->polling());
  cubit_->continueToTest();
  EXPECT_FALSE(cubit_->polling());
  const int onTest = devices_->enumerations;
  // Ten seconds would hold five ticks of 2 s, so an unchanged count shows the timer really
  // stopped.
  timers_->advance(Micros(10'000'000), [] { settleEvents(); });
  EXPECT_EQ(devices_->enumerations, onTest);
}

TEST_F(SensorSetupCubitTest, ADriverInstalledDuringTheDriverStepIsFoundByItsHintElseAsTheFirstNewOne) {
  devices_->listings = {listed({QStringLiteral("WIA Scanner")})};
  to(Step::installDriver);
  EXPECT_EQ(s().baseline, QStringList{QStringLiteral("WIA Scanner")});
  EXPECT_EQ(s().detection, std::nullopt);
  // Two sources are new against the baseline of one, and the brand's own is listed last. Taking it
  // shows that the hint goes before the order; the second half, with the same listing and no hint,
  // gets the first new one.
  devices_->listings = {
      listed({QStringLiteral("WIA Scanner"), QStringLiteral("Acme TWAIN"), QStringLiteral("Vatech IntraOral")})};
  runTask(cubit_->rescan());
  EXPECT_EQ(s().detection,
            (DriverDetection{QStringLiteral("Vatech IntraOral"), DriverDetectionConfidence::brandMatch}));

  // Not listed: no hint, so the first new source is the sensor.
  runTask(cubit_->close());
  make();
  devices_->listings = {listed({QStringLiteral("WIA Scanner")})};
  to(Step::chooseBrand);
  // Choosing no profile stands for a brand that is not in the list.
  runTask(cubit_->chooseBrand(std::nullopt));
  EXPECT_TRUE(s().otherBrand);
  devices_->listings = {
      listed({QStringLiteral("WIA Scanner"), QStringLiteral("Acme TWAIN"), QStringLiteral("Vatech IntraOral")})};
  runTask(cubit_->rescan());
  EXPECT_EQ(s().detection, (DriverDetection{QStringLiteral("Acme TWAIN"), DriverDetectionConfidence::newSource}));
}

// The source is already in the baseline, so it cannot count as new; it is still matched to the
// brand, with the weaker confidence, and is used for the test.
TEST_F(SensorSetupCubitTest, ADriverInstalledBeforeIsNamedAtOnceAsAlreadyInstalled) {
  devices_->listings = {listed({QStringLiteral("EzSensor Vatech")})};
  to(Step::installDriver);
  EXPECT_EQ(s().detection,
            (DriverDetection{QStringLiteral("EzSensor Vatech"), DriverDetectionConfidence::preExisting}));
  EXPECT_EQ(cubit_->testSource(), u"EzSensor Vatech");
}

TEST_F(SensorSetupCubitTest, AFailedSnapshotDefersTheBaselineToTheNextGoodListing) {
  devices_->listings = {listingFailed(), listed({QStringLiteral("Vatech old")}),
                        listed({QStringLiteral("Vatech old"), QStringLiteral("Vatech new")})};
  to(Step::chooseBrand);  // the first tick takes the failing listing
  // Entering the brand step used up the start of the script, so it is set again to make the
  // snapshot of the brand choice meet the failing listing.
  devices_->listings = {listingFailed(), listed({QStringLiteral("Vatech old")}),
                        listed({QStringLiteral("Vatech old"), QStringLiteral("Vatech new")})};
  runTask(cubit_->chooseBrand(vatech()));
  settleEvents();
  EXPECT_EQ(s().step, Step::installDriver);
  // The tick of the brand choice may have run already: go by what the state says.
  if (s().baselinePending) {
    EXPECT_TRUE(s().driversUnreadable);
    // Run only while the baseline is pending: an extra rescan would take the third listing and
    // find the new driver before the checks below.
    runTask(cubit_->rescan());
  }
  EXPECT_FALSE(s().baselinePending);
  EXPECT_EQ(s().baseline, QStringList{QStringLiteral("Vatech old")}) << "what was there by then counts as existing";
  EXPECT_EQ(s().detection, (DriverDetection{QStringLiteral("Vatech old"), DriverDetectionConfidence::preExisting}));
  // Now the third listing is compared with a baseline of one, and the newly added source replaces
  // the one found as preExisting.
  runTask(cubit_->rescan());
  EXPECT_EQ(s().detection, (DriverDetection{QStringLiteral("Vatech new"), DriverDetectionConfidence::brandMatch}));
}

TEST_F(SensorSetupCubitTest, AFailedListingWhilePollingKeepsWhatWasListed) {
  devices_->listings = {listed({QStringLiteral("A")})};
  to(Step::installDriver);
  devices_->listings = {listingFailed()};
  runTask(cubit_->rescan());
  EXPECT_TRUE(s().driversUnreadable);
  // A failed listing says nothing about what is installed, so the last good list stays beside the
  // unreadable flag.
  EXPECT_EQ(s().sources, QStringList{QStringLiteral("A")});
  devices_->listings = {listed({QStringLiteral("A")})};
  runTask(cubit_->rescan());
  EXPECT_FALSE(s().driversUnreadable);
}

TEST_F(SensorSetupCubitTest, RescanJoinsTheRunningTickAndThenRunsOne) {
  to(Step::chooseBrand);
  // The count goes from n to n + 1 with the held tick, stays there while the rescan waits, and
  // reaches n + 2 when the rescan lists for itself.
  const int before = devices_->enumerations;
  devices_->holdListing = true;
  timers_->advance(Micros(2'000'000));
  ASSERT_TRUE(devices_->heldListing.has_value()) << "a tick is under way";
  bool rescanned = false;
  // Started detached because the rescan cannot finish until the held listing is released further
  // down; waiting for it here would never end.
  startDetachedForTest(cubit_->rescan(), rescanned);
  settleEvents();
  EXPECT_EQ(devices_->enumerations, before + 1) << "no second listing beside the running one";
  // Cleared before the release, or the rescan's own listing would be held as well and it would
  // never finish.
  devices_->holdListing = false;
  devices_->releaseListing(listed({}));
  ASSERT_TRUE(waitUntil([&] { return rescanned; }));
  EXPECT_EQ(devices_->enumerations, before + 2);
}

TEST_F(SensorSetupCubitTest, ABrandSnapshotThatReturnsAfterBackIsDropped) {
  to(Step::chooseBrand);
  devices_->holdListing = true;
  bool chosen = false;
  startDetachedForTest(cubit_->chooseBrand(vatech()), chosen);
  settleEvents();
  // The step moves on only when the snapshot is back, so until then the state shows the brand step
  // with a choice under way.
  ASSERT_TRUE(s().choosingBrand);
  EXPECT_EQ(cubit_->state().step, Step::chooseBrand);
  cubit_->goBack();
  // The listing succeeds and names the chosen brand, so only the Back in between can keep the
  // cubit from moving to the driver step.
  devices_->releaseListing(listed({QStringLiteral("Vatech")}));
  ASSERT_TRUE(waitUntil([&] { return chosen; }));
  EXPECT_EQ(s().step, Step::chooseKind);
  EXPECT_FALSE(s().choosingBrand);
  EXPECT_EQ(s().profile, std::nullopt);
}

TEST_F(SensorSetupCubitTest, BackDuringATestCaptureCancelsItAndItsLateImageOnlyEndsTheRun) {
  // A single source of the brand, already installed, gives the test a source without a pick.
  devices_->listings = {listed({QStringLiteral("Vatech")})};
  to(Step::testCapture);
  devices_->holdCapture = true;
  devices_->stages = {SensorCaptureStage::opening};
  bool ran = false;
  startDetachedForTest(cubit_->runTestCapture(), ran);
  settleEvents();
  ASSERT_TRUE(s().testRunning);
  EXPECT_EQ(s().testStage, SensorCaptureStage::opening);
  EXPECT_EQ(devices_->capturedFrom, u"Vatech");
  cubit_->goBack();
  EXPECT_EQ(devices_->cancels, 1);
  EXPECT_EQ(s().step, Step::installDriver);
  // A good image arrives in spite of the cancel. It must end the run, or testRunning would stay
  // set, but it must not appear as a result on a step the user has left.
  devices_->releaseCapture(pngBytes());
  ASSERT_TRUE(waitUntil([&] { return ran; }));
  EXPECT_FALSE(s().testRunning);
  EXPECT_EQ(s().testStage, std::nullopt);
  EXPECT_EQ(s().testBytes, std::nullopt);
}

TEST_F(SensorSetupCubitTest, AFailedCaptureGivesItsAdviceAndAGoodOneItsPreview) {
  devices_->listings = {listed({QStringLiteral("Vatech")})};
  to(Step::testCapture);
  devices_->captureError = QStringLiteral("timeout");
  runTask(cubit_->runTestCapture());
  EXPECT_EQ(s().testGuidance, SetupFailureGuidance::exposureTimeout);
  EXPECT_FALSE(s().testRunning);
  // The second run is on the same cubit, so it also shows that the advice of the failed run is
  // cleared.
  devices_->captureError.reset();
  devices_->captureResult = pngBytes();
  runTask(cubit_->runTestCapture());
  EXPECT_EQ(s().testGuidance, std::nullopt);
  EXPECT_EQ(s().testBytes, pngBytes());
  ASSERT_TRUE(s().testPreview);
  EXPECT_EQ(s().testPreview->width(), 40);
  EXPECT_EQ(s().testPreview->height(), 30);
}

TEST_F(SensorSetupCubitTest, APreviewOfAnImageNoLongerShownIsDropped) {
  devices_->listings = {listed({QStringLiteral("A"), QStringLiteral("B")})};
  to(Step::testCapture);
  // Two sources, neither detected nor remembered, leave the test without a source until one is
  // picked.
  cubit_->chooseSource(QStringLiteral("A"));
  devices_->captureResult = pngBytes();
  // The image is taken back (another source picked) while its preview renders.
  QObject::connect(cubit_.get(), &SensorSetupCubit::stateChanged, cubit_.get(), [this](const SensorSetupState& st) {
    // Calls back into the cubit from its own signal, at the first state that carries the image.
    // The choice clears testBytes, so the states sent after it do not enter this branch again.
    if (st.testBytes) cubit_->chooseSource(QStringLiteral("B"));
  });
  runTask(cubit_->runTestCapture());
  settleEvents();
  EXPECT_EQ(s().pickedSource, u"B");
  EXPECT_EQ(s().testBytes, std::nullopt);
  EXPECT_EQ(s().testPreview, nullptr) << "the preview of the image taken back stays away";
}

TEST_F(SensorSetupCubitTest, TheUsbWatchCountsDevicesAndRecognisesSensors) {
  const UsbDevice hub{QStringLiteral("1d6b"), QStringLiteral("0002"), QStringLiteral("USB Hub")};
  const UsbDevice mouse{QStringLiteral("046d"), QStringLiteral("c077"), QStringLiteral("USB Mouse")};
  const UsbDevice keyboard{QStringLiteral("046d"), QStringLiteral("c31c"), QStringLiteral("USB Keyboard")};
  const UsbDevice sensor{QStringLiteral("1234"), QStringLiteral("5678"), QStringLiteral("Vatech IntraOral Sensor")};
  // The brand step's first tick lists, and the brand choice takes the count anew.
  devices_->usbLists = {{hub}, {hub, mouse}, {hub, keyboard}, {hub, keyboard, mouse}, {hub, sensor}};
  to(Step::installDriver);
  settleEvents();
  EXPECT_FALSE(s().usbSeen);
  // The brand choice counted two devices, {hub, mouse}. This rescan finds {hub, keyboard}, still
  // two; the next finds three and sets usbSeen; the last finds {hub, sensor}, two again, yet
  // usbSeen stays and the sensor is recognised.
  runTask(cubit_->rescan());
  settleEvents();
  EXPECT_FALSE(s().usbSeen) << "one device swapped for another is not a new one";
  runTask(cubit_->rescan());
  settleEvents();
  EXPECT_TRUE(s().usbSeen);
  EXPECT_EQ(s().usbMatch, std::nullopt);
  runTask(cubit_->rescan());
  settleEvents();
  EXPECT_TRUE(s().usbSeen) << "never cleared while the page is open";
  ASSERT_TRUE(s().usbMatch.has_value());
  EXPECT_EQ(s().usbMatch->device, sensor);
}

// Which source a test uses, whether it may run, and what is offered to pick.
TEST(SensorSetupSourceRule, TestSourceCanRunTestAndSourceChoices) {
  // A source of nullopt means that none could be settled on, which by itself does not forbid the
  // test: canRun is stated separately.
  struct Case {
    const char* name;
    QStringList sources;
    std::optional<QString> detected, picked, remembered;
    std::optional<QString> source;
    bool canRun;
    QStringList choices;
  };
  const QString a = QStringLiteral("A"), b = QStringLiteral("B"), c = QStringLiteral("C");
  // The order is detected, picked, the only one listed, then the remembered one, which counts only
  // if it is listed or nothing is. The test is refused just where several are listed and none is
  // settled, as with {A, B} and C remembered. Choices are offered only when several are listed and
  // none was detected.
  const Case cases[] = {
      {"detected first", {a, b}, b, a, a, b, true, {}},
      {"picked", {a, b}, std::nullopt, b, a, b, true, {a, b}},
      {"single listed beats remembered", {a}, std::nullopt, std::nullopt, c, a, true, {}},
      {"remembered among several", {a, b}, std::nullopt, std::nullopt, b, b, true, {a, b}},
      {"remembered not among several", {a, b}, std::nullopt, std::nullopt, c, std::nullopt, false, {a, b}},
      {"nothing listed, remembered", {}, std::nullopt, std::nullopt, c, c, true, {}},
      {"nothing listed at all", {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt, true, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SensorSetupState s;
    s.sources = k.sources;
    if (k.detected) s.detection = DriverDetection{*k.detected, DriverDetectionConfidence::newSource};
    s.pickedSource = k.picked;
    EXPECT_EQ(setupTestSource(s, k.remembered), k.source);
    EXPECT_EQ(setupCanRunTest(s, k.remembered), k.canRun);
    EXPECT_EQ(setupSourceChoices(s), k.choices);
  }
}

TEST(SensorSetupBrands, SixteenTwainBrandsThenTheTwoVendorAppOnes) {
  const QList<DeviceProfile> brands = setupBrands(radiographDeviceRegistry());
  // Asserted, not merely expected, because the indexing up to 17 would run past the end of a
  // shorter list.
  ASSERT_EQ(brands.size(), 18);
  for (int i = 0; i < 16; ++i) EXPECT_FALSE(brands[i].vendorAppOnly) << brands[i].brand.toStdString();
  EXPECT_TRUE(brands[16].vendorAppOnly);
  EXPECT_TRUE(brands[17].vendorAppOnly);
}

TEST_F(SensorSetupCubitTest, ConfirmingTheSensorSavesItsSourceOrNothingWhenNoneIsListed) {
  devices_->listings = {listed({QStringLiteral("Vatech")})};
  to(Step::testCapture);
  runTask(cubit_->confirmSensor());
  EXPECT_EQ(s().step, Step::done);
  EXPECT_EQ(s().savedSource, u"Vatech");
  EXPECT_EQ(prefs_->lastTwainSource(), u"Vatech");

  runTask(cubit_->close());
  make();
  // The first half saved its source in the storage both cubits share. Left there, it would be used
  // as the remembered source for an empty listing, and the confirmation would save it again.
  prefs_->setLastTwainSource(std::nullopt);
  devices_->listings = {listed({})};
  to(Step::testCapture);
  // An empty listing does not block the test; the confirmation then finishes with no source saved.
  EXPECT_TRUE(cubit_->canRunTest());
  runTask(cubit_->confirmSensor());
  EXPECT_EQ(s().step, Step::done);
  EXPECT_EQ(s().savedSource, std::nullopt);
  EXPECT_EQ(prefs_->lastTwainSource(), std::nullopt);
}

// Each of the three confirmations has to write a preference before it may reach done, so a refused
// write must leave the step unchanged and send saveFailed exactly once.
TEST_F(SensorSetupCubitTest, AConfirmationWhoseWriteFailsKeepsItsStepAndSaysSo) {
  struct Case {
    Step step;
    std::function<QCoro::Task<>(SensorSetupCubit&)> confirm;
  };
  const QTemporaryDir folder;
  const Case cases[] = {
      {Step::testCapture, [](SensorSetupCubit& c) { return c.confirmSensor(); }},
      {Step::configureNetwork, [](SensorSetupCubit& c) { return c.confirmDicom(); }},
      {Step::configureFolder, [](SensorSetupCubit& c) { return c.confirmFolder(); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(int(k.step));
    runTask(cubit_->close(), safetyNet(20s));
    make();
    devices_->listings = {listed({QStringLiteral("Vatech")})};
    to(k.step);
    // With a folder chosen, the refused write is what the confirmation fails on.
    if (k.step == Step::configureFolder) runTask(cubit_->chooseFolder(folder.path()));
    QSignalSpy failed(cubit_.get(), &SensorSetupCubit::saveFailed);
    // Set only now, because make() itself writes the DICOM port through the same wrapper and
    // flaky_ is a new object in each round.
    flaky_->refuseWrites = true;
    runTask(k.confirm(*cubit_), safetyNet(20s));
    flaky_->refuseWrites = false;
    EXPECT_EQ(s().step, k.step) << "never \"All set!\" after an unsaved choice";
    EXPECT_EQ(failed.size(), 1);
  }
}

TEST_F(SensorSetupCubitTest, TheDicomTestListensSavesTheSwitchAndDeletesItsFolder) {
  // Switched off first, so that finding it on at the end shows the confirmation wrote it.
  ASSERT_TRUE(prefs_->setDicomListenerEnabled(false));
  to(Step::configureNetwork);
  ASSERT_TRUE(s().dicomListening);
  EXPECT_EQ(s().dicomPort, prefs_->dicomPort());
  EXPECT_EQ(s().dicomAeTitle, u"QIV_SCP");
  EXPECT_EQ(s().localAddresses, QStringList{QStringLiteral("192.168.1.20")});
  EXPECT_FALSE(s().dicomAlreadyActive);
  // Read while the receiver runs; the path is needed after the confirmation to check that the
  // folder has gone.
  const QString folder = cubit_->dicomTestFolder().value_or(QString());
  ASSERT_TRUE(QFileInfo(folder).fileName().startsWith(QStringLiteral("qiv_dicom_setup_")));
  // A film the receiver got: it goes with the folder.
  QFile film(QDir(folder).filePath(QStringLiteral("1.2.3.dcm")));
  ASSERT_TRUE(film.open(QIODevice::WriteOnly));
  film.write("DICM");
  // Closed before the confirmation, since Windows can refuse to delete a file that is still open.
  film.close();
  runTask(cubit_->confirmDicom(), safetyNet(20s));
  EXPECT_EQ(s().step, Step::done);
  EXPECT_TRUE(prefs_->dicomListenerEnabled());
  EXPECT_FALSE(QDir(folder).exists());
  EXPECT_FALSE(s().dicomListening);
}

TEST_F(SensorSetupCubitTest, ATakenPortShowsBusyLeavesNoFolderAndRetryStartsAgain) {
  QTcpServer other;
  // Port 0 lets the system pick a free port, which this server then occupies; that number is saved
  // as the receiver's port, so its start must fail.
  ASSERT_TRUE(other.listen(QHostAddress::AnyIPv4, 0));
  ASSERT_TRUE(prefs_->setDicomPort(other.serverPort()));
  const QStringList before = dicomSetupFolders();
  to(Step::configureNetwork);
  EXPECT_TRUE(s().dicomPortBusy);
  EXPECT_FALSE(s().dicomListening);
  // No folder of its own is left; one an earlier test's receiver still held
  // may go meanwhile.
  for (const QString& left : dicomSetupFolders())
    EXPECT_TRUE(before.contains(left)) << "the failed start left its test folder " << left.toStdString();
  EXPECT_EQ(cubit_->dicomServer(), nullptr);
  // Frees the same port the preferences still name, so the retry succeeds without any change of
  // settings.
  other.close();
  runTask(cubit_->retryDicomTest(), safetyNet(20s));
  EXPECT_FALSE(s().dicomPortBusy);
  EXPECT_TRUE(s().dicomListening);
}

TEST_F(SensorSetupCubitTest, ClosingWhileTheReceiverStartsDisposesItAndDeletesItsFolder) {
  const QStringList before = dicomSetupFolders();
  bool started = false;
  // Left running on purpose, so that the close below meets a receiver that may still be starting.
  startDetachedForTest(cubit_->chooseKind(SetupConnectionKind::networkUnit), started);
  runTask(cubit_->close(), safetyNet(20s));
  // The start may return after the close does, so the server and the folder are checked only once
  // both have ended.
  ASSERT_TRUE(waitUntil([&] { return started; }, safetyNet(20s)));
  EXPECT_EQ(cubit_->dicomServer(), nullptr);
  EXPECT_EQ(dicomSetupFolders(), before);
}

TEST_F(SensorSetupCubitTest, AFolderLeftByACrashedTestGoesWhenTheNextTestStartsAndOneStillReceivingStays) {
  const QDir temp(QDir::tempPath());
  const QString left = temp.filePath(QStringLiteral("qiv_dicom_setup_crashed"));
  // Another running process's test: its lock is held.
  const QString held = temp.filePath(QStringLiteral("qiv_dicom_setup_running"));
  for (const QString& dir : {left, held}) {
    ASSERT_TRUE(QDir().mkpath(dir));
    QFile film(QDir(dir).filePath(QStringLiteral("x.dcm")));
    ASSERT_TRUE(film.open(QIODevice::WriteOnly));
  }
  // The lock file inside the folder is what tells a running test from a crashed one: only this
  // folder has it held, while both contain a film.
  QLockFile receiving(QDir(held).filePath(QString::fromLatin1(SensorSetupCubit::kDicomFolderLock)));
  ASSERT_TRUE(receiving.tryLock(0));
  to(Step::configureNetwork);
  EXPECT_FALSE(QDir(left).exists());
  EXPECT_TRUE(QFileInfo::exists(QDir(held).filePath(QStringLiteral("x.dcm"))));
  // Released before the folder is removed, as the lock file lies inside it.
  receiving.unlock();
  QDir(held).removeRecursively();
  cubit_->goBack();
  // Back shuts the receiver down in the background; waiting here keeps its folder out of the
  // listings that later tests compare.
  ASSERT_TRUE(waitUntil([&] { return !cubit_->dicomTestFolder().has_value() && !cubit_->dicomServer(); }));
}

TEST_F(SensorSetupCubitTest, TheFolderTestSeesANewFileHandsItOverAndSavesTheWatch) {
  const QTemporaryDir folder;
  // Written before the folder is chosen, so it belongs to what the watcher finds at the start and
  // must not be handed over as the test picture.
  QFile old(QDir(folder.path()).filePath(QStringLiteral("old.jpg")));
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("x");
  old.close();
  devices_->folders = {FolderCandidate{folder.path(), 1, std::nullopt, std::nullopt}};
  to(Step::configureFolder);
  EXPECT_EQ(s().folderCandidates.size(), 1);
  runTask(cubit_->chooseFolder(folder.path()));
  EXPECT_EQ(s().chosenFolder, folder.path());
  QImage picture(8, 8, QImage::Format_RGB32);
  picture.fill(Qt::white);
  const QString landed = QDir(folder.path()).filePath(QStringLiteral("new.png"));
  ASSERT_TRUE(picture.save(landed));
  // The watcher works in real time here, hence a wait of up to 30 s and no advance of the virtual
  // timers.
  ASSERT_TRUE(waitUntil([&] { return s().folderFileSeen; }, safetyNet(30s)));
  EXPECT_EQ(testFiles_, QStringList{landed}) << "the file already there is not delivered";
  runTask(cubit_->confirmFolder());
  EXPECT_EQ(s().step, Step::done);
  EXPECT_EQ(prefs_->lastWatchedFolder(), folder.path());
  EXPECT_TRUE(prefs_->watchFolderEnabled());
  // Confirming only saves the folder and the switch; the set-up's own watcher lets go of the
  // folder.
  EXPECT_FALSE(cubit_->watcher().folder().has_value());
}

// to() also asserts that the folder step is reached, so a failed search neither blocks the step
// nor leaves it shown as still searching.
TEST_F(SensorSetupCubitTest, AFailedFolderSearchGivesAnEmptyList) {
  devices_->discoveryFails = true;
  to(Step::configureFolder);
  EXPECT_FALSE(s().scanningFolders);
  EXPECT_TRUE(s().folderCandidates.isEmpty());
}

}  // namespace
}  // namespace qiv::test
