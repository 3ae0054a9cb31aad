/*
 * Uploads files that exist only on this device and records each resulting link in the file's row,
 * one file at a time. Status changes, table changes, a returning connection and a timer all lead
 * to `runOnce`, which lets a single pass run and remembers requests that arrive meanwhile. A pass
 * lists the files, filters and orders them, then checks each row before the upload, after it and
 * once the link is written. Failures set two kinds of delay, one for all uploads and one per file,
 * and the earliest due time becomes the next timer. Because the object may be destroyed during any
 * await, coroutines hold a `QPointer` and test it before touching members again.
 */
#include "data/sync/pending_upload_retrier.h"

#include "core/errors/backend_errors.h"
#include "core/utils/app_logger.h"
#include "data/imaging/object_file_store.h"
#include "data/imaging/storage_space.h"
#include "data/local/database.h"
#include "data/local/table.h"
#include "data/sync/sync_engine.h"
#include "data/sync/sync_timers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>

namespace qiv {

const QString PendingUploadRetrier::kTag = QStringLiteral("PendingUploads");

namespace {

// Applies to `kick` alone, measured from the start of the last pass; `runNow` and the timer's
// callback are not held to it.
constexpr Micros kMinSpacing = std::chrono::seconds(30);

// Rethrowing is how the stored exception gets its type back; one that does not derive from
// `std::exception` still yields a text for the log.
QString errorOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return errorLogText(e);
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

bool isTimeout(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const TimeoutException&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

QString PendingUploadPass::toString() const {
  if (skipped) return QStringLiteral("PendingUploadPass(skipped: %1)").arg(*skipped);
  return QStringLiteral("PendingUploadPass(uploaded: %1, failed: %2, waiting: %3)")
      .arg(uploaded)
      .arg(failed)
      .arg(waiting);
}

PendingUploadRetrier::PendingUploadRetrier(Database& db, SyncEngine& engine, std::vector<PendingUploadTarget> targets,
                                           Uploader uploader, Hooks hooks, QObject* parent)
    : QObject(parent), db_(db), engine_(engine), uploader_(std::move(uploader)), hooks_(std::move(hooks)) {
  for (auto& t : targets) targets_.insert(t.table, std::move(t));
  timers_ = hooks_.timers ? hooks_.timers : std::make_shared<QtSyncTimers>();
  // Hooks left unset get defaults here, so later code calls them without a test. With the default
  // `clinicId` each pass ends as skipped with "no clinic"; the default deadline is 60 s whatever
  // the file's size.
  if (!hooks_.clinicId) hooks_.clinicId = [] { return std::optional<QString>(); };
  if (!hooks_.deviceOnlyFiles) hooks_.deviceOnlyFiles = [this] { return DeviceOnlyFiles::deviceOnlyFiles(db_); };
  if (!hooks_.uploadDeadlineFor) hooks_.uploadDeadlineFor = [](qint64) { return Micros(std::chrono::seconds(60)); };
  if (!hooks_.uploadInFlight) hooks_.uploadInFlight = [] { return false; };
}

PendingUploadRetrier::~PendingUploadRetrier() { stop(); }

// Doubles from 30 s up to half an hour: 1 gives 30 s, 2 gives 60 s, 6 gives 960 s, and 7 would
// give 1920 s but is cut to 1800 s. The shift stops at 16 so that a long run of failures cannot
// overflow it. A count below 1 means no delay.
Micros PendingUploadRetrier::backoffFor(int count) {
  if (count < 1) return Micros(0);
  const qint64 seconds = 30LL << std::min(count - 1, 16);
  return std::chrono::seconds(std::min<qint64>(seconds, 1800));
}

// The path is part of the key, so a row that is given another file starts with no failures and no
// delay from the earlier one.
QString PendingUploadRetrier::keyOf(const LocalFileRecord& file) {
  return file.table + u'/' + file.id + u'/' + file.path;
}

// Due times and timers share this one clock; mixing in another would make the comparisons with
// `retryAt` and `backoffUntil_` meaningless.
DateTime PendingUploadRetrier::now() const { return timers_->now(); }

void PendingUploadRetrier::start() {
  // Drops the connections and timer of an earlier start, so starting twice does not deliver each
  // signal twice.
  stop();
  started_ = true;
  // The storage's refusal for lack of space is told to the person (files stay
  // only on this device until space is freed); a start begins with none.
  StorageSpace::instance().setFull(false);
  publishStorageFull(false);
  spaceSub_ = connect(&StorageSpace::instance(), &StorageSpace::fullChanged, this,
                      [this](bool full) { publishStorageFull(full); });
  // The current snapshot is the baseline: a sync that ended before the start is not taken for a
  // new one, and the first status after it counts as a reconnect only if the engine is offline
  // now.
  lastSyncSeen_ = engine_.snapshot().lastSyncedAt;
  offline_ = engine_.snapshot().phase == SyncPhase::offline;
  lastPending_ = engine_.snapshot().pending;
  statusSub_ = connect(&engine_.status(), &SyncStatus::changed, this, [this](const SyncSnapshot& s) { onStatus(s); });
  tablesSub_ = connect(&db_, &Database::tablesChanged, this, [this](const QSet<QString>& t) { onTablesChanged(t); });
}

void PendingUploadRetrier::stop() {
  if (started_) {
    QObject::disconnect(statusSub_);
    QObject::disconnect(tablesSub_);
    QObject::disconnect(spaceSub_);
  }
  started_ = false;
  timer_.reset();
  timerDue_.reset();
}

// Tells three events apart: the connection returning, the outbox moving and a newly finished sync.
// The first returns early because it starts a pass itself, and it stores the sync time and pending
// count so that the next status does not report them again.
void PendingUploadRetrier::onStatus(const SyncSnapshot& snapshot) {
  const bool wasOffline = offline_;
  offline_ = snapshot.phase == SyncPhase::offline;
  if (wasOffline && !offline_) {
    lastSyncSeen_ = snapshot.lastSyncedAt;
    lastPending_ = snapshot.pending;
    connectionReturned();
    return;
  }
  // A file whose link is still queued with its row counts as waiting; once
  // the outbox moves, the count is taken again (a pass would take it anyway).
  if (snapshot.pending != lastPending_) {
    // Stored before the count is published: publishing changes the status and may re-enter this
    // method, which must then find nothing new in `pending`.
    lastPending_ = snapshot.pending;
    if (snapshot.filesWaiting > 0 && !running_) {
      // The pointer is a parameter and not a capture because parameters are copied into the
      // coroutine's frame, while captures would vanish with the temporary lambda at the first
      // suspension. The other launches below do the same.
      [](QPointer<PendingUploadRetrier> self) -> QCoro::Task<> {
        if (self) co_await self->publishWaiting();
      }(QPointer<PendingUploadRetrier>(this));
    }
  }
  if (!snapshot.lastSyncedAt || snapshot.lastSyncedAt == lastSyncSeen_) return;
  lastSyncSeen_ = snapshot.lastSyncedAt;
  kick();
}

// A document, signature or photo saved here (or its row changed) goes up
// now, not at the next sync; a pass that finds nothing new is one query.
void PendingUploadRetrier::onTablesChanged(const QSet<QString>& tables) {
  for (const QString& table : tables) {
    if (!targets_.contains(table)) continue;
    runNow();
    // One pass covers every target table, so the first match is enough.
    return;
  }
}

// The failures before were most likely the missing connection: the delays
// they set start afresh and the waiting files go up now.
void PendingUploadRetrier::connectionReturned() {
  consecutiveFailures_ = 0;
  backoffUntil_.reset();
  // Only the due times go; each file's failure count stays, so it still sorts behind files with
  // fewer failures and its next failure continues the longer delays.
  for (FileState& state : files_) state.retryAt.reset();
  runNow();
}

void PendingUploadRetrier::runNow() {
  if (running_) {
    // The running pass may already have read its list without the new file; `runOnce` sees this
    // flag at its end and starts again without the spacing.
    rerunNow_ = true;
    return;
  }
  [](QPointer<PendingUploadRetrier> self) -> QCoro::Task<> {
    if (self) co_await self->runOnce();
  }(QPointer<PendingUploadRetrier>(this));
}

// Keeps passes that follow syncs at least `kMinSpacing` apart. If the last pass began at 10:00:00,
// a kick at 10:00:12 is scheduled for 10:00:30, and one at 10:00:45 runs at once.
void PendingUploadRetrier::kick() {
  if (!lastPassStart_ || !now().isBefore(lastPassStart_->add(kMinSpacing))) {
    [](QPointer<PendingUploadRetrier> self) -> QCoro::Task<> {
      if (self) co_await self->runOnce();
    }(QPointer<PendingUploadRetrier>(this));
    return;
  }
  scheduleAt(lastPassStart_->add(kMinSpacing));
}

void PendingUploadRetrier::scheduleAt(const DateTime& at) {
  if (!started_) return;
  // An active timer that is due no later than `at` stands: with one set for 10:00:30, a request
  // for 10:05:00 is dropped, since the earlier pass will work out its own next wake. A request for
  // an earlier time replaces the timer.
  if (timer_ && timer_->isActive() && timerDue_ && !timerDue_->isAfter(at)) return;
  timer_.reset();
  timerDue_ = at;
  const Micros wait = std::max(Micros(0), at.difference(now()));
  // Rounded up: a timer a fraction of a millisecond early would find the
  // file not yet due and start itself again at once, over and over.
  timer_ = timers_->start(std::chrono::ceil<std::chrono::milliseconds>(wait), false, [this] {
    timerDue_.reset();
    [](QPointer<PendingUploadRetrier> self) -> QCoro::Task<> {
      if (self) co_await self->runOnce();
    }(QPointer<PendingUploadRetrier>(this));
  });
}

// Admits one pass at a time; a second caller gets a "running" result at once and leaves `rerun_`
// behind. Pass and purge have separate catches, so deleted files are purged even when the pass
// failed or was skipped.
QCoro::Task<PendingUploadPass> PendingUploadRetrier::runOnce() {
  QPointer<PendingUploadRetrier> self(this);
  if (running_) {
    rerun_ = true;
    co_return PendingUploadPass{0, 0, 0, QStringLiteral("running")};
  }
  running_ = true;
  lastPassStart_ = now();
  PendingUploadPass result;
  // Taken before the first await, so a change of the local data at any later point of the pass
  // shows when the stamp is compared after an upload.
  const GenerationStamp stamp = LocalDataGeneration::instance().currentStamp();
  // Counted before the uploads too: a file being sent is still waiting.
  co_await publishWaiting();
  if (!self) co_return result;
  try {
    result = co_await pass(stamp);
  } catch (const std::exception& e) {
    if (!self) co_return result;
    result = PendingUploadPass{0, 0, 0, QStringLiteral("error: ") + errorLogText(e)};
    AppLogger::info(kTag, QStringLiteral("pass ended early: ") + errorLogText(e));
  }
  if (!self) co_return result;
  try {
    co_await purgeDeleted();
  } catch (const std::exception& e) {
    if (self) AppLogger::info(kTag, QStringLiteral("deleted-file purge ended early: ") + errorLogText(e));
  }
  if (!self) co_return result;
  // Cleared before the final count, so from here a new pass may begin even while that count is
  // awaited.
  running_ = false;
  co_await publishWaiting();
  // An immediate rerun outranks a spaced one and satisfies it too, which is why both flags are
  // cleared.
  if (self && rerunNow_) {
    rerunNow_ = false;
    rerun_ = false;
    runNow();
  } else if (self && rerun_) {
    rerun_ = false;
    kick();
  }
  co_return result;
}

// Both sides are compared in canonical form, so links and ".." are resolved first; a path that
// does not exist resolves to nothing and is refused. The added slash keeps a root "/data/app" from
// matching "/data/app2/x". Relative roots are ignored, as their meaning depends on the working
// directory.
bool PendingUploadRetrier::insideRoots(const QString& path) const {
  const QString file = QFileInfo(path).canonicalFilePath();
  if (file.isEmpty()) return false;
  for (const QString& root : hooks_.fileRoots) {
    if (!QDir::isAbsolutePath(root)) continue;
    const QString dir = QFileInfo(root).canonicalFilePath();
    if (!dir.isEmpty() && file.startsWith(dir + u'/')) return true;
  }
  return false;
}

// The two ways to fail differ for the caller: null means the file is gone or outside the roots,
// and the pass skips it without a delay; a throw means it cannot be read, and counts as a failed
// upload.
std::shared_ptr<QIODevice> PendingUploadRetrier::openInsideRoots(const QString& path) const {
  // The path is resolved once; that resolved path is checked and opened.
  const QString resolved = QFileInfo(path).canonicalFilePath();
  if (resolved.isEmpty() || !insideRoots(resolved)) return nullptr;
  auto file = std::make_shared<QFile>(resolved);
  if (!file->open(QIODevice::ReadOnly)) throw std::runtime_error("the file cannot be read");
  // A link put in the file's place before the open would have been followed.
  if (QFileInfo(resolved).canonicalFilePath() != resolved) return nullptr;
  return file;
}

std::vector<LocalFileRecord> PendingUploadRetrier::withinRoots(std::vector<LocalFileRecord> files, bool log) const {
  // A row names its file; only the app's own folders are read from, so a row
  // synced from elsewhere cannot make this device upload any file it can read.
  std::erase_if(files, [this, log](const LocalFileRecord& f) {
    if (insideRoots(f.path)) return false;
    if (log)
      AppLogger::info(kTag,
                      QStringLiteral("%1/%2 names a file outside the app's folders; not uploaded").arg(f.table, f.id));
    return true;
  });
  return files;
}

QCoro::Task<PendingUploadPass> PendingUploadRetrier::pass(GenerationStamp stamp) {
  QPointer<PendingUploadRetrier> self(this);
  const auto clinic = hooks_.clinicId();
  if (!clinic || clinic->isEmpty()) co_return PendingUploadPass{0, 0, 0, QStringLiteral("no clinic")};
  if (engine_.snapshot().phase == SyncPhase::offline) co_return PendingUploadPass{0, 0, 0, QStringLiteral("offline")};

  const std::vector<LocalFileRecord> listed = co_await hooks_.deviceOnlyFiles();
  if (!self) co_return PendingUploadPass{};
  std::vector<LocalFileRecord> candidates;
  for (const auto& f : listed) {
    if (f.url || f.clinicId != *clinic || !targets_.contains(f.table)) continue;
    candidates.push_back(f);
  }
  candidates = withinRoots(DeviceOnlyFiles::existing(candidates), true);
  if (candidates.empty()) co_return PendingUploadPass{};

  const DateTime start = now();
  // While the shared delay runs no file is tried; all candidates are reported as waiting and the
  // timer is set for its end.
  if (backoffUntil_ && start.isBefore(*backoffUntil_)) {
    scheduleAt(*backoffUntil_);
    co_return PendingUploadPass{0, 0, int(candidates.size()), std::nullopt};
  }

  struct Candidate {
    LocalFileRecord file;
    qint64 size;
    DateTime due;
    int failures;
  };
  std::vector<Candidate> files;
  for (const auto& f : candidates) {
    const QFileInfo info(f.path);
    if (!info.exists() || !info.isReadable()) continue;
    const DateTime modified =
        DateTime::fromMicrosecondsSinceEpoch(info.lastModified().toMSecsSinceEpoch() * 1000, false);
    // A modification time ahead of the clock is replaced by the pass's start, so it cannot push
    // `due` far into the future. With a 60 s deadline, a file modified 20 s ago is due in 40 s,
    // and one stamped an hour ahead in 60 s.
    const DateTime base = modified.isBefore(start) ? modified : start;
    files.push_back({f, info.size(), base.add(hooks_.uploadDeadlineFor(info.size())), files_.value(keyOf(f)).failures});
  }
  std::vector<size_t> order(files.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Fewest failures first, then smallest. The pass stops at the first failed upload, so a file
  // that keeps failing must not stand before the others. Files of 5 MB and 2 MB without failures
  // and 1 MB with two go up as 2, 5, 1.
  std::stable_sort(order.begin(), order.end(), [&files](size_t x, size_t y) {
    const Candidate& a = files[x];
    const Candidate& b = files[y];
    if (a.failures != b.failures) return a.failures < b.failures;
    return a.size < b.size;
  });

  std::optional<DateTime> wake;
  const auto wakeAt = [&wake](const DateTime& at) {
    if (!wake || at.isBefore(*wake)) wake = at;
  };
  PendingUploadPass result;
  for (size_t i = 0; i < order.size(); ++i) {
    const Candidate& c = files[order[i]];
    const QString key = keyOf(c.file);
    const PendingUploadTarget& target = targets_[c.file.table];
    const FileState state = files_.value(key);
    const DateTime t = now();
    if (state.retryAt && t.isBefore(*state.retryAt)) {
      wakeAt(*state.retryAt);
      ++result.waiting;
      continue;
    }
    // A young file waits while any upload runs (it may be this file's own)
    // or while its screen marks it as its own upload (before that PUT starts
    // and after it ends, until the link is stored): one file never goes up
    // twice at once.
    if (t.isBefore(c.due) && (hooks_.uploadInFlight() || UploadInFlight::held(c.file.path))) {
      wakeAt(c.due);
      ++result.waiting;
      continue;
    }
    if (engine_.snapshot().pullRefused.contains(c.file.table)) {
      ++result.waiting;
      continue;
    }
    const bool may = co_await mayWrite(target, c.file);
    if (!self) co_return result;
    if (!may) {
      ++result.waiting;
      continue;
    }
    // The list was read when the pass began: while it waited on the files
    // before this one, the file's own upload may have ended and recorded its
    // link, and sending it again would leave an orphan object behind.
    bool owed = false;
    try {
      owed = co_await stillWaiting(target, c.file);
    } catch (const std::exception& e) {
      if (!self) co_return result;
      AppLogger::info(
          kTag,
          QStringLiteral("%1/%2 not checked before its upload: %3").arg(c.file.table, c.file.id, errorLogText(e)));
      ++result.waiting;
      continue;
    }
    if (!self) co_return result;
    if (!owed) continue;

    QString link;
    std::exception_ptr failure;
    bool outside = false;
    try {
      // Opened only now, after the awaits above: the place checked is the
      // place of the file at the moment it is opened.
      const std::shared_ptr<QIODevice> file = openInsideRoots(c.file.path);
      if (!file) {
        outside = true;
      } else {
        const QString suffix = QFileInfo(c.file.path).suffix();
        const QString extension = suffix.isEmpty() ? QStringLiteral(".bin") : u'.' + suffix;
        // Each earlier timeout of this file doubles the factor handed to the uploader, up to 8:
        // none gives 1, one gives 2, two give 4, three or more give 8.
        const int factor = state.timeouts <= 0 ? 1 : state.timeouts == 1 ? 2 : state.timeouts == 2 ? 4 : 8;
        link = co_await uploader_(file, extension, factor);
      }
    } catch (...) {
      failure = std::current_exception();
    }
    if (!self) co_return result;
    if (outside) {
      AppLogger::info(
          kTag,
          QStringLiteral("%1/%2 names a file outside the app's folders; not uploaded").arg(c.file.table, c.file.id));
      continue;
    }
    if (failure) {
      // A failed upload delays everything through `backoffUntil_` and this file through its own
      // `retryAt`, then ends the pass. The files not reached count as waiting: if the third of
      // five fails, `i` is 2 and two are added.
      ++consecutiveFailures_;
      fileFailed(key);
      if (isTimeout(failure)) ++files_[key].timeouts;
      const Micros backoff = backoffFor(consecutiveFailures_);
      backoffUntil_ = now().add(backoff);
      wakeAt(*backoffUntil_);
      AppLogger::info(kTag, QStringLiteral("upload of %1/%2 deferred %3 s (attempt %4): %5")
                                .arg(c.file.table, c.file.id,
                                     QString::number(std::chrono::duration_cast<std::chrono::seconds>(backoff).count()),
                                     QString::number(consecutiveFailures_), errorOf(failure)));
      result.failed = 1;
      result.waiting += int(files.size() - i - 1);
      break;
    }
    // The upload worked, so the shared delay ends here. The file's own `failures` and `retryAt`
    // wait until its link is recorded, because that step can still fail.
    files_[key].timeouts = 0;
    consecutiveFailures_ = 0;
    backoffUntil_.reset();

    // If the local data changed since the pass began, the link is not written into it and the
    // whole pass ends, as its list came from the earlier data.
    const bool stale = co_await LocalDataGeneration::instance().staleOnceSettled(stamp);
    if (!self) co_return result;
    if (stale) co_return PendingUploadPass{result.uploaded, 0, 0, QStringLiteral("data changed")};

    try {
      // The row may have been deleted, pointed at another file or given a link during the upload;
      // the new link then no longer belongs to it.
      const bool waits = co_await stillWaiting(target, c.file);
      if (!self) co_return result;
      if (!waits) {
        AppLogger::info(kTag,
                        QStringLiteral("%1/%2 changed during its upload; link dropped").arg(c.file.table, c.file.id));
        continue;
      }
      const bool mayNow = co_await mayWrite(target, c.file);
      if (!self) co_return result;
      if (!mayNow) {
        ++result.waiting;
        continue;
      }
      co_await target.link(c.file, link);
      if (!self) co_return result;
      // The row is read back because a `link` call that returns without an error does not prove
      // that it changed anything. A link not taken delays this file alone, and the pass goes on to
      // the next.
      const bool stillThere = co_await stillWaiting(target, c.file);
      if (!self) co_return result;
      if (stillThere) {
        fileFailed(key);
        wakeAt(*files_[key].retryAt);
        AppLogger::info(kTag, QStringLiteral("link for %1/%2 not taken").arg(c.file.table, c.file.id));
        ++result.waiting;
        continue;
      }
      files_[key].failures = 0;
      files_[key].retryAt.reset();
      ++result.uploaded;
    } catch (const std::exception& e) {
      if (!self) co_return result;
      fileFailed(key);
      wakeAt(*files_[key].retryAt);
      AppLogger::info(kTag,
                      QStringLiteral("link for %1/%2 not recorded: %3").arg(c.file.table, c.file.id, errorLogText(e)));
      ++result.waiting;
    }
  }
  if (wake) scheduleAt(*wake);
  co_return result;
}

void PendingUploadRetrier::fileFailed(const QString& key) {
  FileState& s = files_[key];
  ++s.failures;
  s.retryAt = now().add(backoffFor(s.failures));
}

// Asks whether the row still wants this very file uploaded: same id, clinic and path, not deleted,
// and no link yet. A target's own `waiting` replaces the query; a target with neither that nor
// both columns answers false, so its files are not uploaded. `file` is taken by value so that it
// outlives the suspension.
QCoro::Task<bool> PendingUploadRetrier::stillWaiting(const PendingUploadTarget& target, LocalFileRecord file) {
  if (target.waiting) co_return co_await target.waiting(file);
  if (!target.pathColumn || !target.urlColumn) co_return false;
  const QString path = quoteIdentifier(*target.pathColumn), url = quoteIdentifier(*target.urlColumn);
  const QString sql = QStringLiteral(
                          "SELECT 1 AS one FROM %1 WHERE id = ? AND deleted = 0 AND clinic_id = ? AND %2 = ? "
                          "AND (%3 IS NULL OR %3 = '') LIMIT 1")
                          .arg(quoteIdentifier(target.table), path, url);
  co_return co_await db_.run([sql, file](Connection& c) {
    return !c.scalar(sql, {file.id, file.clinicId, file.path}).isNull();
  });
}

// Without a `writeCheck` writing is allowed; a check that throws counts as a refusal, so the file
// stays waiting and no delay is set.
QCoro::Task<bool> PendingUploadRetrier::mayWrite(const PendingUploadTarget& target, LocalFileRecord file) {
  if (!target.writeCheck) co_return true;
  try {
    co_return co_await target.writeCheck(file);
  } catch (const std::exception& e) {
    AppLogger::info(kTag, QStringLiteral("write check for %1/%2 failed: %3").arg(file.table, file.id, errorLogText(e)));
  }
  co_return false;
}

QCoro::Task<> PendingUploadRetrier::purgeDeleted() {
  QPointer<PendingUploadRetrier> self(this);
  const auto clinic = hooks_.clinicId();
  if (!clinic || clinic->isEmpty()) co_return;
  for (const auto& target : std::as_const(targets_)) {
    if (!target.purge) continue;
    // Copied because the log lines after the await run before `self` is tested, when `target` may
    // already be gone with this object.
    const QString table = target.table;
    try {
      const int n = co_await target.purge();
      if (n >= 1) AppLogger::info(kTag, QStringLiteral("%1 deleted %2 file(s) removed").arg(QString::number(n), table));
    } catch (const std::exception& e) {
      AppLogger::info(kTag, QStringLiteral("purge of deleted %1 files failed: %2").arg(table, errorLogText(e)));
    }
    if (!self) co_return;
  }
}

void PendingUploadRetrier::publishStorageFull(bool full) {
  if (engine_.snapshot().storageFull == full) return;
  SyncSnapshot s = engine_.snapshot();
  s.storageFull = full;
  engine_.status().publish(std::move(s));
}

QCoro::Task<> PendingUploadRetrier::publishWaiting() {
  QPointer<PendingUploadRetrier> self(this);
  try {
    const std::vector<LocalFileRecord> listed = co_await hooks_.deviceOnlyFiles();
    if (!self) co_return;
    // Counted as the passes see them: a file outside the app's folders is
    // never uploaded, so it is not waiting.
    const auto files = withinRoots(DeviceOnlyFiles::existing(listed), false);
    const int n = int(files.size());
    if (engine_.snapshot().filesWaiting != n) {
      // The snapshot is taken anew after the await and published with no suspension between, so
      // changes made to its other fields meanwhile are not overwritten.
      SyncSnapshot s = engine_.snapshot();
      s.filesWaiting = n;
      engine_.status().publish(std::move(s));
    }
  } catch (const std::exception& e) {
    if (self) AppLogger::info(kTag, QStringLiteral("files waiting not counted: ") + errorLogText(e));
  }
}

}  // namespace qiv
