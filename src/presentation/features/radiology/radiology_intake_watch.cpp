// Arrivals nobody chose (watched-folder files, DICOM pushes) that wait for a
// page's answer: kept on the page, passed between pages, declined per file
// version, and withdrawn once saved; and the sensor set-up's test files,
// which no page takes.

#include "core/errors/app_exception.h"
#include "core/imaging/dicom/dicom_image.h"
#include "core/utils/app_logger.h"
#include "core/utils/clock.h"
#include "core/utils/worker_run.h"
#include "data/capture/hot_folder_discovery.h"
#include "data/capture/hot_folder_watcher.h"
#include "data/settings/radiology_prefs.h"
#include "presentation/features/radiology/radiology_cubit.h"
#include "presentation/features/radiology/radiology_intake_dialogs.h"
#include "presentation/features/radiology/radiology_intake_hub.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qiv {
namespace {

// Shared by the writer and the reader below; the two have to agree on it, or a refusal code is
// lost on its way through the watcher.
const QString kRefusedPrefix = QStringLiteral("refused: ");

// What the watcher is told of a refused folder file, and read back when it gives up.
QString refusedImportText(const QString& code, const QString& name) {
  // For code file_too_large and file a.dcm this gives "refused: file_too_large (a.dcm)".
  return kRefusedPrefix + code + QStringLiteral(" (") + name + u')';
}

// Takes the code back out. From "refused: file_too_large (a.dcm)" the rest after the prefix is
// "file_too_large (a.dcm)", the bracket is found at 14, and the first 14 characters are the code.
// Other errors give nothing, and the caller falls back to a general code.
std::optional<QString> refusedImportCode(const QString& error) {
  if (!error.startsWith(kRefusedPrefix)) return std::nullopt;
  const QString rest = error.mid(kRefusedPrefix.size());
  // The first bracket is the one added by refusedImportText, so brackets in the file name do no
  // harm. A code must not contain " (" itself.
  const qsizetype open = rest.indexOf(QStringLiteral(" ("));
  return open > 0 ? std::optional<QString>(rest.left(open)) : std::nullopt;
}

// Gives the last suffix with its dot: "a.dcm" becomes ".dcm", "a.tar.gz" becomes ".gz", and a name
// without a suffix gives an empty text.
QString extensionOfPath(const QString& path) {
  const QString suffix = QFileInfo(path).suffix();
  return suffix.isEmpty() ? QString() : u'.' + suffix;
}

// The watcher's file goes to the newest page using it; with none, the
// delivery fails, and the watcher tries again.
QCoro::Task<> routeFolderFile(RadiologyIntakeHub* hub, HotFolderWatcher* watcher, QString path, QByteArray bytes) {
  RadiologyCubit* page = hub->topFor(watcher);
  if (!page) throw AppException(QStringLiteral("no radiology page is open"));
  co_await page->onFolderArrival(std::move(path), std::move(bytes));
}

}  // namespace

// Starts the watch for the whole hub, then brings in what landed while nobody watched. False means
// there is no watcher, the page closed meanwhile, or the folder could not be watched.
QCoro::Task<bool> RadiologyCubit::startWatching(QString folder, RadiographType type) {
  QPointer<RadiologyCubit> self(this);
  setWatchType(type);
  HotFolderWatcher* watcher = deps_.watcher;
  if (!watcher) co_return false;
  // The callbacks hold the hub and the watcher, not this page. The watch can go on after the page
  // closes, and the page to serve is looked up at each call.
  RadiologyIntakeHub* hub = &deps_.hub;
  co_await watcher->start(folder, [hub, watcher](QString path, QByteArray bytes) {
    return routeFolderFile(hub, watcher, std::move(path), std::move(bytes));
  });
  if (!self) co_return false;
  watcher->onEnded = [hub, watcher](std::optional<QString> error) {
    if (RadiologyCubit* page = hub->topFor(watcher)) page->onWatchEnded(error);
  };
  watcher->onGaveUp = [hub, watcher](QString path, QString error) {
    if (RadiologyCubit* page = hub->topFor(watcher)) page->onFolderGaveUp(path, error);
  };
  // The watcher outlives the hub when the app tears down: with the hub gone,
  // nothing counts as seen that may still wait for a page.
  watcher->isOffered = [hub = QPointer<RadiologyIntakeHub>(hub)](QString path) { return !hub || hub->isOffered(path); };
  // The watcher reports the folder it is really on, so a different or missing one means that the
  // start did not take.
  if (watcher->folder() != folder) {
    RadiologyState next = state_;
    next.watchingPath.reset();
    next.error = QStringLiteral("watch_folder_missing");
    next.errorDetail = folder;
    emitState(std::move(next));
    co_return false;
  }
  // Remembered after the watch has started, so a folder that failed does not replace the last good
  // one.
  deps_.prefs.setLastWatchedFolder(folder);
  deps_.prefs.setWatchFolderEnabled(true);

  // What landed while nobody watched is offered, except to a patient who
  // declined that version of the file.
  QList<PendingArrival> missed;
  for (const QString& path : watcher->missedOnStart()) {
    // The version the watcher saw is used for the test-file check, for the declines and for the
    // later check on import, so they speak of the same file.
    const std::optional<FileStamp> stamp = watcher->seenStamp(path);
    if (hub->isSetupTestFile(path, stamp)) continue;
    PendingArrival arrival;
    arrival.sourcePath = path;
    arrival.origin = CaptureOrigin::folder;
    arrival.arrivedAt = Clock::now();
    arrival.declinedBy = deps_.prefs.declinedBy(path, stamp);
    arrival.stamp = stamp;
    // A film this patient declined goes to the unfiled list, where it can still be offered to
    // another patient.
    if (arrival.declinedBy.contains(patientId_)) hub->stash(arrival);
    else missed.append(arrival);
  }
  RadiologyState next = state_;
  next.watchingPath = folder;
  if (!missed.isEmpty()) next.pendingArrivals = mergeArrivals(state_.pendingArrivals, missed);
  emitState(std::move(next));
  // Comes last, when the missed files are already on the page or in the unfiled list. isOffered
  // then answers true for them, and the watcher does not count them as seen.
  watcher->remember();
  co_return true;
}

QCoro::Task<> RadiologyCubit::resumeWatchIfConfigured() {
  claimUnfiled();
  const std::optional<QString> folder = rememberedWatchFolder();
  if (!deps_.watcher || !deps_.prefs.watchFolderEnabled() || !folder) co_return;
  // The watcher is already on this folder, for instance through another page. It is not started
  // again; the page just shows it.
  if (deps_.watcher->folder() == folder) {
    RadiologyState next = state_;
    next.watchingPath = folder;
    emitState(std::move(next));
    co_return;
  }
  // A folder that went away is left alone, without an error.
  if (QFileInfo(*folder).isDir()) co_await startWatching(*folder, watchType());
}

// Starts on the remembered folder even when the watch preference is off, unlike
// resumeWatchIfConfigured.
QCoro::Task<bool> RadiologyCubit::resumeWatch(RadiographType type) {
  const std::optional<QString> folder = rememberedWatchFolder();
  if (!folder) co_return false;
  co_return co_await startWatching(*folder, type);
}

QCoro::Task<> RadiologyCubit::pickAndWatchFolder(RadiographType type) {
  if (!deps_.dialogs) co_return;
  std::optional<QString> folder;
  try {
    folder = deps_.dialogs->pickFolder();
  } catch (const std::exception& e) {
    AppLogger::warning(kTag, QStringLiteral("folder picker failed: ") + errorText(e));
    // The folder stays empty after a failure, so no watch is started below.
    fail(QStringLiteral("picker_failed"));
  }
  if (folder) co_await startWatching(*folder, type);
}

// A failed search is logged and gives an empty list, which the caller cannot tell from a search
// that found nothing.
QCoro::Task<QList<FolderCandidate>> RadiologyCubit::discoverFolders() {
  QPointer<RadiologyCubit> self(this);
  RadiologyState next = state_;
  next.busy = true;
  next.error.reset();
  next.errorDetail.reset();
  emitState(std::move(next));
  QList<FolderCandidate> candidates;
  try {
    if (deps_.discovery) candidates = co_await deps_.discovery->discover();
  } catch (const std::exception& e) {
    AppLogger::warning(kTag, QStringLiteral("folder discovery failed: ") + errorText(e));
  }
  // The candidates are returned even if the page closed during the search; just the state update
  // is left out.
  if (self) {
    RadiologyState after = state_;
    after.busy = false;
    emitState(std::move(after));
  }
  co_return candidates;
}

QCoro::Task<> RadiologyCubit::stopWatching() {
  QPointer<RadiologyCubit> self(this);
  // Taken before the wait, because the preference is switched off even when the page has gone by
  // then.
  RadiologyPrefs& prefs = deps_.prefs;
  if (deps_.watcher) co_await deps_.watcher->stop();
  prefs.setWatchFolderEnabled(false);
  if (!self) co_return;
  RadiologyState next = state_;
  next.watchingPath.reset();
  emitState(std::move(next));
}

// Read from the preferences on first use and kept from then on. Without a stored type, periapical
// is used.
RadiographType RadiologyCubit::watchType() {
  if (!watchType_) watchType_ = deps_.prefs.lastWatchType().value_or(RadiographType::periapical);
  return *watchType_;
}

void RadiologyCubit::setWatchType(RadiographType type) {
  // Set in memory first, so a failure to store it does not affect the films taken in by this page.
  watchType_ = type;
  try {
    if (!deps_.prefs.setLastWatchType(type))
      AppLogger::warning(kTag, QStringLiteral("could not remember the film type"));
  } catch (const std::exception& e) {
    AppLogger::warning(kTag, QStringLiteral("could not remember the film type: ") + errorText(e));
  }
}

std::optional<QString> RadiologyCubit::rememberedWatchFolder() const { return deps_.prefs.lastWatchedFolder(); }

// The watcher's delivery ends when this does. A normal return means the file is taken care of,
// while an exception makes the watcher try again.
QCoro::Task<> RadiologyCubit::onFolderArrival(QString path, QByteArray bytes) {
  // Read before the arrival queues for its turn, so that the stamp belongs to the delivered bytes
  // even if the file changes while it waits.
  const std::optional<FileStamp> stamp = deps_.watcher ? deps_.watcher->seenStamp(path) : std::nullopt;
  QPointer<RadiologyCubit> self(this);
  const QString name = QFileInfo(path).fileName();
  const IntakeInFlight intake = std::make_shared<std::optional<QCoro::Task<IngestResult>>>();
  co_await serially_.run<void>([self, path, bytes, stamp, name, intake]() -> QCoro::Task<> {
    // The setup's test file ends here without an error, so the watcher does not deliver it again
    // as a failure.
    if (!self || self->deps_.hub.isSetupTestFile(path, stamp)) co_return;
    if (self->intakeSuspended_ || self->closing_) {
      // The bytes are handed over as well, and addPending decides whether there is room to keep
      // them.
      self->addPending(path, CaptureOrigin::folder, bytes, stamp);
      co_return;
    }
    co_await self->startInTurn(intake, bytes, extensionOfPath(path), CaptureOrigin::folder, self->watchType(),
                               {.name = name, .sourcePath = path, .stamp = stamp});
  });
  // Nothing was started: the page went, the file was a test, or it now waits as pending. For the
  // watcher this counts as delivered.
  if (!*intake) co_return;
  // Awaited here, after the queued turn has ended, and not inside it.
  const IngestResult result = co_await std::move(**intake);
  // Refused: the watcher tries again, and reports the code once it gives up.
  if (result.outcome == IngestOutcome::refused && result.code)
    throw AppException(refusedImportText(*result.code, name));
}

void RadiologyCubit::onFolderGaveUp(const QString& path, const QString& error) {
  AppLogger::error(kTag, QStringLiteral("could not import ") + path + QStringLiteral(" after retries (") + error +
                             QStringLiteral(") — it is still there"));
  // The error text carries the refusal code when intake refused the file; a failure of another
  // kind is shown as watch_import_failed.
  fail(refusedImportCode(error).value_or(QStringLiteral("watch_import_failed")), QFileInfo(path).fileName());
}

// The watch preference stays on, so the next resumeWatchIfConfigured tries the folder again.
void RadiologyCubit::onWatchEnded(const std::optional<QString>& error) {
  const QString folder = state_.watchingPath.value_or(rememberedWatchFolder().value_or(QString()));
  AppLogger::warning(kTag, QStringLiteral("folder watch ended (") + folder + QStringLiteral("): ") +
                               error.value_or(QStringLiteral("no reason given")));
  RadiologyState next = state_;
  next.watchingPath.reset();
  next.error = QStringLiteral("watch_stopped");
  next.errorDetail = folder;
  emitState(std::move(next));
}

// Clears the page's whole list and gives the arrivals back to the hub. With notThisPatient set,
// they also carry this patient's decline, so they are not simply offered here again.
void RadiologyCubit::dismissPendingArrivals(bool notThisPatient) {
  if (state_.pendingArrivals.isEmpty()) return;
  // A copy is needed because the new state no longer has the list when the loop below runs.
  const QList<PendingArrival> arrivals = state_.pendingArrivals;
  RadiologyState next = state_;
  next.pendingArrivals.clear();
  emitState(std::move(next));
  for (const PendingArrival& arrival : arrivals) {
    AppLogger::info(kTag, QStringLiteral("arrival not imported, left at ") + arrival.sourcePath);
    if (!notThisPatient) {
      deps_.hub.stash(arrival);
      continue;
    }
    const PendingArrival declined = arrival.declinedAlsoBy(patientId_);
    deps_.hub.stash(declined);
    rememberDeclined(declined);
  }
}

// Files one arrival, from memory when its bytes were kept and from the disk when they were not.
// With chosen set, the check of the named patient is skipped, because the user has answered for
// the film.
QCoro::Task<IngestResult> RadiologyCubit::fileArrival(PendingArrival arrival, bool chosen,
                                                      std::optional<QString> namedInFile) {
  const QString name = QFileInfo(arrival.sourcePath).fileName();
  QByteArray bytes;
  std::optional<DateTime> modified;
  // Kept bytes are the version that was offered, so the file on the disk is not looked at; it may
  // have changed or gone.
  if (arrival.bytes) {
    bytes = *arrival.bytes;
    if (arrival.stamp) modified = DateTime::fromQDateTime(arrival.stamp->modified);
  } else {
    // Read again; a file that changed since it was offered is not the one offered.
    const std::optional<FileStamp> now = HotFolderWatcher::statOf(arrival.sourcePath);
    QFile file(arrival.sourcePath);
    QString problem;
    // The order counts: the stamp can be compared once the file is known to exist, and the file is
    // opened last, after its version and size have passed.
    if (!now) problem = QStringLiteral("no such file");
    else if (arrival.stamp && *arrival.stamp != *now) problem = QStringLiteral("changed since it was offered");
    else if (now->size > kMaxFilmBytes) problem = QStringLiteral("too large");
    else if (!file.open(QIODevice::ReadOnly)) problem = file.errorString();
    else bytes = file.read(kMaxFilmBytes + 1);
    if (!problem.isEmpty()) {
      AppLogger::warning(
          kTag, QStringLiteral("pending arrival gone: ") + arrival.sourcePath + QStringLiteral(" (") + problem + u')');
      fail(QStringLiteral("arrival_missing"), name);
      // The push cannot be imported any more, so it leaves the journal and does not come back
      // after a restart.
      if (arrival.origin == CaptureOrigin::dicomPush) deps_.hub.settle(arrival.sourcePath);
      // Refused without a code, because the error has been shown just above. The callers show an
      // error when there is a code, so the user does not see it twice.
      co_return IngestResult{IngestOutcome::refused, std::nullopt, std::nullopt};
    }
    modified = DateTime::fromQDateTime(now->modified);
  }
  // A push says nothing about the kind of film, so it is filed as other; a folder file takes the
  // type set for the watch.
  const RadiographType type = arrival.origin == CaptureOrigin::dicomPush ? RadiographType::other : watchType();
  co_return co_await ingest(bytes, extensionOfPath(arrival.sourcePath), arrival.origin, type,
                            {.name = name,
                             .skipPatientCheck = chosen,
                             .sourcePath = arrival.sourcePath,
                             .stamp = arrival.stamp,
                             .takenHint = modified,
                             .namedInFile = namedInFile});
}

// Files the arrivals whose header matches the open patient, one after the other. Of three waiting,
// one matching, one not read yet and one naming somebody else, the first is filed and the other
// two stay on the page.
QCoro::Task<> RadiologyCubit::importPendingArrivals() {
  if (state_.pendingArrivals.isEmpty()) co_return;
  QPointer<RadiologyCubit> self(this);
  // Only what names this patient goes in together; the rest is filed one by one.
  QList<PendingArrival> taken;
  RadiologyState next = state_;
  next.pendingArrivals.clear();
  for (const PendingArrival& arrival : state_.pendingArrivals) {
    const auto facts = state_.waitingFacts.constFind(arrival.sourcePath);
    // An arrival without facts has not been read yet and is treated as not matching.
    const bool named = facts != state_.waitingFacts.constEnd() && facts->match == DicomPatientMatch::same;
    (named ? taken : next.pendingArrivals).append(arrival);
  }
  if (taken.isEmpty()) co_return;
  next.busy = true;
  emitState(std::move(next));
  for (const PendingArrival& arrival : taken) {
    // Not marked as chosen, so the patient check still applies to the film as it is filed.
    const IngestResult result = co_await fileArrival(arrival, false);
    if (!self) co_return;
    // One refusal shows its error and the loop goes on with the next film.
    if (result.outcome == IngestOutcome::refused && result.code) fail(*result.code, result.detail);
  }
  RadiologyState after = state_;
  after.busy = false;
  emitState(std::move(after));
}

// Files a single arrival in one step, unless its facts name another person. Such a film has to go
// through fileNamingSomeoneElse, which records the confirmation.
QCoro::Task<bool> RadiologyCubit::importPendingArrival(PendingArrival arrival) {
  const auto found = state_.waitingFacts.constFind(arrival.sourcePath);
  // Copied out of the state, because filing changes the state and an iterator into it would not
  // last.
  const std::optional<WaitingFacts> facts =
      found == state_.waitingFacts.constEnd() ? std::nullopt : std::optional<WaitingFacts>(*found);
  if (facts && facts->namesSomeoneElse()) {
    AppLogger::warning(kTag,
                       QStringLiteral("not filed in one step: the sender names someone else: ") + arrival.sourcePath);
    co_return false;
  }
  // Not read yet: its own header decides, as for an arrival nobody chose.
  co_return co_await fileOneArrival(std::move(arrival), facts.has_value(), std::nullopt);
}

// The facts are looked up again here. If they no longer name somebody else, the film goes the
// ordinary way and no audit record is made.
QCoro::Task<bool> RadiologyCubit::fileNamingSomeoneElse(PendingArrival arrival) {
  const auto found = state_.waitingFacts.constFind(arrival.sourcePath);
  if (found == state_.waitingFacts.constEnd() || !found->namesSomeoneElse())
    co_return co_await importPendingArrival(std::move(arrival));
  co_return co_await fileOneArrival(std::move(arrival), true, *found);
}

QCoro::Task<bool> RadiologyCubit::fileOneArrival(PendingArrival arrival, bool chosen,
                                                 std::optional<WaitingFacts> confirmed) {
  QPointer<RadiologyCubit> self(this);
  RadiologyState next = state_;
  // Comparing the size before and after tells whether the arrival was still there. A second click
  // on the same film finds nothing to remove and returns false, so the film is not filed twice.
  const qsizetype before = next.pendingArrivals.size();
  next.pendingArrivals.removeIf([&arrival](const PendingArrival& a) { return a.isSameFilm(arrival); });
  if (next.pendingArrivals.size() == before) co_return false;
  next.busy = true;
  emitState(std::move(next));
  // Kept apart: the audit's write may end after this holder went.
  const auto audit = deps_.audit;
  const QString patientId = patientId_;
  std::optional<FilmNamedPerson> named;
  // Set when the user confirmed a film naming somebody else. The name is then stored with the film
  // and used for the audit record.
  if (confirmed) named = FilmNamedPerson{confirmed->patientName, confirmed->patientId, confirmed->birthDate};
  const IngestResult result =
      co_await fileArrival(arrival, chosen, named ? std::optional<QString>(named->encode()) : std::nullopt);
  const bool saved = result.outcome == IngestOutcome::saved;
  // Done before the check on the page, so that closing the page does not lose the record of a
  // saved film.
  if (saved && named) co_await auditFiledForOther(audit, patientId, *named, QFileInfo(arrival.sourcePath).fileName());
  if (!self) co_return saved;
  if (result.outcome == IngestOutcome::refused && result.code) fail(*result.code, result.detail);
  RadiologyState after = state_;
  after.busy = false;
  emitState(std::move(after));
  co_return saved;
}

// The record reads, for example, "sender names DOE (ID 12, born 1980-02-03); filed into patient 7
// from a.dcm". The birth date is the first ten characters of the ISO text, and is left out when
// unknown. The arguments are taken by value because the write may last longer than the page.
QCoro::Task<> RadiologyCubit::auditFiledForOther(std::function<QCoro::Task<>(QString, QString, QString)> audit,
                                                 QString patientId, FilmNamedPerson named, QString fileName) {
  // The record says who the sender named, beside whose record took it.
  const QString sender =
      QStringLiteral("sender names ") + named.name.value_or(QString()).trimmed() + QStringLiteral(" (ID ") +
      named.id.value_or(QString()).trimmed() +
      (named.birthDate ? QStringLiteral(", born ") + named.birthDate->toQDateTime().toString(Qt::ISODate).left(10)
                       : QString()) +
      QStringLiteral("); filed into patient ") + patientId + QStringLiteral(" from ") + fileName;
  AppLogger::info(kTag, QStringLiteral("filed after confirming the sender names someone else: ") + sender);
  // Without an audit function the log line above is the whole record.
  if (!audit) co_return;
  try {
    co_await audit(patientId, QStringLiteral("film_filed_for_other_name"), sender);
  } catch (const std::exception& e) {
    // The film is already filed at this point, so a failed audit is logged and does not undo it.
    AppLogger::failure(kTag, QStringLiteral("the filing of a film naming someone else was not audited"), e);
  }
}

void RadiologyCubit::dismissPendingArrival(PendingArrival arrival, bool notThisPatient) {
  RadiologyState next = state_;
  const qsizetype before = next.pendingArrivals.size();
  next.pendingArrivals.removeIf([&arrival](const PendingArrival& a) { return a.isSameFilm(arrival); });
  // The film has already left the list, through another click or another page, so it is neither
  // stashed nor declined a second time.
  if (next.pendingArrivals.size() == before) return;
  emitState(std::move(next));
  AppLogger::info(kTag, QStringLiteral("arrival not imported, left at ") + arrival.sourcePath);
  if (!notThisPatient) return deps_.hub.stash(arrival);
  const PendingArrival declined = arrival.declinedAlsoBy(patientId_);
  deps_.hub.stash(declined);
  rememberDeclined(declined);
}

// Brings the facts in line with the list: facts of films that left are dropped, and a read is
// started for those that have none.
void RadiologyCubit::describeWaiting() {
  QSet<QString> waiting;
  for (const PendingArrival& arrival : state_.pendingArrivals) waiting.insert(arrival.sourcePath);
  // Erasing returns the next valid position, so the loop steps forward itself in just one of the
  // two cases.
  for (auto it = state_.waitingFacts.begin(); it != state_.waitingFacts.end();)
    it = waiting.contains(it.key()) ? std::next(it) : state_.waitingFacts.erase(it);
  for (const PendingArrival& arrival : state_.pendingArrivals) {
    // Paths being read are skipped too, so calling this again during a read does not start another
    // for the same file.
    if (state_.waitingFacts.contains(arrival.sourcePath) || describing_.contains(arrival.sourcePath)) continue;
    describing_.insert(arrival.sourcePath);
    track(describe(arrival));
  }
}

// Collects what the page shows about a waiting film: sender, capture time and a small picture. The
// file work is done on a worker, and the match with the open patient is made back on the page.
QCoro::Task<> RadiologyCubit::describe(PendingArrival arrival) {
  QPointer<RadiologyCubit> self(this);
  // Off the event loop: a film is megabytes, its picture is decoded.
  WaitingFacts facts = co_await runOnWorker([arrival] {
    WaitingFacts out;
    QByteArray bytes;
    if (arrival.bytes) {
      bytes = *arrival.bytes;
    } else {
      QFile file(arrival.sourcePath);
      // A file that is too large or cannot be opened leaves the bytes empty. The facts are then
      // stored without header or picture, which also keeps the file from being read over and over.
      if (file.size() <= kMaxFilmBytes && file.open(QIODevice::ReadOnly)) bytes = file.readAll();
    }
    const std::optional<DicomHeader> header =
        HotFolderWatcher::hasDicomMagic(bytes) ? readDicomHeader(bytes) : std::nullopt;
    QImage picture;
    if (header) {
      out.dicom = true;
      out.patientName = header->displayPatientName();
      out.patientId = header->patientId;
      out.birthDate = header->birthDate;
      out.capturedAt = header->capturedAt;
      // The header can be readable while the picture is not; the sender is then shown without a
      // thumbnail.
      if (const std::optional<QByteArray> png = dicomToPng(bytes)) picture = QImage::fromData(*png);
    } else {
      picture = QImage::fromData(bytes);
    }
    if (!picture.isNull()) {
      // Fits the picture into 96 by 72 and keeps its shape: 1920 by 1440 becomes 96 by 72, while
      // 1440 by 1920 becomes 54 by 72. Shrinking first also leaves few pixels for the stretch
      // below.
      QImage small = picture.scaled(QSize(96, 72), Qt::KeepAspectRatio, Qt::SmoothTransformation);
      // A 12-bit film in 16 bits would show nearly black: its own range is stretched.
      if (small.format() == QImage::Format_Grayscale16) {
        // Started at the opposite ends, so that the first pixel sets both.
        quint16 low = 0xFFFF, high = 0;
        for (int y = 0; y < small.height(); ++y) {
          const auto* row = reinterpret_cast<const quint16*>(small.constScanLine(y));
          for (int x = 0; x < small.width(); ++x) low = std::min(low, row[x]), high = std::max(high, row[x]);
        }
        QImage grey(small.size(), QImage::Format_Grayscale8);
        // At least one, because a picture of a single grey value would otherwise divide by zero.
        const int span = std::max(1, int(high) - int(low));
        for (int y = 0; y < small.height(); ++y) {
          const auto* row = reinterpret_cast<const quint16*>(small.constScanLine(y));
          uchar* out8 = grey.scanLine(y);
          // With a range from 100 to 4100, a pixel of 2100 becomes 2000 * 255 / 4000 = 127. The
          // darkest pixel goes to 0 and the brightest to 255, and the product fits an int even for
          // the full 16-bit range.
          for (int x = 0; x < small.width(); ++x) out8[x] = uchar((int(row[x]) - low) * 255 / span);
        }
        small = grey;
      }
      out.thumbnail = small.convertToFormat(QImage::Format_RGB32);
    }
    return out;
  });
  if (!self) co_return;
  if (facts.dicom) {
    const std::optional<Patient> patient = co_await openPatient();
    // Asked again, because the page may have closed while the patient was being loaded.
    if (!self) co_return;
    if (patient) {
      // A header is rebuilt from the three facts needed for the match, since the one that was read
      // stayed in the worker.
      DicomHeader header;
      header.patientName = facts.patientName;
      header.patientId = facts.patientId;
      header.birthDate = facts.birthDate;
      facts.match = matchDicomPatient(dicomFactsOf(*patient), header);
    }
  }
  // Released after the last wait, so that describeWaiting does not start a second read in between.
  describing_.remove(arrival.sourcePath);
  const bool waiting = std::any_of(state_.pendingArrivals.begin(), state_.pendingArrivals.end(),
                                   [&arrival](const PendingArrival& a) { return a.sourcePath == arrival.sourcePath; });
  // The film was filed or dismissed during the read; storing its facts would leave an entry for
  // something that no longer waits.
  if (!waiting) co_return;
  RadiologyState next = state_;
  next.waitingFacts.insert(arrival.sourcePath, std::move(facts));
  emitState(std::move(next));
}

// Puts an arrival on this page's waiting list, or passes it on when the page is closing.
void RadiologyCubit::addPending(const QString& path, CaptureOrigin origin, std::optional<QByteArray> bytes,
                                std::optional<FileStamp> stamp) {
  PendingArrival arrival;
  arrival.sourcePath = path;
  arrival.origin = origin;
  arrival.arrivedAt = Clock::now();
  // The new film is counted in before the comparison. With 250 MiB waiting, one of 10 MiB would
  // make 260, over the limit of 256, so it keeps just its path and stamp.
  if (bytes && deps_.hub.waitingBytes() + bytes->size() > RadiologyIntakeHub::kMaxWaitingBytes) {
    // Over the memory budget: the file is read again, after its stamp is checked.
    if (!stamp) stamp = HotFolderWatcher::statOf(path);
    bytes.reset();
  }
  arrival.bytes = std::move(bytes);
  arrival.stamp = stamp;
  if (closing_) return passOn({arrival});
  AppLogger::info(kTag, QStringLiteral("arrival held for the page: ") + path);
  RadiologyState next = state_;
  next.pendingArrivals = mergeArrivals(state_.pendingArrivals, {arrival});
  emitState(std::move(next));
}

void RadiologyCubit::withdrawOffer(const PendingArrival& film) {
  const auto same = [&film](const PendingArrival& a) { return a.isSameFilm(film); };
  // Without a match the state is not sent out again, so listeners are not woken for nothing.
  if (std::none_of(state_.pendingArrivals.begin(), state_.pendingArrivals.end(), same)) return;
  RadiologyState next = state_;
  next.pendingArrivals.removeIf(same);
  emitState(std::move(next));
}

// Goes by path alone, whatever the version, and covers held objects too, since the user discards
// the file as a whole. withdrawOffer takes out one version and leaves held objects alone.
void RadiologyCubit::dropWaiting(const QString& path) {
  const auto atPath = [&path](const PendingArrival& a) { return a.sourcePath == path; };
  const auto heldAt = [&path](const HeldDicom& h) { return h.sourcePath == path; };
  if (std::none_of(state_.pendingArrivals.begin(), state_.pendingArrivals.end(), atPath) &&
      std::none_of(state_.heldDicom.begin(), state_.heldDicom.end(), heldAt))
    return;
  RadiologyState next = state_;
  next.pendingArrivals.removeIf(atPath);
  next.heldDicom.removeIf(heldAt);
  next.waitingFacts.remove(path);
  emitState(std::move(next));
}

QList<WaitingFilm> RadiologyCubit::waitingFilms() const { return deps_.hub.waitingFilms(); }

bool RadiologyCubit::discardWaiting(const QString& path, bool removeFile) {
  // The hub has to let go of the film first, or isOffered would still answer true when the watcher
  // takes its note below.
  const bool removed = deps_.hub.discardWaiting(path, removeFile);
  // A watched folder's file no longer offered counts as seen: the next
  // catch-up does not bring it back unless it changes.
  if (deps_.watcher) deps_.watcher->remember();
  return removed;
}

// Called with a film that needs no further offer: takes it out of the hub and off this page, and
// lets the watcher count it as seen.
void RadiologyCubit::forgetOffers(const QString& path, const std::optional<QByteArray>& bytes,
                                  const std::optional<FileStamp>& stamp) {
  PendingArrival film;
  film.sourcePath = path;
  film.bytes = bytes;
  film.stamp = stamp;
  // Asked before the withdrawal, which would turn the answer to false.
  const bool offered = deps_.hub.isOffered(path);
  deps_.hub.withdraw(film);
  withdrawOffer(film);
  // A file that was offered now counts as seen, so no later catch-up offers
  // it again (one the watcher just delivered it remembers itself).
  if (HotFolderWatcher* watcher = deps_.watcher; offered && watcher && watcher->folder()) {
    // With /scans watched, /scans/a.dcm gives "a.dcm" and counts as inside, while /other/b.dcm
    // gives "../other/b.dcm" and does not. A path on another Windows drive comes back absolute,
    // hence the second test.
    const QString inside = QDir(*watcher->folder()).relativeFilePath(path);
    if (!inside.startsWith(QStringLiteral("..")) && !QFileInfo(inside).isAbsolute()) watcher->rememberSoon();
  }
}

void RadiologyCubit::rememberDeclined(const PendingArrival& arrival) {
  // The hub's journal already keeps the declines of a push, so the preferences hold those of
  // folder files.
  if (arrival.origin != CaptureOrigin::folder) return;
  const std::optional<FileStamp> stamp = arrival.stamp ? arrival.stamp : HotFolderWatcher::statOf(arrival.sourcePath);
  // A decline belongs to one version of the file; with the file gone there is no version to tie it
  // to.
  if (!stamp) return;
  try {
    if (!deps_.prefs.rememberDeclined(arrival.sourcePath, *stamp, patientId_))
      AppLogger::warning(kTag, QStringLiteral("could not remember the declined file"));
  } catch (const std::exception& e) {
    AppLogger::warning(kTag, QStringLiteral("could not remember the declined file: ") + errorText(e));
  }
}

void RadiologyCubit::ignoreSetupTestFile(const QString& path) { deps_.hub.ignoreSetupTestFile(path); }

}  // namespace qiv
