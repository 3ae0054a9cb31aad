/*
 * Drives a setup wizard along three paths: a sensor with a driver, a DICOM receiver and a watched
 * folder. The state is changed through update(), which publishes it only when it differs, and
 * entering or leaving a step starts or stops the polling, the receiver or the watcher. Coroutines
 * here may outlive both the step that began them and the holder, so after a wait they check a
 * guard and, where the result belongs to a step or a test, a counter read before the wait.
 * closeAndDelete() lets close() run to its end before the deletion; the destructor clears up when
 * that was skipped.
 */
#include "presentation/features/radiology/setup/sensor_setup_cubit.h"

#include "core/imaging/image_codec.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/worker_run.h"
#include "data/capture/dicom/dicom_scp_server.h"
#include "data/capture/hot_folder_watcher.h"
#include "data/settings/radiology_prefs.h"
#include "data/sync/sync_timers.h"
#include "domain/capture/radiograph_device_registry.h"
#include "presentation/features/radiology/setup/sensor_setup_devices.h"

#include <QDir>
#include <QLockFile>
#include <QPointer>
#include <QTemporaryDir>

namespace qiv {

namespace {

// An already finished task, for a listener that must return one but has nothing to wait for.
QCoro::Task<> readyTask() { co_return; }

// An exception_ptr can be read only by throwing it again. It must not be null; the callers pass
// current_exception() from inside a catch block.
QString errorText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

}  // namespace

SensorSetupCubit::SensorSetupCubit(SensorSetupDeps deps, QObject* parent)
    : QObject(parent),
      devices_(std::move(deps.devices)),
      mayManageDevices_(deps.mayManageDevices),
      prefs_(deps.prefs),
      watcher_(std::move(deps.watcher)),
      onTestFile_(std::move(deps.onTestFile)),
      timers_(deps.timers ? std::move(deps.timers) : std::make_shared<QtSyncTimers>()) {
  // The watcher and the timers get defaults, so later code uses them unchecked. devices_ has none
  // and is used unchecked too, so deps must carry it.
  if (!watcher_) watcher_ = std::make_unique<HotFolderWatcher>();
}

SensorSetupCubit::~SensorSetupCubit() {
  // A holder deleted without close(): what it started still goes.
  pollTimer_.reset();
  QObject::disconnect(dicomSubscription_);
  // The lock goes first, because its file lies inside the folder that is removed next.
  dicomTestLock_.reset();
  if (dicomTestDir_) QDir(*dicomTestDir_).removeRecursively();
}

// Applies `change` to a copy, so a change that ends in an equal state emits nothing, and state_
// already holds the new value when the signal goes out. Once closed_ is set the call has no
// effect, which silences results that arrive late.
void SensorSetupCubit::update(const std::function<void(SensorSetupState&)>& change) {
  if (closed_) return;
  SensorSetupState next = state_;
  change(next);
  if (next == state_) return;
  state_ = std::move(next);
  Q_EMIT stateChanged(state_);
}

// Works on the copy that update() is editing, not on state_. The serial is raised when there is an
// image to drop, so that a preview still being decoded is refused: with serial 3 shown, clearing
// makes it 4, and renderPreview() called with 3 publishes nothing.
void SensorSetupCubit::clearTest(SensorSetupState& s) {
  if (s.testBytes || s.testPreview) ++captureSerial_;
  s.testGuidance.reset();
  s.testBytes.reset();
  s.testPreview.reset();
}

// `ok` is the result of a write that has already been tried. Callers return on false, before they
// move on to the last step.
bool SensorSetupCubit::saved(bool ok, const QString& what) {
  if (ok) return true;
  AppLogger::info(kTag, QStringLiteral("could not save ") + what);
  Q_EMIT saveFailed();
  return false;
}

QString SensorSetupCubit::engineDiagnostics() const { return devices_->engineDiagnostics(); }

QCoro::Task<bool> SensorSetupCubit::engineAvailable() {
  // The answer that needs no wait is asked for first; captureAvailable() is awaited only when no
  // worker is present.
  if (devices_->workerPresent()) co_return true;
  co_return co_await devices_->captureAvailable();
}

QCoro::Task<> SensorSetupCubit::init() {
  QPointer<SensorSetupCubit> self(this);
  const bool engine = co_await engineAvailable();
  if (!self) co_return;
  update([&](SensorSetupState& s) { s.engineReady = engine; });
}

// ---- steps

void SensorSetupCubit::leaveStep(SensorSetupStep from) {
  // The stops run detached, so a change of step does not wait for them. stopDicomTest() still
  // raises its counter at once, before its first wait, so a receiver that is just starting learns
  // that it was given up.
  if (from == SensorSetupStep::configureNetwork)
    startDetached(stopDicomTest(), kTag, QStringLiteral("stop the DICOM test"));
  if (from == SensorSetupStep::configureFolder) {
    startDetached(stopWatch(), kTag, QStringLiteral("stop the folder test"));
    update([](SensorSetupState& s) {
      s.chosenFolder.reset();
      s.folderFileSeen = false;
    });
  }
}

QCoro::Task<> SensorSetupCubit::chooseKind(SetupConnectionKind kind) {
  QPointer<SensorSetupCubit> self(this);
  // Makes a chooseBrand(), runTestCapture() or chooseFolder() that is still waiting count as
  // outdated.
  ++generation_;
  const SensorSetupStep from = state_.step;
  if (from != SensorSetupStep::chooseKind && from != SensorSetupStep::chooseBrand) leaveStep(from);
  switch (kind) {
    case SetupConnectionKind::usbSensor:
      update([&](SensorSetupState& s) {
        s.step = SensorSetupStep::chooseBrand;
        s.kind = kind;
        s.choosingBrand = false;
      });
      startPolling();
      co_return;
    case SetupConnectionKind::networkUnit:
      stopPolling();
      update([&](SensorSetupState& s) {
        s.step = SensorSetupStep::configureNetwork;
        s.kind = kind;
      });
      co_await startDicomTest();
      co_return;
    case SetupConnectionKind::folderDevice:
      stopPolling();
      update([&](SensorSetupState& s) {
        s.step = SensorSetupStep::configureFolder;
        s.kind = kind;
      });
      co_await scanFolders();
      co_return;
  }
}

QList<DeviceProfile> SensorSetupCubit::brands() const { return setupBrands(radiographDeviceRegistry()); }

QCoro::Task<> SensorSetupCubit::chooseBrand(std::optional<DeviceProfile> profile) {
  // choosingBrand blocks a second choice while the driver listing of the first one is awaited.
  if (state_.choosingBrand || state_.step != SensorSetupStep::chooseBrand) co_return;
  QPointer<SensorSetupCubit> self(this);
  const int g = generation_;
  update([](SensorSetupState& s) { s.choosingBrand = true; });
  const SourceEnumeration listing = co_await devices_->enumerateSources();
  if (!self || closed_ || g != generation_ || state_.step != SensorSetupStep::chooseBrand) co_return;
  const bool other = !profile.has_value();
  const std::optional<QString> hint = profile ? profile->driverHint : std::nullopt;
  if (listing.failed) {
    AppLogger::info(kTag, QStringLiteral("driver snapshot failed (") + listing.error.value_or(QString()) +
                              QStringLiteral("); baseline deferred"));
    // Without a listing there is nothing to compare later ones with. baselinePending lets
    // pollOnce() adopt the next listing that succeeds; a driver installed before that moment is
    // then part of the baseline.
    update([&](SensorSetupState& s) {
      s.step = SensorSetupStep::installDriver;
      s.profile = profile;
      s.otherBrand = other;
      s.choosingBrand = false;
      s.baseline.clear();
      s.baselinePending = true;
      s.driversUnreadable = true;
      s.pickedSource.reset();
      s.detection.reset();
    });
  } else {
    const QStringList& names = listing.sources;
    update([&](SensorSetupState& s) {
      s.step = SensorSetupStep::installDriver;
      s.profile = profile;
      s.otherBrand = other;
      s.choosingBrand = false;
      s.sources = names;
      s.baseline = names;
      s.baselinePending = false;
      s.driversUnreadable = false;
      s.pickedSource.reset();
      // Nothing is new against its own snapshot: only a driver installed before can be found.
      s.detection = resolveDriverDetection(names, hint, names);
    });
  }
  // A negative count means that none was taken yet: the next USB listing sets it, so devices
  // already plugged in do not count as new.
  usbBaselineCount_ = -1;
  startPolling();
}

void SensorSetupCubit::continueToTest() {
  if (state_.step != SensorSetupStep::installDriver) return;
  ++generation_;
  // From here the timer no longer refreshes the source list; a tick already under way or a
  // rescan() still can.
  stopPolling();
  update([](SensorSetupState& s) { s.step = SensorSetupStep::testCapture; });
}

void SensorSetupCubit::goBack() {
  const SensorSetupStep from = state_.step;
  const std::optional<SensorSetupStep> previous = previousSetupStep(from);
  if (!previous) return;
  ++generation_;
  leaveStep(from);
  // testRunning stays set here. runTestCapture() clears it once its wait ends and it finds
  // generation_ raised, and until then pollTick() keeps skipping.
  if (from == SensorSetupStep::testCapture && state_.testRunning) devices_->cancelCapture();
  update([&](SensorSetupState& s) {
    s.step = *previous;
    s.choosingBrand = false;
    clearTest(s);
  });
  // Both of these steps watch the drivers, so polling that continueToTest() stopped has to resume.
  if (*previous == SensorSetupStep::chooseBrand || *previous == SensorSetupStep::installDriver) startPolling();
  else stopPolling();
}

// ---- polling of drivers

void SensorSetupCubit::startPolling() {
  pollTimer_ = timers_->start(kPollPeriod, true,
                              [this] { startDetached(pollTick(), kTag, QStringLiteral("poll the drivers")); });
  // The first tick runs now instead of one period later. If another tick is still under way, this
  // one returns at once.
  startDetached(pollTick(), kTag, QStringLiteral("poll the drivers"));
}

void SensorSetupCubit::stopPolling() { pollTimer_.reset(); }

QCoro::Task<> SensorSetupCubit::pollTick() {
  // A tick that comes at a bad time is skipped, not queued. No new listing is begun beside a
  // running capture.
  if (pollBusy_ || closed_ || state_.testRunning || state_.testStage) co_return;
  QPointer<SensorSetupCubit> self(this);
  pollBusy_ = true;
  // A local copy shares its completion with tickDone_. The holder may be deleted during pollOnce()
  // and take the member with it, and whoever waits in rescan() must still be woken.
  const Completer<bool> done;
  tickDone_ = done;
  std::exception_ptr failure;
  try {
    co_await pollOnce();
  } catch (...) {
    failure = std::current_exception();
  }
  // Cleared before complete(), so that a waiter resumed by it finds no tick under way. The failure
  // is thrown again only at the end: a failed poll neither blocks later ticks nor leaves rescan()
  // waiting.
  if (self) {
    pollBusy_ = false;
    tickDone_.reset();
  }
  done.complete(true);
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> SensorSetupCubit::pollOnce() {
  QPointer<SensorSetupCubit> self(this);
  const bool engine = co_await engineAvailable();
  if (!self) co_return;
  const SourceEnumeration listing = co_await devices_->enumerateSources();
  if (!self) co_return;
  // The USB list and the source details are read detached, so neither delays the driver result. A
  // probe that outlasts a tick is not joined by a second one.
  if (!usbProbeBusy_) {
    usbProbeBusy_ = true;
    startDetached(probeUsb(), kTag, QStringLiteral("list the USB devices"));
  }
  startDetached(refreshDetails(), kTag, QStringLiteral("read the source details"));
  if (closed_) co_return;
  // A failed listing keeps the last known sources, baseline and detection and only marks the
  // drivers as unreadable.
  if (listing.failed) {
    update([&](SensorSetupState& s) {
      s.engineReady = engine;
      s.driversUnreadable = true;
    });
    co_return;
  }
  update([&](SensorSetupState& s) {
    const bool onDriverStep = s.step == SensorSetupStep::installDriver;
    // The first good listing on the driver step stands in for a baseline that could not be read.
    // It is set before the detection, so this tick compares the listing with itself. From a
    // baseline of [A], a later listing of [A, B] differs by B.
    const bool adopt = onDriverStep && s.baselinePending;
    if (adopt) s.baseline = listing.sources;
    if (onDriverStep) {
      const std::optional<QString> hint = s.otherBrand || !s.profile ? std::nullopt : s.profile->driverHint;
      s.detection = resolveDriverDetection(s.baseline, hint, listing.sources);
    }
    s.engineReady = engine;
    s.sources = listing.sources;
    s.baselinePending = s.baselinePending && !adopt;
    s.driversUnreadable = false;
  });
}

QCoro::Task<> SensorSetupCubit::rescan() {
  QPointer<SensorSetupCubit> self(this);
  // Joins the tick under way instead of starting a second listing beside it.
  while (pollBusy_ && tickDone_) {
    // Copied because pollTick() empties tickDone_ before it completes. The loop then looks again,
    // as another tick may have begun in the meantime.
    const Completer<bool> running = *tickDone_;
    co_await running.future();
    if (!self || closed_) co_return;
  }
  // The tick that was joined may have listed the drivers before the request, so a fresh one
  // follows.
  co_await pollTick();
}

QCoro::Task<> SensorSetupCubit::probeUsb() {
  QPointer<SensorSetupCubit> self(this);
  QList<UsbDevice> devices;
  try {
    devices = co_await devices_->listUsb();
  } catch (...) {
    // Cleared on failure too, or no later tick would probe again. The error itself is dropped and
    // the next tick retries.
    if (self) usbProbeBusy_ = false;
    co_return;
  }
  if (!self) co_return;
  usbProbeBusy_ = false;
  if (closed_) co_return;
  usbArrived(devices);
}

void SensorSetupCubit::usbArrived(const QList<UsbDevice>& devices) {
  const QList<UsbSensorMatch> matches = identifyUsbSensors(devices);
  const std::optional<UsbSensorMatch> match =
      matches.isEmpty() ? std::nullopt : std::optional<UsbSensorMatch>(matches.first());
  const int count = int(devices.size());
  // The first listing only sets the count to compare with. With a baseline of 5, a listing of 5
  // without a match changes nothing, and one of 6 sets usbSeen.
  if (usbBaselineCount_ < 0) {
    usbBaselineCount_ = count;
    if (match) update([&](SensorSetupState& s) { s.usbMatch = match; });
    return;
  }
  // By count only: one device swapped for another is not a new one.
  if (count <= usbBaselineCount_ && !match) return;
  update([&](SensorSetupState& s) {
    // Stays true once set, even if the device is unplugged again. In the same way, a listing
    // without a match leaves the last usbMatch standing.
    s.usbSeen = s.usbSeen || count > usbBaselineCount_;
    if (match) s.usbMatch = match;
  });
}

QCoro::Task<> SensorSetupCubit::refreshDetails() {
  QPointer<SensorSetupCubit> self(this);
  QList<TwainSourceDetail> details;
  try {
    details = co_await devices_->listSourceDetails();
  } catch (...) {
    co_return;
  }
  // An empty answer does not replace details that were read earlier.
  if (!self || details.isEmpty()) co_return;
  update([&](SensorSetupState& s) { s.sourceDetails = details; });
}

// ---- the test capture

std::optional<QString> SensorSetupCubit::testSource() const {
  // prefs_ may be null; then no remembered source is handed over and the choice rests on the state
  // alone. canRunTest() passes the same two inputs.
  return setupTestSource(state_, prefs_ ? prefs_->lastTwainSource() : std::nullopt);
}

bool SensorSetupCubit::canRunTest() const {
  return setupCanRunTest(state_, prefs_ ? prefs_->lastTwainSource() : std::nullopt);
}

QStringList SensorSetupCubit::sourceChoices() const { return setupSourceChoices(state_); }

void SensorSetupCubit::chooseSource(const QString& name) {
  if (!state_.sources.contains(name)) return;
  update([&](SensorSetupState& s) {
    s.pickedSource = name;
    // The image or the guidance came from the source chosen before, so it goes with the change.
    clearTest(s);
  });
}

QCoro::Task<> SensorSetupCubit::runTestCapture() {
  if (state_.testRunning || state_.testStage || !canRunTest()) co_return;
  QPointer<SensorSetupCubit> self(this);
  const std::optional<QString> source = testSource();
  const int g = generation_;
  update([&](SensorSetupState& s) {
    s.testRunning = true;
    s.testStage.reset();
    clearTest(s);
  });
  auto onStage = [self](SensorCaptureStage stage) {
    // A stage may be reported after the capture has ended. Setting testStage then would block both
    // the next test and the polling, since each of them checks it.
    if (!self || self->closed_ || !self->state_.testRunning) return;
    self->update([&](SensorSetupState& s) { s.testStage = stage; });
  };
  const std::optional<QByteArray> bytes = co_await devices_->capture(onStage, source);
  if (!self || closed_) co_return;
  // The step was left while the capture ran. Its image or error is dropped, but the running flags
  // must still be cleared here, because goBack() leaves them set.
  if (g != generation_) {
    update([](SensorSetupState& s) {
      s.testRunning = false;
      s.testStage.reset();
    });
    co_return;
  }
  if (!bytes) {
    const SetupFailureGuidance guidance = guidanceForCaptureError(devices_->lastCaptureError());
    update([&](SensorSetupState& s) {
      s.testRunning = false;
      s.testStage.reset();
      s.testGuidance = guidance;
    });
    co_return;
  }
  // The bytes are published before the preview exists, so testBytes without testPreview is a
  // normal state; it lasts if the decoding fails.
  const int serial = ++captureSerial_;
  update([&](SensorSetupState& s) {
    s.testRunning = false;
    s.testStage.reset();
    s.testBytes = bytes;
  });
  co_await renderPreview(*bytes, serial);
}

void SensorSetupCubit::cancelTestCapture() { devices_->cancelCapture(); }

// Called on a worker from a lambda that captures only the bytes, so it must not come to depend on
// the holder's state.
RasterPtr SensorSetupCubit::previewOf(const QByteArray& bytes) { return decodeRaster(bytes, kPreviewSide); }

// `bytes` is taken by value, since a reference could dangle across the wait.
QCoro::Task<> SensorSetupCubit::renderPreview(QByteArray bytes, int serial) {
  QPointer<SensorSetupCubit> self(this);
  RasterPtr preview;
  try {
    preview = co_await runOnWorker([bytes] { return previewOf(bytes); });
  } catch (...) {
    AppLogger::info(kTag, QStringLiteral("test image preview failed: ") + errorText(std::current_exception()));
  }
  if (!self || !preview) co_return;
  // A newer capture, or none any more: this preview is not of what is shown.
  if (serial != captureSerial_ || !state_.testBytes) co_return;
  update([&](SensorSetupState& s) { s.testPreview = preview; });
}

QCoro::Task<> SensorSetupCubit::confirmSensor() {
  if (!canRunTest()) co_return;
  const std::optional<QString> source = testSource();
  // Without a source nothing is saved and the setup still ends. With one, a missing prefs_ or a
  // failed write leaves the step as it is and the polling running.
  if (source && !saved(prefs_ && prefs_->setLastTwainSource(source), QStringLiteral("the TWAIN source"))) co_return;
  stopPolling();
  update([&](SensorSetupState& s) {
    s.step = SensorSetupStep::done;
    s.savedSource = source;
  });
}

// ---- the DICOM test

QCoro::Task<> SensorSetupCubit::startDicomTest() {
  QPointer<SensorSetupCubit> self(this);
  // Separate from generation_, because a retry restarts the test within the same step. If this
  // start takes 5 and a stop makes it 6 during server->start(), the start disposes of its own
  // receiver and removes its own folder.
  const int g = ++dicomGeneration_;
  // What a test cut short by a crash left behind holds received images. A
  // folder whose lock a running process holds is that process's test.
  const QDir temp(QDir::tempPath());
  for (const QString& name :
       temp.entryList({QString::fromLatin1(kDicomFolderPrefix) + u'*'}, QDir::Dirs | QDir::NoDotAndDotDot))
    if ((!dicomTestDir_ || temp.filePath(name) != *dicomTestDir_) && !dicomTestFolderHeld(temp.filePath(name)))
      deleteTestDir(temp.filePath(name));
  QTemporaryDir made(temp.filePath(QString::fromLatin1(kDicomFolderPrefix) + QStringLiteral("XXXXXX")));
  if (!made.isValid()) {
    AppLogger::info(kTag, QStringLiteral("could not make the DICOM test folder: ") + made.errorString());
    update([](SensorSetupState& s) {
      s.dicomListening = false;
      s.dicomPortBusy = true;
    });
    co_return;
  }
  // Otherwise QTemporaryDir would delete the folder when this function ends, with the receiver
  // still using it. From here on each exit has to remove the folder or hand it to dicomTestDir_.
  made.setAutoRemove(false);
  const QString dir = made.path();
  if (closed_ || dicomGeneration_ != g) {
    deleteTestDir(dir);
    co_return;
  }
  auto lock = std::make_unique<QLockFile>(QDir(dir).filePath(QString::fromLatin1(kDicomFolderLock)));
  // With 0 the lock does not go stale by age, so a long test is not taken for an abandoned one. A
  // lock that fails is logged and the test goes on without it.
  lock->setStaleLockTime(0);
  if (!lock->tryLock(0)) AppLogger::info(kTag, QStringLiteral("could not lock the DICOM test folder: ") + dir);
  const QString ae = prefs_ ? prefs_->dicomAeTitle() : QStringLiteral("QIV_SCP");
  const int port = prefs_ ? prefs_->dicomPort() : 11112;
  std::unique_ptr<DicomScpServer> server = devices_->makeReceiver(dir, ae, port);
  bool ok = false;
  try {
    ok = co_await server->start();
  } catch (...) {
    AppLogger::info(kTag, QStringLiteral("DICOM test receiver failed: ") + errorText(std::current_exception()));
  }
  const bool current = self && !closed_ && dicomGeneration_ == g;
  if (!current || !ok) {
    // The receiver is disposed of before its folder is removed. Only locals are used, as the
    // holder may be gone.
    co_await server->dispose();
    server.reset();
    // The folder goes whether or not the holder is still there.
    lock.reset();
    QDir(dir).removeRecursively();
    // A start that was overtaken must not write its failure over the state of a newer one. The
    // guard is asked again because dispose() was another wait.
    if (self && !ok && current)
      update([](SensorSetupState& s) {
        s.dicomListening = false;
        s.dicomPortBusy = true;
      });
    co_return;
  }
  // No wait lies between the check above and these assignments, so a later stop finds the folder,
  // lock, subscription and receiver together.
  dicomTestDir_ = dir;
  dicomTestLock_ = std::move(lock);
  dicomSubscription_ = connect(server.get(), &DicomScpServer::imageReceived, this, [this](const QString&) {
    // Never read or filed: the folder goes with the test.
    update([](SensorSetupState& s) { s.dicomReceived = true; });
  });
  const std::optional<int> bound = server->boundPort();
  dicomServer_ = std::move(server);
  const QStringList addresses = co_await devices_->localAddresses();
  // The holder owns the running receiver by now, so returning here only skips the publishing.
  if (!self || closed_ || dicomGeneration_ != g) co_return;
  const bool alreadyOn = prefs_ && prefs_->dicomListenerEnabled();
  update([&](SensorSetupState& s) {
    s.dicomListening = true;
    s.dicomPortBusy = false;
    s.dicomAlreadyActive = alreadyOn;
    s.dicomPort = bound;
    s.dicomAeTitle = ae;
    s.localAddresses = addresses;
  });
}

QCoro::Task<> SensorSetupCubit::stopDicomTest() {
  QPointer<SensorSetupCubit> self(this);
  ++dicomGeneration_;
  // Everything leaves the members before the first wait. A start that runs meanwhile finds them
  // empty, and a second stop has nothing to release twice.
  const QMetaObject::Connection subscription = std::exchange(dicomSubscription_, {});
  std::unique_ptr<DicomScpServer> server = std::move(dicomServer_);
  const std::optional<QString> dir = std::exchange(dicomTestDir_, std::nullopt);
  std::unique_ptr<QLockFile> lock = std::move(dicomTestLock_);
  QObject::disconnect(subscription);
  // The order matters: the receiver ends, then the lock is released, then the folder goes. While
  // the lock is held, the sweep in another process's startDicomTest() leaves the folder alone.
  if (server) co_await server->dispose();
  server.reset();
  lock.reset();
  if (dir) {
    if (self) deleteTestDir(*dir);
    else QDir(*dir).removeRecursively();
  }
  if (!self) co_return;
  update([](SensorSetupState& s) {
    s.dicomListening = false;
    s.dicomPort.reset();
    s.dicomReceived = false;
    s.dicomPortBusy = false;
  });
}

bool SensorSetupCubit::dicomTestFolderHeld(const QString& path) {
  QLockFile probe(QDir(path).filePath(QString::fromLatin1(kDicomFolderLock)));
  // Only a live holder counts: the lock of a process that ended is taken over.
  probe.setStaleLockTime(0);
  // Getting the lock shows that nobody holds it; it is given back at once, as only the answer is
  // wanted.
  if (probe.tryLock(0)) {
    probe.unlock();
    return false;
  }
  // Other errors, such as a missing permission, do not count as held, so startDicomTest() will try
  // to delete that folder.
  return probe.error() == QLockFile::LockFailedError;
}

void SensorSetupCubit::deleteTestDir(const QString& path) {
  QDir dir(path);
  if (!dir.exists()) return;
  if (!dir.removeRecursively())
    AppLogger::info(kTag, QStringLiteral("could not delete the DICOM test folder: ") + path);
}

QCoro::Task<> SensorSetupCubit::retryDicomTest() {
  if (state_.step != SensorSetupStep::configureNetwork) co_return;
  QPointer<SensorSetupCubit> self(this);
  // The old receiver goes first, since the new one takes its port from the same preference.
  co_await stopDicomTest();
  if (!self || closed_) co_return;
  co_await startDicomTest();
}

QCoro::Task<> SensorSetupCubit::confirmDicom() {
  QPointer<SensorSetupCubit> self(this);
  // Saved before the test is stopped: if the write fails, the test keeps running and the step
  // stays.
  if (!saved(prefs_ && prefs_->setDicomListenerEnabled(true), QStringLiteral("the DICOM listener switch"))) co_return;
  co_await stopDicomTest();
  if (!self) co_return;
  update([](SensorSetupState& s) { s.step = SensorSetupStep::done; });
}

// ---- the folder test

QCoro::Task<> SensorSetupCubit::scanFolders() {
  QPointer<SensorSetupCubit> self(this);
  update([](SensorSetupState& s) { s.scanningFolders = true; });
  // Stays empty when the discovery fails and then replaces an earlier list, so the scan ends in
  // either case.
  QList<FolderCandidate> candidates;
  try {
    candidates = co_await devices_->discoverFolders();
  } catch (...) {
    AppLogger::info(kTag, QStringLiteral("folder discovery failed: ") + errorText(std::current_exception()));
  }
  if (!self) co_return;
  update([&](SensorSetupState& s) {
    s.scanningFolders = false;
    s.folderCandidates = candidates;
  });
}

QCoro::Task<> SensorSetupCubit::stopWatch() {
  // The watcher belongs to the holder: it waits on it through a guard.
  QPointer<HotFolderWatcher> watcher(watcher_.get());
  if (watcher) co_await watcher->stop();
}

QCoro::Task<> SensorSetupCubit::chooseFolder(QString path) {
  QPointer<SensorSetupCubit> self(this);
  // Read before the first wait, so that leaving the step during either wait is noticed below.
  const int g = generation_;
  co_await stopWatch();
  if (!self || closed_) co_return;
  QPointer<SensorSetupCubit> owner(this);
  // Only the path is used; the file's bytes are ignored. The guard covers a file reported after
  // the holder is gone.
  HotFolderWatcher::Listener onFile = [owner](QString file, QByteArray) {
    if (owner) owner->testFileLanded(file);
    return QCoro::Task<>(readyTask());
  };
  try {
    co_await watcher_->start(path, std::move(onFile));
  } catch (...) {
    AppLogger::info(kTag, QStringLiteral("folder test failed to start: ") + errorText(std::current_exception()));
    co_return;
  }
  if (!self) co_return;
  if (closed_ || g != generation_ || state_.step != SensorSetupStep::configureFolder) {
    // The watcher may have started only after leaveStep() had asked it to stop, so it is stopped
    // once more.
    co_await stopWatch();
    co_return;
  }
  update([&](SensorSetupState& s) {
    s.chosenFolder = path;
    s.folderFileSeen = false;
  });
}

void SensorSetupCubit::testFileLanded(const QString& path) {
  // The workspace leaves this file version alone: it is not offered for filing.
  if (onTestFile_) onTestFile_(path);
  update([](SensorSetupState& s) { s.folderFileSeen = true; });
}

QCoro::Task<> SensorSetupCubit::confirmFolder() {
  if (!state_.chosenFolder) co_return;
  QPointer<SensorSetupCubit> self(this);
  const QString folder = *state_.chosenFolder;
  // The folder is saved before the switch, so a failure here cannot turn the watch on for an older
  // folder. It also fails without prefs_, which is why the next line uses it unchecked.
  if (!saved(prefs_ && prefs_->setLastWatchedFolder(folder), QStringLiteral("the watched folder"))) co_return;
  if (!saved(prefs_->setWatchFolderEnabled(true), QStringLiteral("the folder watch switch"))) co_return;
  co_await stopWatch();
  if (!self) co_return;
  update([](SensorSetupState& s) { s.step = SensorSetupStep::done; });
}

// ---- the end

QCoro::Task<> SensorSetupCubit::close() {
  QPointer<SensorSetupCubit> self(this);
  stopPolling();
  devices_->cancelCapture();
  co_await stopDicomTest();
  if (!self) co_return;
  co_await stopWatch();
  if (!self) co_return;
  // Set last, because update() ignores changes from then on and the stops above still publish
  // theirs.
  closed_ = true;
}

void SensorSetupCubit::closeAndDelete() {
  // Without a parent, the holder cannot be deleted by one while close() is still waiting.
  setParent(nullptr);
  QPointer<SensorSetupCubit> self(this);
  // The guard is passed as a parameter, not captured: the lambda is a temporary and its captures
  // end with it, while parameters live on in the coroutine's frame.
  startDetached(
      [](QPointer<SensorSetupCubit> holder) -> QCoro::Task<> {
        if (!holder) co_return;
        try {
          co_await holder->close();
        } catch (...) {
          // A failed close() must not keep the holder alive, so its deletion is requested before
          // the error is passed on.
          if (holder) holder->deleteLater();
          throw;
        }
        if (holder) holder->deleteLater();
      }(self),
      kTag, QStringLiteral("close the wizard"));
}

}  // namespace qiv
