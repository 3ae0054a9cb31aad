// The one road by which films enter a patient's record: what is taken for
// DICOM, what is refused, the film's type, source, capture time and
// calibration, writing the file and the record, keeping a film whose save
// failed, and the upload that follows.

#include "core/errors/app_exception.h"
#include "core/imaging/image_probe.h"
#include "core/imaging/pixel_calibration.h"
#include "core/utils/app_logger.h"
#include "core/utils/clock.h"
#include "core/utils/code_enum.h"
#include "core/utils/new_uuid.h"
#include "core/utils/worker_run.h"
#include "data/capture/hot_folder_watcher.h"
#include "data/imaging/object_file_store.h"
#include "data/imaging/radiograph_renderer.h"
#include "data/imaging/radiograph_storage.h"
#include "data/local/local_data_generation.h"
#include "data/settings/radiology_prefs.h"
#include "domain/imaging/radiograph_ai.h"
#include "domain/imaging/radiograph_mount_repository.h"
#include "domain/imaging/radiograph_repository.h"
#include "presentation/features/radiology/radiology_cubit.h"
#include "presentation/features/radiology/radiology_intake_hub.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QUuid>

namespace qiv {
namespace {

// Device films and hot-folder films share the "folder" source, and picked files share "import"
// with the gallery. The string is stored on the film and later decides, in maybeAutoAnalyze,
// whether it is read automatically. The return after the switch covers a value outside the enum.
QString sourceForOrigin(CaptureOrigin origin) {
  switch (origin) {
    case CaptureOrigin::camera: return QStringLiteral("capture");
    case CaptureOrigin::device:
    case CaptureOrigin::folder: return QStringLiteral("folder");
    case CaptureOrigin::dicomFile:
    case CaptureOrigin::dicomPush: return QStringLiteral("dicom");
    case CaptureOrigin::file:
    case CaptureOrigin::gallery: return QStringLiteral("import");
  }
  return QStringLiteral("import");
}

IngestResult refusedWith(const QString& code, const std::optional<QString>& name) {
  return {IngestOutcome::refused, code, name};
}

}  // namespace

// Wraps ingestOnce so that a pushed object is settled with the hub in one place, whichever of its
// many exits was taken.
QCoro::Task<IngestResult> RadiologyCubit::ingest(QByteArray bytes, QString extension, CaptureOrigin origin,
                                                 RadiographType type, IngestRequest request) {
  QPointer<RadiologyCubit> self(this);
  // Copied out first, because the request is moved into ingestOnce below and its path could not be
  // read afterwards.
  const std::optional<QString> pushed = origin == CaptureOrigin::dicomPush ? request.sourcePath : std::nullopt;
  const IngestResult result =
      co_await ingestOnce(std::move(bytes), std::move(extension), origin, type, std::move(request));
  // A push waits on (on the disk too) while it is held for the user, or when
  // the page went before its intake ended; otherwise its intake is over.
  if (self && pushed && result.outcome != IngestOutcome::held) deps_.hub.settle(*pushed);
  co_return result;
}

// Checks run before anything is written: size, kind of file, readable image, then patient.
// Calibration and capture time follow, and persistDraft does the saving. Each co_await may outlive
// the cubit, so self is tested before members are used again.
QCoro::Task<IngestResult> RadiologyCubit::ingestOnce(QByteArray bytes, QString extension, CaptureOrigin origin,
                                                     RadiographType type, IngestRequest request) {
  QPointer<RadiologyCubit> self(this);
  // However the intake ends, the arrival's turn ends with it at the latest.
  const auto turnEnds = qScopeGuard([turn = request.turnEnded] {
    // On the ordinary path persistDraft has completed the turn already, as soon as the record was
    // queued. This one serves the exits that never get that far, such as a refusal, a held film or
    // an exception, which would otherwise leave startInTurn waiting.
    if (turn) turn->complete(true);
  });
  const DateTime now = Clock::now();
  // Tested before any parsing. A film of exactly kMaxFilmBytes still passes.
  if (bytes.size() > kMaxFilmBytes) co_return refusedWith(QStringLiteral("file_too_large"), request.name);

  const bool dicomOrigin = origin == CaptureOrigin::dicomFile || origin == CaptureOrigin::dicomPush;
  // Any one sign is enough: the origin, the name or the content. A file called scan.jpg that
  // carries the DICOM magic takes the DICOM branch, and so does SCAN.DCM, since the extension is
  // lowered first.
  const bool dicom = dicomOrigin || extension.toLower() == u".dcm" || HotFolderWatcher::hasDicomMagic(bytes);
  std::optional<DateTime> candidate;
  std::optional<QString> spacingText;
  std::optional<QString> undecodable;
  QString source;

  if (dicom) {
    const std::optional<DicomHeader> header = readDicomHeader(bytes);
    if (!header) {
      // Without a readable header, a picked DICOM file or a folder file is reported as not being
      // DICOM. The other origins, a push among them, get the code for an object without an image.
      const bool notDicom = origin == CaptureOrigin::dicomFile || origin == CaptureOrigin::folder;
      co_return refusedWith(notDicom ? QStringLiteral("not_dicom") : QStringLiteral("dicom_no_image"), request.name);
    }
    if (header->pixelSupport == DicomPixelSupport::noImage)
      co_return refusedWith(QStringLiteral("dicom_no_image"), request.name);
    // A film the decoder cannot show, or a damaged one, is filed with the notice
    // naming what cannot be shown.
    if (header->pixelSupport == DicomPixelSupport::unsupported || header->pixelSupport == DicomPixelSupport::damaged)
      undecodable = header->undecodableLabel();
    if (!request.skipPatientCheck) {
      const bool heldBack = co_await heldForAnotherPatient(*header, origin);
      // This has to come before heldBack is looked at: the check answers true when the cubit is
      // gone, and hold would then work on a dead object. Nothing is put on hold in that case, so
      // the outcome is refused.
      if (!self) co_return IngestResult{IngestOutcome::refused, std::nullopt, request.name};
      if (heldBack) {
        // Held before the modality is applied, so the entry carries the type the caller passed,
        // together with the bytes and the path and stamp of the arrival.
        hold(HeldDicom{newUuid(), bytes, *header, type, origin, request.sourcePath, request.stamp});
        co_return IngestResult{IngestOutcome::held, std::nullopt, std::nullopt};
      }
    }
    // The file's own modality outranks the caller's type, but only when it maps to a known film
    // type; otherwise the caller's choice stands.
    if (header->modality)
      if (const std::optional<RadiographType> fromModality = radiographTypeForModality(*header->modality))
        type = *fromModality;
    source = QStringLiteral("dicom");
    // Set whatever the file was called, so content recognised by its magic under another name is
    // still stored as .dcm.
    extension = QStringLiteral(".dcm");
    candidate = header->capturedAt;
    spacingText = header->pixelSpacing;
  } else if (origin == CaptureOrigin::device) {
    // Device bytes are taken as they come, without inspection. They therefore bring no capture
    // time of their own, and the request's hint is used instead.
    if (extension.isEmpty()) extension = QStringLiteral(".jpg");
    source = sourceForOrigin(origin);
  } else {
    const ImageInspection inspection = inspectImageBytes(bytes, now);
    if (inspection.verdict == ImageVerdict::heic) co_return refusedWith(QStringLiteral("image_heic"), request.name);
    if (inspection.verdict != ImageVerdict::ok || !inspection.extension)
      co_return refusedWith(QStringLiteral("image_unreadable"), request.name);
    // The extension follows what the bytes turned out to be, not the name: a file named .png is
    // stored under the extension the inspection reports.
    extension = u'.' + *inspection.extension;
    candidate = inspection.takenAt;
    source = sourceForOrigin(origin);
  }

  // Calibration: the file's own spacing, else the sensor's pitch for films a sensor made.
  PixelCalibration calibration;
  // spacingText is set only in the DICOM branch. A DICOM file from the folder without usable
  // spacing can still fall through to the sensor's pitch, while one that was pushed or picked
  // stays uncalibrated.
  if (const auto fromFile = PixelCalibration::fromDicomPixelSpacing(spacingText)) {
    calibration = *fromFile;
  } else if (origin == CaptureOrigin::device || origin == CaptureOrigin::folder) {
    const std::optional<double> pitch = deps_.prefs.sensorPixelPitchMicrons();
    // A missing, zero or negative setting leaves the film without a scale rather than giving it a
    // meaningless one.
    if (pitch && *pitch > 0) calibration = PixelCalibration::fromPixelPitchMicrons(*pitch);
  }

  // A capture time in the future is a wrong clock: the film is dated now.
  const std::optional<DateTime> taken = candidate ? candidate : request.takenHint;
  Radiograph film;
  film.id = newUuid();
  film.patientId = patientId_;
  film.type = type;
  film.source = source;
  // The file's own time outranks the hint, and the future test is applied to whichever was chosen.
  // With now at 10:00, a file time of 10:05 and a hint of 09:50, the film is dated 10:00: the hint
  // is not tried second.
  film.captureDate = taken && *taken <= now ? *taken : now;
  film.pixelSpacingMm = calibration.pixelSpacingMm;
  // The source is recorded only beside an actual spacing, so an uncalibrated film does not claim
  // one.
  if (calibration.pixelSpacingMm) film.calibrationSource = code(calibration.source);
  film.namedInFile = request.namedInFile;

  // A pushed object is a file of the app's own already: the film takes it
  // under a second name instead of writing its megabytes again (off the
  // event loop). The receiver put it on the disk before announcing it, so
  // its record is saved without flushing it again.
  std::optional<QString> localPath;
  // Both the path and the stamp are needed to link. Without them, or when linkReceived gives no
  // path, localPath stays empty and persistDraft writes the bytes as for any other film. mid(1)
  // drops the dot, so ".dcm" is passed as "dcm".
  if (origin == CaptureOrigin::dicomPush && request.sourcePath && request.stamp)
    localPath = co_await runOnWorker([path = *request.sourcePath, stamp = *request.stamp, type = extension.mid(1)] {
      return RadiographStorage().linkReceived(path, stamp, type);
    });
  if (!self) {
    // The received file stays where it was, for the next page to take.
    if (localPath) QFile::remove(*localPath);
    co_return IngestResult{IngestOutcome::unsaved, QStringLiteral("save_failed"), std::nullopt};
  }
  // The empty unsavedId marks a first attempt, not a retry. The last argument is true only for a
  // linked file, which spares it the flush.
  const IngestResult result =
      co_await persistDraft(film, bytes, extension, localPath, std::nullopt, request.turnEnded, localPath.has_value());
  // Filed, a received object's name in the incoming folder has done its work:
  // the film holds the file under its own name (or a copy of its bytes), and
  // the incoming folder keeps only what still waits.
  if (result.outcome == IngestOutcome::saved && origin == CaptureOrigin::dicomPush && request.sourcePath)
    co_await runOnWorker([path = *request.sourcePath] {
      // Runs even if the page has gone, since the film is filed by then. A failed delete is logged
      // and swallowed here, because it must not turn a saved film into a failed intake.
      try {
        RadiographStorage().deleteFile(path);
        return true;
      } catch (const std::exception& e) {
        AppLogger::warning(kTag, QStringLiteral("the filed object stays in the incoming folder: ") + errorText(e));
        return false;
      }
    });
  if (!self) co_return result;
  // Only a saved film gets here; one that was refused, held or left unsaved keeps its offers.
  if (result.outcome == IngestOutcome::saved && request.sourcePath)
    forgetOffers(*request.sourcePath, bytes, request.stamp);
  // The notice goes out through fail, yet the result stays saved: the film is in the record, it
  // just cannot be shown.
  if (result.outcome == IngestOutcome::saved && undecodable)
    fail(QStringLiteral("dicom_saved_undecodable"), undecodable);
  co_return result;
}

// Answers true when the film must wait. A different patient holds it back from any origin; an
// unknown match holds it back only for a push or a folder file, and any other answer lets it
// through. True is also the answer when the cubit went during the lookup, so callers test their
// own self first.
QCoro::Task<bool> RadiologyCubit::heldForAnotherPatient(const DicomHeader& header, CaptureOrigin origin) {
  QPointer<RadiologyCubit> self(this);
  const std::optional<Patient> patient = co_await openPatient();
  if (!self) co_return true;
  // With no open patient to compare, the match stays unknown, and the origin alone decides.
  DicomPatientMatch match = DicomPatientMatch::unknown;
  if (patient) {
    match = matchDicomPatient(dicomFactsOf(*patient), header);
  }
  if (match == DicomPatientMatch::different) co_return true;
  // An object nobody chose that names nobody we know waits for the user;
  // only a file the user picked is filed on an unknown answer.
  const bool automatic = origin == CaptureOrigin::dicomPush || origin == CaptureOrigin::folder;
  co_return match == DicomPatientMatch::unknown&& automatic;
}

// Serves first saves and retries alike. It writes the file unless a path is given, queues the
// record, waits for its answer, and on success places the film and starts upload and reading in
// the background. Each failure keeps the film in the unsaved list with what a retry needs,
// provided the cubit is still there.
QCoro::Task<IngestResult> RadiologyCubit::persistDraft(Radiograph radiograph, QByteArray bytes, QString extension,
                                                       std::optional<QString> localPath,
                                                       std::optional<QString> unsavedId,
                                                       std::optional<Completer<bool>> queued, bool onDisk) {
  QPointer<RadiologyCubit> self(this);
  // Taken before the first suspension, because the record is stored through this pointer even
  // after the cubit is gone. The repository has to outlive the cubit for that.
  RadiographRepository* films = &deps_.films;
  // A retry keeps its id, so a second failure replaces the film's entry in the unsaved list
  // instead of adding another.
  const QString id = unsavedId.value_or(newUuid());
  if (!localPath) {
    std::optional<QString> failure;
    try {
      // Off the event loop: a film is megabytes. It is flushed to the disk
      // with the files queued beside it, before its record is saved.
      localPath = co_await runOnWorker(
          [bytes, type = extension.mid(1)] { return RadiographStorage().writeBytes(bytes, type); });
    } catch (const std::exception& e) {
      failure = errorText(e);
    }
    if (failure) {
      AppLogger::error(kTag, QStringLiteral("could not write the radiograph to disk (") + *failure +
                                 QStringLiteral(") — it is held in memory for Retry"));
      if (!self) co_return IngestResult{IngestOutcome::unsaved, QStringLiteral("disk_write_failed"), std::nullopt};
      // Kept without a path, which is what makes the retry write the bytes again.
      keepUnsaved({id, bytes, extension, radiograph, std::nullopt, QStringLiteral("disk_write_failed")});
      fail(QStringLiteral("disk_write_failed"));
      co_return IngestResult{IngestOutcome::unsaved, QStringLiteral("disk_write_failed"), std::nullopt};
    }
  }
  Radiograph withPath = radiograph;
  withPath.localPath = localPath;
  // Marked before the record can be seen waiting and held until its
  // reference is stored: the pending-upload retrier leaves this film to the
  // upload below instead of sending it a second time.
  std::shared_ptr<UploadInFlight> ownUpload = deps_.objects ? std::make_shared<UploadInFlight>(*localPath) : nullptr;
  // In the queue of records, so the next arrival's file is written while this record is.
  Completer<std::optional<RecordFailure>> stored;
  queuedRecords_.append({withPath, stored, onDisk});
  // The answer has two layers: the outer optional tells whether the queue answered at all, the
  // inner one whether the record failed. An empty outer one leads to the direct store below.
  QCoro::Task<std::optional<std::optional<RecordFailure>>> outcome = std::move(stored).future();
  // The record has to be queued before this line. QCoro tasks start running when called, so a
  // drain started on an empty queue would end at once. One already running needs no second start,
  // as it loops until the queue is empty.
  if (!storingRecords_) track(storeQueuedRecords());
  // Released only once the record is in the queue, so records are stored in the order the films
  // arrived.
  if (queued) queued->complete(true);
  const std::optional<std::optional<RecordFailure>> ended = co_await std::move(outcome);
  // The page went before the record's turn: its file is written, so the record is stored too.
  const std::optional<RecordFailure> failure = ended ? *ended : co_await storeRecord(films, withPath, onDisk);
  if (failure && failure->code == kDiskWriteFailed) {
    AppLogger::error(kTag, QStringLiteral("the radiograph's file could not be flushed to the disk (") + failure->text +
                               QStringLiteral(") — it is held in memory for Retry"));
    // A file this intake wrote goes; a name kept for a retry stays as it was.
    if (!unsavedId) QFile::remove(*localPath);
    if (!self) co_return IngestResult{IngestOutcome::unsaved, kDiskWriteFailed, std::nullopt};
    // On a first attempt the file was just removed, so no path is kept and the retry writes a new
    // one. On a retry the path is kept, and the next attempt goes straight to flushing and saving.
    keepUnsaved({id, bytes, extension, radiograph, unsavedId ? localPath : std::nullopt, kDiskWriteFailed});
    fail(kDiskWriteFailed);
    co_return IngestResult{IngestOutcome::unsaved, kDiskWriteFailed, std::nullopt};
  }
  if (failure) {
    AppLogger::error(kTag, QStringLiteral("the radiograph FILE is saved at ") + *localPath +
                               QStringLiteral(" but its record failed — the image is recoverable from that path (") +
                               failure->text + u')');
    if (!self) co_return IngestResult{IngestOutcome::unsaved, QStringLiteral("save_failed"), std::nullopt};
    // The file is good and only the record is missing, so the path goes along and a retry skips
    // the write.
    keepUnsaved({id, bytes, extension, radiograph, localPath, QStringLiteral("save_failed")});
    fail(QStringLiteral("save_failed"));
    co_return IngestResult{IngestOutcome::unsaved, QStringLiteral("save_failed"), std::nullopt};
  }
  if (!self) co_return IngestResult{};
  // Taken before the placement, so that local data changing hands while the film is being placed
  // already makes the upload and the reading stale.
  const GenerationStamp stamp = LocalDataGeneration::instance().currentStamp();
  // Placed first because the slot may change the film's type and teeth, and the automatic reading
  // takes its field of view from both.
  const Radiograph placed = co_await placeInSequence(withPath);
  if (!self) co_return IngestResult{};
  // Everything goes in as parameters, not captures: a coroutine copies its parameters into its own
  // frame, while the captures would die with this temporary lambda at the first suspension. The
  // caller gets its result without waiting for upload or reading.
  track([](QPointer<RadiologyCubit> owner, Radiograph film, QByteArray data, QString ext, GenerationStamp generation,
           std::shared_ptr<UploadInFlight> marked) -> QCoro::Task<> {
    if (!owner) co_return;
    co_await owner->uploadBestEffort(film, std::move(data), std::move(ext), generation);
    // Dropped as soon as the upload attempt ends, not after the reading, which may take long. If
    // the upload failed, the retrier can then take the film up.
    marked.reset();
    if (owner) co_await owner->maybeAutoAnalyze(std::move(film), generation);
  }(self, placed, bytes, extension, stamp, std::move(ownUpload)));
  co_return IngestResult{};
}

// Drains the queue in runs of at most kRecordsPerCommit, one drain at a time. While one film is
// being stored, three more may queue; they then go together in the next run if the limit allows.
// The loop tests self first, since the queue belongs to the cubit.
QCoro::Task<> RadiologyCubit::storeQueuedRecords() {
  QPointer<RadiologyCubit> self(this);
  RadiographRepository* films = &deps_.films;
  storingRecords_ = true;
  while (self && !queuedRecords_.isEmpty()) {
    // What queued while the run before was stored goes as one run, in order.
    const qsizetype take = std::min(queuedRecords_.size(), kRecordsPerCommit);
    QList<QueuedRecord> run = queuedRecords_.first(take);
    // Taken off before the await, because new records may be appended while this run is being
    // stored.
    queuedRecords_.remove(0, take);
    co_await storeRecordRun(films, std::move(run));
  }
  // Nothing suspends between finding the queue empty and clearing the flag, so no record can slip
  // in between and be left without a drain.
  if (self) storingRecords_ = false;
}

// Flushes the run's files, then saves its records and answers each one through its completer. Each
// film must have its localPath set. It works on its arguments alone, since persistDraft may still
// need it after the cubit has gone.
QCoro::Task<> RadiologyCubit::storeRecordRun(RadiographRepository* films, QList<QueuedRecord> run) {
  QStringList toFlush, onDisk;
  for (const QueuedRecord& record : run) (record.onDisk ? onDisk : toFlush).append(*record.film.localPath);
  // Every file is on the disk before any record points at it. One there
  // already is not flushed again: under another program's writes a flush
  // waits for the disk's whole cache, and the record would wait with it.
  const QStringList refused = co_await runOnWorker([toFlush, onDisk] {
    QStringList gone = RadiographStorage().flushFiles(toFlush);
    // A file that skips the flush is at least checked to exist. One that has vanished counts as
    // refused, so no record is made to point at nothing.
    for (const QString& path : onDisk)
      if (!QFileInfo::exists(path)) gone.append(path);
    return gone;
  });
  QList<QueuedRecord> flushed;
  for (const QueuedRecord& record : run) {
    if (refused.contains(*record.film.localPath))
      record.stored.complete(RecordFailure{kDiskWriteFailed, QStringLiteral("the disk refused the file")});
    else flushed.append(record);
  }
  // With five records and one file refused, four are saved as a batch; if the batch fails, the
  // same four go one by one below. A single record goes straight there, as a batch would gain
  // nothing.
  if (flushed.size() > 1) {
    QList<Radiograph> batch;
    for (const QueuedRecord& record : flushed) batch.append(record.film);
    // The error text is carried out of the handler because C++ does not allow co_await inside a
    // catch block, and the fallback has to await.
    std::optional<QString> failure;
    try {
      co_await films->saveRadiographs(batch);
    } catch (const std::exception& e) {
      failure = errorText(e);
    }
    if (!failure) {
      for (const QueuedRecord& record : flushed) record.stored.complete(std::nullopt);
      co_return;
    }
    // One refused record refuses the run: each is saved on its own, so only it fails.
    AppLogger::warning(kTag, QStringLiteral("a run of %1 film records was refused (").arg(flushed.size()) + *failure +
                                 QStringLiteral("); saving them one by one"));
  }
  for (const QueuedRecord& record : flushed) {
    std::optional<QString> failure;
    try {
      co_await films->saveRadiograph(record.film);
    } catch (const std::exception& e) {
      failure = errorText(e);
    }
    record.stored.complete(failure ? std::optional(RecordFailure{QStringLiteral("save_failed"), *failure})
                                   : std::nullopt);
  }
}

// Stores one record outside the queue, as a run of one, so the rule of file before record holds
// here too. A missing answer is turned into a failure instead of passing for success.
QCoro::Task<std::optional<RadiologyCubit::RecordFailure>> RadiologyCubit::storeRecord(RadiographRepository* films,
                                                                                      Radiograph film, bool onDisk) {
  const Completer<std::optional<RecordFailure>> stored;
  co_await storeRecordRun(films, {QueuedRecord{std::move(film), stored, onDisk}});
  const std::optional<std::optional<RecordFailure>> ended = co_await stored.future();
  co_return ended ? *ended : RecordFailure{QStringLiteral("save_failed"), QStringLiteral("not stored")};
}

// Starts an intake and returns when its turn is over, not when it is finished. The running task is
// left in *intake for its result, so files can be written while earlier records are still being
// stored.
QCoro::Task<> RadiologyCubit::startInTurn(IntakeInFlight intake, QByteArray bytes, QString extension,
                                          CaptureOrigin origin, RadiographType type, IngestRequest request) {
  const Completer<bool> turn;
  // Taken before the intake starts: ingest runs at once, and a refusal such as an oversized film
  // can complete the turn before the call even returns.
  QCoro::Task<std::optional<bool>> turnEnded = turn.future();
  request.turnEnded = turn;
  *intake = ingest(std::move(bytes), std::move(extension), origin, type, std::move(request));
  co_await std::move(turnEnded);
}

// Failure is only logged, since the film is already stored locally. The stamp is tested before the
// upload, to save the transfer, and again after it, before the address is written to the record.
QCoro::Task<> RadiologyCubit::uploadBestEffort(Radiograph radiograph, QByteArray bytes, QString extension,
                                               GenerationStamp stamp) {
  auto& generations = LocalDataGeneration::instance();
  if (!deps_.objects || generations.jobIsStale(stamp)) co_return;
  // After the upload only locals like this one are used, since the cubit may have gone meanwhile.
  RadiographRepository& films = deps_.films;
  try {
    const QString url =
        co_await deps_.objects->uploadBytes(bytes, extension.isEmpty() ? QStringLiteral(".jpg") : extension);
    // The local data changed hands meanwhile: the new owner's store is not this film's.
    if (co_await generations.staleOnceSettled(stamp)) co_return;
    co_await films.saveRemoteUrl(radiograph.id, url);
  } catch (const std::exception& e) {
    AppLogger::warning(kTag, QStringLiteral("cloud upload deferred: ") + errorText(e));
  }
}

// Goes through placements_ because placeNow reads the mount and saves it with suspensions in
// between: two of them interleaved would pick the same empty slot. If nothing comes back or it
// throws, the film is returned as it was, saved but outside the mount.
QCoro::Task<Radiograph> RadiologyCubit::placeInSequence(Radiograph radiograph) {
  QPointer<RadiologyCubit> self(this);
  std::optional<Radiograph> placed;
  try {
    placed = co_await placements_.run<Radiograph>([self, radiograph]() -> QCoro::Task<Radiograph> {
      if (!self) co_return radiograph;
      co_return co_await self->placeNow(radiograph);
    });
  } catch (const std::exception& e) {
    AppLogger::warning(kTag, QStringLiteral("sequence placement deferred: ") + errorText(e));
  }
  if (!placed) co_return radiograph;
  co_return *placed;
}

// Puts the film in the next empty slot of the running capture sequence and returns it with the
// slot's type and teeth. Without a sequence, a mount store or a free slot it comes back unchanged.
QCoro::Task<Radiograph> RadiologyCubit::placeNow(Radiograph radiograph) {
  QPointer<RadiologyCubit> self(this);
  if (!state_.sequence || !deps_.mounts) co_return radiograph;
  // Copied because the user may stop the sequence or start another during any await. The later
  // steps compare against this id so as not to change the state of a different sequence.
  const QString mountId = state_.sequence->mountId;
  RadiographMountRepository* mounts = deps_.mounts;
  RadiographRepository& films = deps_.films;
  if (co_await refuseFilmWrite()) {
    if (self && state_.sequence && state_.sequence->mountId == mountId) stopCaptureSequence();
    co_return radiograph;
  }
  if (!self) co_return radiograph;
  try {
    const std::optional<RadiographMount> mount = co_await mounts->getMount(mountId);
    if (!self) co_return radiograph;
    const std::optional<QSet<QString>> live = co_await liveFilmIds();
    if (!self || !state_.sequence || state_.sequence->mountId != mountId) co_return radiograph;
    // The mount no longer exists, so the sequence has nothing left to fill and is ended.
    if (!mount) {
      RadiologyState gone = state_;
      gone.sequence.reset();
      emitState(std::move(gone));
      co_return radiograph;
    }
    const CaptureSequence& sequence = *state_.sequence;
    const MountSlot* slot = nextEmptySlot(sequence.mountTemplate, mount->slotMap, live, sequence.skipped);
    if (!slot) {
      // Full: nothing is overwritten; the film stays outside the mount.
      RadiologyState full = state_;
      full.sequence->slots = mount->slotMap;
      full.sequence->liveIds = live;
      emitState(std::move(full));
      co_return radiograph;
    }
    // Copied by value: saveMountEdit suspends below, and state_, whose template the slot was
    // chosen from, may be replaced meanwhile.
    const MountSlot target = *slot;
    const RadiographMount filled = mount->withSlot(target.index, radiograph.id);
    co_await mounts->saveMountEdit(filled, *mount);
    if (!self) co_return radiograph;
    // A slot of type other, or one without teeth, says nothing about the film, so that value is
    // left alone. A slot of type other that lists teeth saves the teeth and keeps the film's type.
    const std::optional<RadiographType> slotType =
        target.type == RadiographType::other ? std::nullopt : std::optional<RadiographType>(target.type);
    const std::optional<QString> slotTeeth =
        target.teeth.isEmpty() ? std::nullopt : std::optional<QString>(target.teethText());
    if (slotType || slotTeeth) co_await films.saveTags(radiograph.id, slotTeeth, slotType);
    if (!self) co_return radiograph;
    // The mount is saved by now even if the sequence has ended; only the update of the shown state
    // depends on its still being the same one.
    if (state_.sequence && state_.sequence->mountId == mountId) {
      RadiologyState next = state_;
      next.sequence->slots = filled.slotMap;
      next.sequence->liveIds = live;
      if (next.sequence->liveIds) next.sequence->liveIds->insert(radiograph.id);
      emitState(std::move(next));
    }
    // Changed only after saveTags has succeeded, so the returned film agrees with its record.
    if (slotType) radiograph.type = *slotType;
    if (slotTeeth) radiograph.toothNumbers = slotTeeth;
  } catch (const std::exception& e) {
    AppLogger::warning(kTag, QStringLiteral("sequence placement deferred: ") + errorText(e));
  }
  co_return radiograph;
}

bool RadiologyCubit::aiReadingAvailable() const { return deps_.ai && deps_.ai->isAvailable(); }

bool RadiologyCubit::autoAnalyzeOnImport() const { return deps_.prefs.autoAnalyzeOnImport(); }

void RadiologyCubit::setAutoAnalyzeOnImport(bool on) {
  deps_.prefs.setAutoAnalyzeOnImport(on);
  // A fresh copy, so the page redraws its switch.
  Q_EMIT stateChanged(state_);
}

void RadiologyCubit::clearAutoAnalyzeError() {
  if (!state_.autoAnalyzeError) return;
  RadiologyState next = state_;
  next.autoAnalyzeError.reset();
  emitState(std::move(next));
}

// Prefers the renderer handed in; otherwise one is made on first use and kept for later films.
RadiographRenderer& RadiologyCubit::renderer() {
  if (deps_.renderer) return *deps_.renderer;
  if (!ownRenderer_) ownRenderer_ = std::make_unique<RadiographRenderer>(nullptr);
  return *ownRenderer_;
}

// Reads a newly saved film if a service is available, the setting and the film's source allow it,
// and reading is not paused. Errors in the reading end here: the film is saved and does not depend
// on it.
QCoro::Task<> RadiologyCubit::maybeAutoAnalyze(Radiograph radiograph, GenerationStamp stamp) {
  QPointer<RadiologyCubit> self(this);
  RadiographAiService* ai = deps_.ai;
  if (!ai || !ai->isAvailable()) co_return;
  auto& generations = LocalDataGeneration::instance();
  if (co_await generations.staleOnceSettled(stamp)) co_return;
  // Availability is asked again because the wait above may have been long enough for it to change.
  if (!self || !shouldAutoAnalyzeRadiograph(ai->isAvailable(), autoAnalyzeOnImport(), radiograph.source)) co_return;
  RadiologyIntakeHub& hub = deps_.hub;
  if (hub.autoReadingPaused(Clock::now())) {
    AppLogger::info(kTag, QStringLiteral("auto-analyze resting: the server has no model"));
    co_return;
  }
  // Counts the readings under way. Two films at once bring it to 2, and it falls back to 0 as they
  // end; the floor keeps a late decrement from going below zero. It does nothing once the cubit is
  // gone or closed.
  const auto step = [self](int by) {
    if (!self || self->closed_) return;
    RadiologyState next = self->state_;
    next.autoAnalyzing = std::max(0, next.autoAnalyzing + by);
    self->emitState(std::move(next));
  };
  step(+1);
  RadiographRepository& films = deps_.films;
  const bool fa = deps_.prefs.isFa();
  std::exception_ptr failure;
  try {
    const std::optional<QByteArray> bytes = co_await renderer().bytesForAi(radiograph);
    if (!bytes || bytes->isEmpty()) {
      AppLogger::info(kTag, QStringLiteral("auto-analyze skipped: film not readable"));
    } else {
      const QList<AiFinding> findings =
          co_await ai->analyze(*bytes, radiographFieldOfView(QString(code(radiograph.type)), radiograph.toothNumbers),
                               fa ? std::optional<QString>(QStringLiteral("Persian")) : std::nullopt);
      // Staleness is tested again after the analysis, so findings are not written into data that
      // changed hands meanwhile. No findings means nothing is saved.
      if (!findings.isEmpty() && !co_await generations.staleOnceSettled(stamp))
        co_await films.saveAiFindings(radiograph.id, encodeAiFindings(findings));
    }
  } catch (...) {
    // Parked instead of handled here, so that every way out of the reading leads to the step(-1)
    // that balances the step(+1) above.
    failure = std::current_exception();
  }
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      AppLogger::warning(kTag, QStringLiteral("auto-analyze not done: ") + errorText(e));
      // A server without a model refuses the next film as well: reading rests a while.
      if (aiErrorKindOf(e) == AiErrorKind::serverOff)
        hub.pauseAutoReading(Clock::now().add(RadiologyIntakeHub::kAutoReadingPause));
      // A failure belonging to data that has since changed hands is logged but not shown.
      if (self && !generations.jobIsStale(stamp)) self->autoAnalyzeFailed(e);
    } catch (...) {
    }
  }
  step(-1);
}

void RadiologyCubit::autoAnalyzeFailed(const std::exception& error) {
  const AiErrorKind kind = aiErrorKindOf(error);
  const DateTime now = Clock::now();
  // One kind of failure is shown at most once a minute.
  if (lastAiErrorKind_ == kind && now < lastAiErrorAt_.add(std::chrono::seconds(60))) return;
  // Only the last kind shown is remembered. A repeat after 30 seconds is dropped and does not move
  // the time, so one at 60 seconds is shown again; a different kind is shown at once and becomes
  // the one remembered.
  lastAiErrorKind_ = kind;
  lastAiErrorAt_ = now;
  RadiologyState next = state_;
  next.autoAnalyzeError = AiFailure{kind, errorText(error)};
  emitState(std::move(next));
}

// Replaces an entry with the same id instead of duplicating it, and the replacement moves to the
// end of the list.
void RadiologyCubit::keepUnsaved(const UnsavedCapture& capture) {
  RadiologyState next = state_;
  next.unsaved.removeIf([&capture](const UnsavedCapture& u) { return u.unsavedId == capture.unsavedId; });
  next.unsaved.append(capture);
  emitState(std::move(next));
}

// The entry leaves the list before the attempt; if saving fails again, persistDraft puts it back
// under the same id. Answers true only when the film was saved.
QCoro::Task<bool> RadiologyCubit::retryUnsaved(UnsavedCapture capture) {
  QPointer<RadiologyCubit> self(this);
  RadiologyState next = state_;
  next.unsaved.removeIf([&capture](const UnsavedCapture& u) { return u.unsavedId == capture.unsavedId; });
  next.busy = true;
  emitState(std::move(next));
  const IngestResult result =
      co_await persistDraft(capture.radiograph, capture.bytes, capture.extension, capture.localPath, capture.unsavedId);
  if (!self) co_return result.outcome == IngestOutcome::saved;
  // Copied afresh, not reused from above: a failed attempt has put the film back in the unsaved
  // list meanwhile, and emitting the older copy would lose it.
  RadiologyState after = state_;
  after.busy = false;
  emitState(std::move(after));
  co_return result.outcome == IngestOutcome::saved;
}

// Only the entry is dropped. A file already written stays on the disk, and its path goes to the
// log so that it can still be found.
void RadiologyCubit::discardUnsaved(const UnsavedCapture& capture) {
  AppLogger::warning(kTag, QStringLiteral("unsaved film discarded by the user (file: ") +
                               capture.localPath.value_or(QStringLiteral("none")) + u')');
  RadiologyState next = state_;
  next.unsaved.removeIf([&capture](const UnsavedCapture& u) { return u.unsavedId == capture.unsavedId; });
  emitState(std::move(next));
}

// Accepts a date from the year 1900 up to kCaptureDateLeadSeconds past the present, a small
// allowance where an intake would accept none; 1899 is refused. False means nothing was changed,
// with the reason reported through fail while the cubit is there.
QCoro::Task<bool> RadiologyCubit::setCaptureDate(Radiograph radiograph, DateTime date) {
  QPointer<RadiologyCubit> self(this);
  const DateTime latest = Clock::now().add(std::chrono::seconds(kCaptureDateLeadSeconds));
  if (date > latest || date.year() < 1900) {
    fail(QStringLiteral("date_invalid"));
    co_return false;
  }
  std::optional<QString> failure;
  bool written = false;
  try {
    written = co_await deps_.films.saveCaptureDate(radiograph.id, date);
  } catch (const std::exception& e) {
    failure = errorText(e);
  }
  if (!self) co_return written;
  if (failure) {
    AppLogger::warning(kTag, QStringLiteral("capture date edit failed: ") + *failure);
    fail(QStringLiteral("edit_failed"));
    co_return false;
  }
  // The store answered without an error but wrote nothing, which is reported as the film no longer
  // being there.
  if (!written) fail(QStringLiteral("film_gone"));
  co_return written;
}

QCoro::Task<> RadiologyCubit::deleteFilm(Radiograph radiograph) {
  QPointer<RadiologyCubit> self(this);
  RadiographRepository& films = deps_.films;
  // Read before the delete, since the caller's copy may be older than the record. This version is
  // what restoreFilm falls back on; the caller's copy is used only if none is found.
  const std::optional<Radiograph> current = co_await films.getRadiograph(radiograph.id);
  co_await films.deleteRadiograph(radiograph.id);
  if (self) deletedFilms_.insert(radiograph.id, current.value_or(radiograph));
}

// Undoes deleteFilm, preferring the copy remembered there. An error is passed on to the caller.
QCoro::Task<> RadiologyCubit::restoreFilm(Radiograph radiograph) {
  QPointer<RadiologyCubit> self(this);
  RadiographRepository& films = deps_.films;
  // take removes the entry and gives a default film when there is none, which the empty id
  // reveals; the caller's copy is then used.
  const Radiograph remembered = deletedFilms_.take(radiograph.id);
  const Radiograph film = remembered.id.isEmpty() ? radiograph : remembered;
  std::exception_ptr failure;
  try {
    // The store is first asked to bring the record back; only if it answers false is the film
    // saved anew from the copy in hand.
    if (!co_await films.restoreRadiograph(film.id)) co_await films.saveRadiograph(film);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // Put back so that another attempt still has the remembered record, which take has removed.
    if (self) deletedFilms_.insert(film.id, film);
    std::rethrow_exception(failure);
  }
}

}  // namespace qiv
