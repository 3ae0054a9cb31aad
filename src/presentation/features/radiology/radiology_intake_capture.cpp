// What the user brings in by hand: a TWAIN capture with its source, the hint
// that a USB device was plugged in, image and DICOM files from the file
// dialog, pictures from the picker, mounts filled slot after slot, and the
// diagnostics report for support.

#include "core/errors/app_exception.h"
#include "core/utils/app_logger.h"
#include "core/utils/clock.h"
#include "data/capture/dicom/dicom_scp_server.h"
#include "data/capture/hot_folder_discovery.h"
#include "data/capture/hot_folder_watcher.h"
#include "data/capture/radiology_diagnostics.h"
#include "data/capture/sensor_capture_service.h"
#include "data/capture/usb_device_probe.h"
#include "data/imaging/radiograph_storage.h"
#include "data/settings/radiology_prefs.h"
#include "data/sync/sync_timers.h"
#include "domain/capture/identify_usb_sensor.h"
#include "domain/capture/twain_source_selection.h"
#include "domain/imaging/radiograph_mount_repository.h"
#include "presentation/features/radiology/radiology_cubit.h"
#include "presentation/features/radiology/radiology_intake_hub.h"

#include <QFile>
#include <QFileInfo>

namespace qiv {
namespace {

// The user chose more files than one dialog takes in: the rest are left.
constexpr int kMaxFilesPerDialog = 500;

// Raising busy also drops the previous error, so a new action starts with a clean page. Lowering
// it leaves error and errorDetail as they are, so a failure reported during the work stays
// visible.
void setBusy(RadiologyState& state, bool busy) {
  state.busy = busy;
  if (busy) {
    state.error.reset();
    state.errorDetail.reset();
  }
}

}  // namespace

// None means there is nothing to show: a capture the user cancelled ends quietly. Any other code,
// and also a missing one, falls through to device_unavailable.
std::optional<QString> captureFailureCode(const std::optional<QString>& lastErrorCode) {
  if (lastErrorCode == u"cancelled") return std::nullopt;
  if (lastErrorCode == u"timeout") return QStringLiteral("capture_timeout");
  if (lastErrorCode == u"image_too_large") return QStringLiteral("capture_too_large");
  return QStringLiteral("device_unavailable");
}

QCoro::Task<> RadiologyCubit::probeDevice() {
  QPointer<RadiologyCubit> self(this);
  const bool available = deps_.capture ? co_await deps_.capture->isAvailable() : false;
  // While a coroutine waits, the page can be closed or the cubit deleted. The QPointer turns null
  // in the second case, so it has to be tested after an await before any member is touched.
  if (!self || closed_) co_return;
  // The state is copied after the await, not before it; an older copy would undo whatever was
  // emitted in the meantime.
  RadiologyState next = state_;
  next.deviceAvailable = available;
  emitState(std::move(next));
  co_await refreshTwainSources();
}

QCoro::Task<> RadiologyCubit::refreshTwainSources() {
  QPointer<RadiologyCubit> self(this);
  if (!deps_.capture) co_return;
  RadiologyPrefs& prefs = deps_.prefs;
  const QStringList sources = co_await deps_.capture->listSources();
  if (!self) co_return;
  const std::optional<QString> remembered = prefs.lastTwainSource();
  const TwainSourceChoice choice = resolveTwainSource(sources, remembered);
  // Written only when the resolved source differs from the stored one. When nothing resolves, the
  // remembered name stays stored, so an unplugged scanner does not erase the user's choice. This
  // happens before the closed_ test, so the preference is updated even if the page has closed.
  if (choice.source && choice.source != remembered) prefs.setLastTwainSource(choice.source);
  if (closed_) co_return;
  RadiologyState next = state_;
  next.twainSources = sources;
  next.activeTwainSource = choice.source;
  emitState(std::move(next));
}

// The name is not checked against twainSources here; the next refreshTwainSources resolves it
// against the list.
void RadiologyCubit::chooseTwainSource(const QString& name) {
  deps_.prefs.setLastTwainSource(name);
  RadiologyState next = state_;
  next.activeTwainSource = name;
  emitState(std::move(next));
}

QCoro::Task<bool> RadiologyCubit::selectSource() {
  QPointer<RadiologyCubit> self(this);
  if (!deps_.capture) co_return false;
  SensorCaptureService* capture = deps_.capture;
  RadiologyState next = state_;
  next.busy = true;
  next.error.reset();
  emitState(std::move(next));
  const bool picked = co_await capture->selectSource();
  // The user's answer is returned even when the cubit is gone; only the state updates are dropped.
  if (!self) co_return picked;
  const bool available = co_await capture->isAvailable();
  if (!self) co_return picked;
  RadiologyState after = state_;
  after.busy = false;
  after.deviceAvailable = available;
  emitState(std::move(after));
  // The list is read again after the dialog, which updates both twainSources and
  // activeTwainSource.
  co_await refreshTwainSources();
  co_return picked;
}

QCoro::Task<> RadiologyCubit::captureFromDevice(RadiographType type) {
  QPointer<RadiologyCubit> self(this);
  // captureStage is tested besides busy because another action, such as collectDiagnostics, lowers
  // busy when it ends, even while a capture still runs.
  if (state_.busy || state_.captureStage || !deps_.capture) co_return;
  SensorCaptureService* capture = deps_.capture;
  RadiologyState next = state_;
  setBusy(next, true);
  emitState(std::move(next));
  // With no active source the list is read once more. It may still give none, and then the service
  // is called with an empty source.
  if (!state_.activeTwainSource) co_await refreshTwainSources();
  if (!self || closed_) co_return;
  const std::optional<QString> source = state_.activeTwainSource;
  // Progress can arrive after the page has closed, so the callback holds a QPointer and tests it
  // each time. Each stage is put into a fresh copy of the current state.
  const std::optional<QByteArray> png = co_await capture->captureWithProgress(
      [self](SensorCaptureStage stage) {
        if (!self || self->closed_) return;
        RadiologyState staged = self->state_;
        staged.captureStage = stage;
        self->emitState(std::move(staged));
      },
      source);
  if (!self) co_return;
  if (!png) {
    // For a cancelled capture this is none, so the assignment below clears the error instead of
    // setting one.
    const std::optional<QString> error = captureFailureCode(capture->lastErrorCode());
    RadiologyState failed = state_;
    failed.busy = false;
    failed.captureStage.reset();
    failed.error = error;
    failed.errorDetail.reset();
    emitState(std::move(failed));
    // The source may have gone with the failure.
    if (source) co_await refreshTwainSources();
    co_return;
  }
  // busy and the last stage stay set until the image has been taken in, which keeps a second
  // capture from starting in between.
  co_await ingest(*png, QStringLiteral(".png"), CaptureOrigin::device, type);
  if (!self) co_return;
  // Only busy and captureStage change here, so anything ingest put into the state is kept.
  RadiologyState done = state_;
  done.busy = false;
  done.captureStage.reset();
  emitState(std::move(done));
}

// Only passes the request on. The state is put back by captureFromDevice once its own await
// returns.
void RadiologyCubit::cancelDeviceCapture() {
  if (deps_.capture) deps_.capture->cancelCapture();
}

QCoro::Task<> RadiologyCubit::startUsbDetection() {
  QPointer<RadiologyCubit> self(this);
  if (!deps_.usb || state_.watchingPath || usbTimer_) co_return;
  const QList<UsbDevice> present = co_await deps_.usb->list();
  // usbTimer_ is tested again because a second call may have got past the first test while the
  // devices were being listed.
  if (!self || closed_ || usbTimer_) co_return;
  // Devices already present form the baseline and so do not raise the hint; it has to be set
  // before the first poll compares against it.
  knownUsb_ = present;
  if (!deps_.timers) deps_.timers = std::make_shared<QtSyncTimers>();
  usbTimer_ = deps_.timers->start(std::chrono::seconds(6), true, [self] {
    if (self) self->track(self->pollUsb());
  });
}

QCoro::Task<> RadiologyCubit::pollUsb() {
  QPointer<RadiologyCubit> self(this);
  // usbPolling_ keeps a listing that takes longer than the six-second interval from overlapping
  // with the next tick.
  if (usbPolling_ || closed_ || closing_ || !deps_.usb) co_return;
  // Once a folder is watched the hint has no purpose, so the poll ends its own timer.
  if (state_.watchingPath) {
    stopUsbDetection();
    co_return;
  }
  // Every way out below on a living cubit has to lower this flag again, or all later polls would
  // return at once.
  usbPolling_ = true;
  QList<UsbDevice> present;
  try {
    present = co_await deps_.usb->list();
  } catch (const std::exception& e) {
    AppLogger::warning(kTag, QStringLiteral("USB poll failed: ") + errorText(e));
    if (self) usbPolling_ = false;
    co_return;
  }
  if (!self) co_return;
  usbPolling_ = false;
  const bool plugged = !newlyConnectedUsbDevices(knownUsb_, present).isEmpty();
  // The baseline moves with each successful poll, so a device is compared with the previous
  // listing, not with the first. One that was unplugged for a poll can therefore count as new
  // again.
  knownUsb_ = present;
  // Both conditions are read after the await, since the user may have dismissed the hint or
  // started watching a folder during the listing.
  if (plugged && !usbHintDismissed_ && !state_.watchingPath) {
    RadiologyState next = state_;
    next.usbDeviceDetected = true;
    emitState(std::move(next));
  }
}

// An empty usbTimer_ also lets startUsbDetection begin again, with a new baseline.
void RadiologyCubit::stopUsbDetection() { usbTimer_.reset(); }

void RadiologyCubit::dismissUsbHint() {
  // Set before the timer is dropped and kept afterwards: a poll already waiting for its listing
  // sees it and does not bring the hint back.
  usbHintDismissed_ = true;
  stopUsbDetection();
  RadiologyState next = state_;
  next.usbDeviceDetected = false;
  emitState(std::move(next));
}

QCoro::Task<QStringList> RadiologyCubit::openFiles(QList<FileDialogFilter> groups,
                                                   std::optional<QString> initialDirectory) {
  if (!deps_.dialogs) co_return {};
  try {
    co_return deps_.dialogs->openFiles(groups, initialDirectory);
  } catch (const std::exception& e) {
    AppLogger::warning(kTag, QStringLiteral("file picker failed: ") + errorText(e));
  }
  // Reached only after an exception. The caller gets an empty list, the same as for a cancelled
  // dialog, and imports nothing.
  fail(QStringLiteral("picker_failed"));
  co_return {};
}

QCoro::Task<> RadiologyCubit::importEach(QStringList paths, RadiographType type, CaptureOrigin origin) {
  QPointer<RadiologyCubit> self(this);
  // Returning before setBusy matters: it would clear the picker_failed error that openFiles has
  // just reported.
  if (paths.isEmpty()) co_return;
  if (paths.size() > kMaxFilesPerDialog) {
    AppLogger::warning(
        kTag, QStringLiteral("%1 files chosen; the first %2 are taken in").arg(paths.size()).arg(kMaxFilesPerDialog));
    // With 620 paths the first 500 are kept and 120 are left out, which only the log tells.
    paths = paths.mid(0, kMaxFilesPerDialog);
  }
  RadiologyState next = state_;
  setBusy(next, true);
  emitState(std::move(next));
  // Files are taken in one at a time and in order. One that fails reports through fail, and the
  // loop goes on with the next.
  for (const QString& path : paths) {
    co_await importPicked(path, type, origin);
    if (!self) co_return;
  }
  RadiologyState done = state_;
  done.busy = false;
  emitState(std::move(done));
}

QCoro::Task<> RadiologyCubit::importFiles(RadiographType type) {
  QPointer<RadiologyCubit> self(this);
  const QStringList paths = co_await openFiles({imageFileFilter()}, std::nullopt);
  if (self) co_await importEach(paths, type, CaptureOrigin::file);
}

QCoro::Task<> RadiologyCubit::importDicom() {
  QPointer<RadiologyCubit> self(this);
  // Where the receiver writes, when it is on or a pushed object waits.
  const bool pushWaits = std::any_of(deps_.hub.unfiled().begin(), deps_.hub.unfiled().end(),
                                     [](const PendingArrival& a) { return a.origin == CaptureOrigin::dicomPush; });
  // Left empty, the desktop dialog opens in the pictures folder. A receiver folder that can't be
  // had costs only this starting point, not the import.
  std::optional<QString> startIn;
  if (deps_.prefs.dicomListenerEnabled() || pushWaits) {
    try {
      startIn = RadiographStorage().incomingDicomDirectory();
    } catch (const std::exception& e) {
      AppLogger::warning(kTag, QStringLiteral("receiver folder unavailable: ") + errorText(e));
    }
  }
  // The empty extension list offers every file, as DICOM files often carry no extension.
  const QStringList paths = co_await openFiles({FileDialogFilter{QStringLiteral("DICOM"), {}}}, startIn);
  if (self) co_await importEach(paths, RadiographType::other, CaptureOrigin::dicomFile);
}

// None stands for both a cancelled pick and a failed one; a failure has already been reported
// through fail, so callers just stop. On the desktop, camera set to true throws
// no_available_camera, which becomes camera_unavailable.
QCoro::Task<std::optional<QString>> RadiologyCubit::pickImage(bool camera) {
  if (!deps_.picker) co_return std::nullopt;
  try {
    co_return deps_.picker->pickImage(camera ? ImagePickSource::camera : ImagePickSource::gallery);
  } catch (const ImagePickerException& e) {
    AppLogger::warning(kTag, QStringLiteral("picker failed: ") + e.code() + u' ' + e.text());
    const QString& code = e.code();
    if (code == u"no_available_camera") fail(QStringLiteral("camera_unavailable"));
    else if (code == u"camera_access_denied" || code == u"photo_access_denied" || code == u"photo_access_restricted")
      fail(QStringLiteral("permission_denied"));
    else fail(QStringLiteral("picker_failed"));
  } catch (const std::exception& e) {
    AppLogger::warning(kTag, QStringLiteral("picker failed: ") + errorText(e));
    fail(QStringLiteral("picker_failed"));
  }
  co_return std::nullopt;
}

QCoro::Task<> RadiologyCubit::pickFromGallery(RadiographType type) {
  QPointer<RadiologyCubit> self(this);
  const std::optional<QString> path = co_await pickImage(false);
  // A single picture goes straight to importPicked, without the busy state that importEach sets.
  if (self && path) co_await importPicked(*path, type, CaptureOrigin::gallery);
}

QCoro::Task<> RadiologyCubit::captureFromCamera(RadiographType type) {
  QPointer<RadiologyCubit> self(this);
  const std::optional<QString> path = co_await pickImage(true);
  if (self && path) co_await importPicked(*path, type, CaptureOrigin::camera);
}

// The path is taken by value so that it lives in the coroutine's own frame across the await on
// ingest.
QCoro::Task<> RadiologyCubit::importPicked(QString path, RadiographType type, CaptureOrigin origin) {
  QPointer<RadiologyCubit> self(this);
  // A Windows path names its file after its last backslash, wherever the app runs.
  const QString name = QFileInfo(QString(path).replace(u'\\', u'/')).fileName();
  const std::optional<QString> shownName = name.isEmpty() ? std::nullopt : std::optional<QString>(name);
  // Has to run on the failing and the succeeding way alike, or the picker's copy would be left
  // behind. It uses this without a test, so it must be called before the first await.
  const auto dropCopy = [this, &path] {
    if (deps_.picker) deps_.picker->deletePickerCopy(path);
  };
  QFile file(path);
  QByteArray bytes;
  QString problem;
  // The size is tested before anything is loaded. The read is capped at one byte over the limit,
  // so a file that grows after the test is still not read whole.
  if (!file.exists()) problem = QStringLiteral("no such file");
  else if (file.size() > kMaxFilmBytes) problem = QStringLiteral("larger than a film may be");
  else if (!file.open(QIODevice::ReadOnly)) problem = file.errorString();
  else bytes = file.read(kMaxFilmBytes + 1);
  if (!problem.isEmpty()) {
    AppLogger::error(kTag, QStringLiteral("import failed: ") + problem);
    fail(file.exists() && file.size() > kMaxFilmBytes ? QStringLiteral("file_too_large")
                                                      : QStringLiteral("picker_failed"),
         shownName);
    dropCopy();
    co_return;
  }
  // Closed before the copy is dropped, because Windows does not delete a file that is held open
  // this way. The content is already in bytes.
  file.close();
  dropCopy();
  // Takes what follows the last dot: "a.b.png" gives ".png", and a name without a dot gives an
  // empty string.
  const QString suffix = QFileInfo(name).suffix();
  const IngestResult result = co_await ingest(bytes, suffix.isEmpty() ? QString() : u'.' + suffix, origin, type,
                                              {.name = shownName, .sourcePath = path});
  if (self && result.outcome == IngestOutcome::refused && result.code) fail(*result.code, shownName);
}

QCoro::Task<bool> RadiologyCubit::startCaptureSequence(QString mountId) {
  QPointer<RadiologyCubit> self(this);
  if (!deps_.mounts) co_return false;
  RadiographMountRepository* mounts = deps_.mounts;
  // True from refuseFilmWrite means the write was refused. The await stands first so that self is
  // tested after it.
  if (co_await refuseFilmWrite() || !self) co_return false;
  const std::optional<RadiographMount> mount = co_await mounts->getMount(mountId);
  if (!self || !mount || closed_) co_return false;
  const MountTemplate* own = mount->mountTemplate();
  // A mount without a template of its own uses "free4". The lookup is dereferenced directly, so
  // that id has to stay in the template table.
  const MountTemplate layout = own ? *own : *mountTemplateById(QStringLiteral("free4"));
  const std::optional<QSet<QString>> live = co_await liveFilmIds();
  if (!self || closed_) co_return false;
  CaptureSequence sequence;
  sequence.mountId = mountId;
  // A name made only of spaces counts as missing, and the layout's name is shown instead.
  sequence.title = mount->name && !mount->name->trimmed().isEmpty() ? *mount->name : layout.name(deps_.prefs.isFa());
  sequence.mountTemplate = layout;
  sequence.slots = mount->slotMap;
  sequence.liveIds = live;
  RadiologyState next = state_;
  next.sequence = sequence;
  next.error.reset();
  next.errorDetail.reset();
  emitState(std::move(next));
  // Must follow emitState: the watch ignores updates until state_.sequence holds this mount's id.
  watchSequenceMount(mountId);
  co_return true;
}

void RadiologyCubit::watchSequenceMount(const QString& mountId) {
  auto watch = deps_.mounts->watchMount(mountId);
  auto* mount = watch.get();
  // Replacing the old watch destroys it together with its connections. The raw pointer stays
  // usable in the lambda because the watch is itself the sender of the signal.
  sequenceWatch_ = std::move(watch);
  connect(mount, &ValueWatchBase::updated, this, [this, mount, mountId] {
    if (closed_ || !mount->value() || !state_.sequence || state_.sequence->mountId != mountId) return;
    const WatchedMount& watched = *mount->value();
    // An error says nothing about the slots, so the last known ones stay.
    if (!watched.error.isEmpty()) {
      AppLogger::warning(kTag, QStringLiteral("sequence mount watch failed: ") + watched.error);
      return;
    }
    RadiologyState next = state_;
    // A mount that no longer exists ends the sequence; otherwise only the slots change, and title,
    // layout and liveIds stay as they were at the start.
    if (!watched.mount) next.sequence.reset();
    else next.sequence->slots = watched.mount->slotMap;
    emitState(std::move(next));
  });
  connect(mount, &ValueWatchBase::failed, this,
          [] { AppLogger::warning(kTag, QStringLiteral("sequence mount watch failed")); });
}

// Reads the mount once, by the same rules as the watch, for callers that can't wait for its next
// update.
QCoro::Task<> RadiologyCubit::refreshSequence() {
  QPointer<RadiologyCubit> self(this);
  if (!state_.sequence || !deps_.mounts) co_return;
  const QString mountId = state_.sequence->mountId;
  try {
    const std::optional<RadiographMount> mount = co_await deps_.mounts->getMount(mountId);
    // The sequence may have been stopped or moved to another mount during the read, and then this
    // answer belongs to the old one.
    if (!self || !state_.sequence || state_.sequence->mountId != mountId) co_return;
    RadiologyState next = state_;
    if (!mount) next.sequence.reset();
    else next.sequence->slots = mount->slotMap;
    emitState(std::move(next));
  } catch (const std::exception& e) {
    AppLogger::warning(kTag, QStringLiteral("sequence refresh failed: ") + errorText(e));
  }
}

void RadiologyCubit::stopCaptureSequence() {
  // Dropped before the test below, because a deleted mount clears the sequence but leaves its
  // watch in place.
  sequenceWatch_.reset();
  if (!state_.sequence) return;
  RadiologyState next = state_;
  next.sequence.reset();
  emitState(std::move(next));
}

void RadiologyCubit::skipSequenceSlot() {
  if (!state_.sequence) return;
  RadiologyState next = state_;
  // Changes only the sequence in the state; nothing is written to the mount here.
  next.sequence = state_.sequence->skipCurrent();
  emitState(std::move(next));
}

QCoro::Task<QString> RadiologyCubit::collectDiagnostics() {
  QPointer<RadiologyCubit> self(this);
  RadiologyState next = state_;
  next.busy = true;
  next.error.reset();
  emitState(std::move(next));
  // Shared by the normal and the throwing way out, so the page does not stay busy after a failed
  // report.
  const auto endBusy = [self] {
    if (!self) return;
    RadiologyState after = self->state_;
    after.busy = false;
    self->emitState(std::move(after));
  };
  RadiologyDiagnostics d;
  try {
    if (deps_.capture) {
      d.sources = co_await deps_.capture->listSources();
      if (!self) co_return QString();
      d.nativeBridgeAvailable = co_await deps_.capture->isAvailable();
      if (!self) co_return QString();
      d.engineDiagnostics = deps_.capture->engineDiagnostics();
    }
    if (deps_.discovery) {
      // Folder discovery and the USB listing are optional parts: if either throws, the report goes
      // on without it. An exception from the capture service reaches the outer catch and ends the
      // report.
      try {
        d.folderCandidates = co_await deps_.discovery->discover();
      } catch (const std::exception& e) {
        AppLogger::warning(kTag, QStringLiteral("folder discovery failed: ") + errorText(e));
      }
      if (!self) co_return QString();
    }
    if (deps_.usb) {
      try {
        d.usbDevices = co_await deps_.usb->list();
      } catch (const std::exception&) {
      }
      if (!self) co_return QString();
    }
    // Read after the probes, so the warnings they have just logged are part of the report.
    d.logLines = AppLogger::recentLines();
    for (const QString& line : d.logLines)
      if (line.contains(QStringLiteral("Twain")) || line.contains(QStringLiteral("Radiology")) ||
          line.contains(QStringLiteral("Sensor")) || line.contains(QStringLiteral("capture")))
        d.captureLog << line;
    // Keeps the newest lines: of 85 matches the first 25 are dropped.
    if (d.captureLog.size() > 60) d.captureLog = d.captureLog.mid(d.captureLog.size() - 60);
    d.platform = deps_.platform;
    d.appVersion = deps_.appVersion;
    d.activeSource = state_.activeTwainSource;
    d.rememberedFolder = deps_.prefs.lastWatchedFolder();
    d.autoResume = deps_.prefs.watchFolderEnabled();
    d.watchingPath = deps_.watcher ? deps_.watcher->folder() : std::nullopt;
    const DicomScpServer* receiver = deps_.hub.sharedDicom();
    // A receiver object alone is not enough; it counts as listening only while it has a bound
    // port.
    d.dicomListening = receiver && receiver->boundPort();
    d.dicomPort = receiver ? receiver->boundPort() : std::nullopt;
    d.aeTitle = deps_.prefs.dicomAeTitle();
    if (receiver) d.dicomFolder = receiver->incomingFolder();
    d.lanAddresses = co_await localLanAddresses();
    if (!self) co_return QString();
  } catch (...) {
    endBusy();
    // Passed on after the cleanup, so the caller still learns that no report was made.
    throw;
  }
  endBusy();
  co_return formatRadiologyDiagnostics(d, Clock::now());
}

}  // namespace qiv
