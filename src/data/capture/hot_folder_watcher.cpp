/*
 * Watches one folder and hands the bytes of each new or changed image to a listener once the file
 * has stopped changing. start() records what is already there and watch() sets up notices or
 * polling; both lead to relist(), which passes files to candidate(), and a timer then runs check()
 * to compare stamps, read and deliver. stamps_ holds the files dealt with, arrivals_ those still
 * settling and givenUp_ those left alone until they change. generation_ goes up at every start and
 * stop, so that timers and coroutines of an earlier watch notice they are stale. After an await,
 * the coroutines here test that the watcher still exists before they touch a member.
 */
#include "data/capture/hot_folder_watcher.h"

#include "core/errors/app_exception.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/worker_run.h"
#include "data/capture/hot_folder_memory.h"
#include "data/capture/known_folder_files.h"
#include "data/sync/sync_timers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QPointer>
#include <QStorageInfo>

#if defined(Q_OS_WIN)
#include <fcntl.h>
#include <io.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#elif defined(Q_OS_LINUX)
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#endif

namespace qiv {

namespace {

const QString kHotFolderTag = QStringLiteral("HotFolder");

// The stamp is empty when the file vanished between the listing and the look at it.
struct ListedFile {
  QString path;
  std::optional<FileStamp> stamp;
};

// The folder's regular files with their stamps; throws when it cannot be listed.
QList<ListedFile> listFolder(const QString& folder) {
  const QDir dir(folder);
  // QDir returns an empty list for a folder that is missing or closed to us, which would look like
  // a folder without files; these two tests turn that into an error, and relist() ends the watch
  // on it.
  if (!dir.exists()) throw AppException(QStringLiteral("the folder is gone"));
  if (!QFileInfo(folder).isReadable()) throw AppException(QStringLiteral("the folder cannot be read"));
  QList<ListedFile> files;
  for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
    if (!entry.isFile()) continue;
    // Built from the folder as it was given, so the same file has the same key in stamps_,
    // arrivals_ and givenUp_ at each listing.
    const QString path = dir.filePath(entry.fileName());
    if (entry.isSymLink() && HotFolderWatcher::leadsOutOfItsFolder(path)) continue;
    files.append({path, HotFolderWatcher::statOf(path)});
  }
  return files;
}

// Lower case and with its dot: "A.DCM" gives ".dcm", "IM0001" gives an empty string, and "scan."
// gives ".", which is no image extension. Dots in folder names do not count.
QString extensionOf(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  const qsizetype dot = name.lastIndexOf(u'.');
  return dot < 0 ? QString() : name.mid(dot).toLower();
}

}  // namespace

// Shared, so that a check suspended in a read keeps its own arrival alive and can tell by identity
// whether the path has since been given another one.
struct HotFolderWatcher::Arrival {
  DateTime firstSeen;
  // Set while a check is due; check() clears it, so finding it set again after the read means a
  // newer listing armed another check.
  std::unique_ptr<SyncTimer> timer;
  std::optional<FileStamp> lastStatus;
  std::optional<FileStamp> listed;  // as the last listing saw it
  // Deliveries the listener has failed, not checks.
  int attempts = 0;
};

// The memory may be null, in which case files are remembered for as long as this object lives.
// Options left empty get Qt's timers and the network share test below.
HotFolderWatcher::HotFolderWatcher(HotFolderMemory* memory, Options options, QObject* parent)
    : QObject(parent),
      memory_(memory),
      timers_(options.timers ? std::move(options.timers) : std::make_shared<QtSyncTimers>()),
      sendsNoNotices_(options.sendsNoNotices ? std::move(options.sendsNoNotices) : &HotFolderWatcher::isNetworkShare) {
  // What a quitting app has not written yet is written while everything it
  // consults still stands.
  if (QCoreApplication* app = QCoreApplication::instance())
    connect(app, &QCoreApplication::aboutToQuit, this, [this] {
      if (rememberDue_) remember();
    });
}

HotFolderWatcher::~HotFolderWatcher() {
  // Delivered and not yet written: written now, so the next run knows it.
  if (rememberDue_) remember();
}

// A name without an extension passes, since DICOM files often have none; check() decides about
// those by their content once they are read.
bool HotFolderWatcher::isCandidateName(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  if (name.startsWith(u'.')) return false;
  static const QSet<QString> kImages{QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png"),
                                     QStringLiteral(".bmp"), QStringLiteral(".tif"),  QStringLiteral(".tiff"),
                                     QStringLiteral(".dcm")};
  const QString extension = extensionOf(path);
  return extension.isEmpty() || kImages.contains(extension);
}

// A DICOM Part 10 file has a 128-byte preamble and then the four letters, so 132 bytes is the
// least that can match.
bool HotFolderWatcher::hasDicomMagic(const QByteArray& bytes) {
  return bytes.size() >= 132 && bytes.mid(128, 4) == "DICM";
}

// A path written as a share is decided by its text alone, without asking the system about the
// volume.
bool HotFolderWatcher::isNetworkShare(const QString& folder) {
  const QString native = QDir::toNativeSeparators(folder);
  if (native.startsWith(QStringLiteral("\\\\")) || folder.startsWith(QStringLiteral("//"))) return true;
  const QStorageInfo volume(folder);
#ifdef Q_OS_WIN
  // A mapped drive: its device is the share's address.
  return volume.device().startsWith("\\\\");
#else
  static const QSet<QByteArray> kShares{"cifs", "smb3", "smbfs", "nfs", "nfs4"};
  return kShares.contains(volume.fileSystemType());
#endif
}

// Both sides are resolved before they are compared, so a watched folder that is itself reached
// through a link still matches. In /in, a link to /in/b.dcm stays, while links to /other/b.dcm or
// /in/sub/b.dcm lead out; a link whose target is missing has an empty path and counts as leading
// out.
bool HotFolderWatcher::leadsOutOfItsFolder(const QString& path) {
  const QFileInfo entry(path);
  if (!entry.isSymLink()) return false;
  const QString target = entry.canonicalFilePath();
  return target.isEmpty() || QFileInfo(target).absolutePath() != QFileInfo(entry.absolutePath()).canonicalFilePath();
}

namespace {

// Opens the file for reading only when no other program still writes it.
// Windows refuses a share that denies writers while one has it open; Linux
// refuses a read lease on a file open for writing anywhere (a lease taken
// and given back at once; its break signal is SIGURG, which is ignored by
// default, so a writer arriving in between costs nothing). Where the system
// cannot tell (a lease on another's file, a network share) the stamps alone
// decide.
bool openUnlessBeingWritten(QFile& file) {
#if defined(Q_OS_WIN)
  const HANDLE handle =
      CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(file.fileName()).utf16()), GENERIC_READ,
                  FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  // From here the descriptor owns the handle, so closing the descriptor closes both; the handle is
  // closed by itself only when this call fails.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY);
  if (fd < 0) {
    CloseHandle(handle);
    return false;
  }
  // The file takes the descriptor over only if it opens; otherwise it is still ours to close.
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    _close(fd);
    return false;
  }
  return true;
#elif defined(Q_OS_LINUX)
  const int fd = ::open(QFile::encodeName(file.fileName()).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ::fcntl(fd, F_SETSIG, SIGURG);
  // EAGAIN is the answer that means a writer has the file open. Other failures say nothing about
  // writers, so the file is opened all the same.
  if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
  } else if (errno == EAGAIN) {
    ::close(fd);
    return false;
  }
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return false;
  }
  return true;
#else
  return file.open(QIODevice::ReadOnly);
#endif
}

}  // namespace

// Runs on a worker. None means "not now", and check() waits and tries again. The link test is
// repeated because the path may have been replaced since it was listed.
std::optional<QByteArray> HotFolderWatcher::read(const QString& path) {
  if (leadsOutOfItsFolder(path)) return std::nullopt;
  QFile file(path);
  if (!openUnlessBeingWritten(file)) return std::nullopt;
  QByteArray bytes = file.readAll();
  // An error part way leaves a shortened array, which must not pass for the whole file.
  if (file.error() != QFileDevice::NoError) return std::nullopt;
  return bytes;
}

// Follows links, so a link has its target's size and time. None for a missing path and for
// anything that is not a regular file.
std::optional<FileStamp> HotFolderWatcher::statOf(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists() || !info.isFile()) return std::nullopt;
  return FileStamp{info.size(), info.lastModified()};
}

// None both for a file never recorded and for one recorded without a stamp.
std::optional<FileStamp> HotFolderWatcher::seenStamp(const QString& path) const {
  const auto found = stamps_.constFind(path);
  return found == stamps_.constEnd() ? std::nullopt : *found;
}

// Files waiting to settle or being read. A file already handed to the listener is no longer among
// them.
QStringList HotFolderWatcher::pendingFiles() const {
  QStringList paths;
  for (const auto& [path, arrival] : arrivals_) paths << path;
  return paths;
}

std::optional<FileStamp> HotFolderWatcher::pendingStamp(const QString& path) const {
  const auto found = arrivals_.find(path);
  return found == arrivals_.end() ? std::nullopt : found->second->listed;
}

// The callbacks given here hold a bare this; the guarded pointer keeps them from running once the
// watcher is gone.
std::unique_ptr<SyncTimer> HotFolderWatcher::after(std::chrono::milliseconds delay, std::function<void()> fire,
                                                   bool repeating) {
  QPointer<HotFolderWatcher> self(this);
  return timers_->start(delay, repeating, [self, fire = std::move(fire)] {
    if (self) fire();
  });
}

// A store that fails is treated like one that remembers nothing, so the folder is taken as watched
// for the first time.
std::optional<KnownFolderFiles> HotFolderWatcher::recall(const QString& folder) {
  if (!memory_) return std::nullopt;
  try {
    return memory_->knownFiles(folder);
  } catch (const std::exception& error) {
    AppLogger::warning(kHotFolderTag, QStringLiteral("could not recall the folder: ") + errorLogText(error));
    return std::nullopt;
  }
}

QCoro::Task<> HotFolderWatcher::start(QString folder, Listener listener) {
  QPointer<HotFolderWatcher> self(this);
  co_await stop();
  if (!self || !QFileInfo(folder).isDir()) co_return;
  folder_ = folder;
  listener_ = std::move(listener);
  // A stop or another start during the listing below moves the number on, and this start then
  // gives way.
  const int generation = ++generation_;
  // stop() has already copied the stamps to memo_, so the previous folder's record is not lost
  // here.
  stamps_.clear();
  givenUp_.clear();
  missed_.clear();
  armed_ = false;

  const auto memo = memo_.constFind(folder);
  // What this object saw earlier in the same run goes before the stored record, which is consulted
  // only when there is no such memo.
  const std::optional<Stamps> previous = memo == memo_.constEnd() ? std::nullopt : std::optional<Stamps>(*memo);
  const std::optional<KnownFolderFiles> remembered = previous ? std::nullopt : recall(folder);
  const DateTime now = timers_->now();
  const QList<ListedFile> listed = co_await runOnWorker([folder] { return listFolder(folder); });
  if (!self || generation_ != generation) co_return;
  for (const ListedFile& file : listed) {
    // Everything present is recorded as seen, so the first relist delivers none of it unless it
    // has changed. Files that came or changed while nobody watched are listed in missed_ instead
    // of being delivered.
    stamps_.insert(file.path, file.stamp);
    if (!isCandidateName(file.path)) continue;
    if (previous) {
      const auto before = previous->constFind(file.path);
      // A file counts as changed only when both stamps are known and differ: 100 bytes then and
      // 120 now is missed, while an unknown stamp on either side is not.
      if (before == previous->constEnd() || (*before && file.stamp && **before != *file.stamp)) missed_ << file.path;
    } else if (remembered && remembered->landedSince(file.path, file.stamp, now)) {
      missed_ << file.path;
    }
    // The first watch of a folder takes what is there as known.
  }
  // Set only once stamps_ is complete, because stop() and remember() save the stamps of an armed
  // watch; a half-filled list would be taken for the folder's whole content.
  armed_ = true;
  watch(generation);
}

// Uses notices where the folder can send them and falls back to polling for shares and when the
// system refuses the watch.
void HotFolderWatcher::watch(int generation) {
  const QString folder = *folder_;
  if (!sendsNoNotices_(folder)) {
    notices_ = new QFileSystemWatcher(this);
    if (notices_->addPath(folder)) {
      connect(notices_, &QFileSystemWatcher::directoryChanged, this, [this, generation] { noticed(generation); });
      // A file rewritten in place may not change the folder itself and so may bring no notice; the
      // regular sweep finds it by its stamp.
      rewriteSweep_ = after(
          kPoll, [this, generation] { startDetached(relist(generation), kHotFolderTag, QStringLiteral("sweep")); },
          true);
      return;
    }
    delete std::exchange(notices_, nullptr);
  }
  poll_ = after(
      kPoll, [this, generation] { startDetached(relist(generation), kHotFolderTag, QStringLiteral("poll")); }, true);
}

// With notices at 0, 100 and 200 ms, and each listing done before the next notice, the folder is
// listed at 0, at 250 for the two that fell in the gap, and at 1200. Each notice replaces the
// trailing timer, so that one counts from the last.
void HotFolderWatcher::noticed(int generation) {
  if (generation != generation_) return;
  // Notices come in bursts and may be merged or lost: the folder is listed
  // at most every 250 ms, and once more a second after the last notice.
  trailingRelist_ = after(kRelistAfterLastNotice, [this, generation] {
    startDetached(relist(generation), kHotFolderTag, QStringLiteral("relist"));
  });
  if (relistGap_ && relistGap_->isActive()) {
    relistWanted_ = true;
    return;
  }
  startDetached(relist(generation), kHotFolderTag, QStringLiteral("relist"));
  relistGap_ = after(kRelistGap, [this, generation] {
    if (!std::exchange(relistWanted_, false)) return;
    startDetached(relist(generation), kHotFolderTag, QStringLiteral("relist"));
  });
}

QCoro::Task<> HotFolderWatcher::relist(int generation) {
  if (generation != generation_ || !folder_) co_return;
  // One listing at a time; a request that comes meanwhile is noted instead of run beside it.
  if (relisting_) {
    relistWanted_ = true;
    co_return;
  }
  QPointer<HotFolderWatcher> self(this);
  const QString folder = *folder_;
  relisting_ = true;
  // The error is carried out of the handler because a coroutine cannot await inside a catch block.
  std::optional<QString> failure;
  QList<ListedFile> listed;
  try {
    listed = co_await runOnWorker([folder] { return listFolder(folder); });
  } catch (const std::exception& error) {
    failure = errorLogText(error);
  }
  if (!self) co_return;
  // Cleared before the generation is compared: the flag is shared by successive watches, and
  // leaving it set would block the listings of the next one.
  relisting_ = false;
  if (generation != generation_) co_return;
  if (failure) {
    co_await ended(generation, failure);
    co_return;
  }
  for (const ListedFile& file : listed) {
    if (const auto given = givenUp_.constFind(file.path); given != givenUp_.constEnd()) {
      // Only a change of the file brings it back.
      if (!file.stamp || !*given || **given == *file.stamp) continue;
      givenUp_.remove(file.path);
    }
    candidate(file.path, file.stamp);
  }
  if (std::exchange(relistWanted_, false) && !(relistGap_ && relistGap_->isActive())) co_await relist(generation);
}

// Takes a file up, or keeps a waiting one waiting. The file ends up in arrivals_ with a check
// armed, unless it is already dealt with or was listed unchanged.
void HotFolderWatcher::candidate(const QString& path, const std::optional<FileStamp>& listed) {
  if (!folder_ || !isCandidateName(path)) return;
  if (const auto recorded = stamps_.constFind(path); recorded != stamps_.constEnd()) {
    // An unchanged or unreadable file is not taken again.
    const auto current = statOf(path);
    if (!*recorded || !current || **recorded == *current) return;
    // Its record goes, and from here the changed file is treated as a new one.
    stamps_.remove(path);
  }
  auto& arrival = arrivals_[path];
  if (!arrival) {
    arrival = std::make_shared<Arrival>();
    arrival->firstSeen = timers_->now();
  } else if (listed && arrival->listed == listed) {
    // Listed again unchanged: a notice of another file, which does not push this one's check back.
    return;
  }
  // The listing's stamp is the first look; the check a second later the second.
  arrival->listed = listed;
  // Since the listing counts as a look, a file already complete can be read at its first check.
  arrival->lastStatus = listed;
  // Replaces a timer already running, so a file that keeps growing between listings has its check
  // pushed back.
  arm(path, arrival);
}

void HotFolderWatcher::arm(const QString& path, const std::shared_ptr<Arrival>& arrival) {
  arrival->timer =
      after(kSettle, [this, path] { startDetached(check(path), kHotFolderTag, QStringLiteral("settle check")); });
}

// Compares identity, not just presence: during an await the arrival may have been dropped and the
// path taken up again with a new one.
bool HotFolderWatcher::isCurrent(const QString& path, const std::shared_ptr<Arrival>& arrival) const {
  const auto found = arrivals_.find(path);
  return found != arrivals_.end() && found->second == arrival;
}

// The limit runs from when the file was first seen, however often it changed. Nothing goes into
// stamps_ or givenUp_ here, so a later listing can take the file up again.
void HotFolderWatcher::waitMore(const QString& path, const std::shared_ptr<Arrival>& arrival) {
  if (timers_->now().difference(arrival->firstSeen) <= kMaxSettle) {
    arm(path, arrival);
  } else {
    arrivals_.erase(path);  // it never settled; a later change starts anew
  }
}

// Stamps are compared before the read and again after it, and the bytes are delivered only if
// nothing moved. The path is taken by value because the coroutine outlives the timer callback that
// started it.
QCoro::Task<> HotFolderWatcher::check(QString path) {
  QPointer<HotFolderWatcher> self(this);
  const int generation = generation_;
  const auto found = arrivals_.find(path);
  if (found == arrivals_.end() || !folder_) co_return;
  // Kept because folder_ may name another folder by the time a delivery fails.
  const QString watched = *folder_;
  const std::shared_ptr<Arrival> arrival = found->second;
  arrival->timer.reset();

  const auto status = statOf(path);
  if (!status) {
    arrivals_.erase(path);  // deleted, or something else now
    co_return;
  }
  const auto previous = std::exchange(arrival->lastStatus, status);
  // Two looks in a row must agree and the file must not be empty. Sizes 0, 4096, 9000 and 9000 get
  // past this at the fourth look, if its time has stood still as well.
  if (!previous || *previous != *status || status->size == 0) {
    waitMore(path, arrival);
    co_return;
  }
  // Tested before the read, which takes the whole file into memory. The stamp goes into both maps,
  // so the file is left alone until it changes.
  if (status->size > kMaxFileBytes) {
    arrivals_.erase(path);
    stamps_.insert(path, status);
    givenUp_.insert(path, status);
    AppLogger::warning(kHotFolderTag, QStringLiteral("not read, over %1 MiB: %2").arg(kMaxFileBytes >> 20).arg(path));
    if (onGaveUp) onGaveUp(path, QStringLiteral("file too large"));
    co_return;
  }

  ++working_;
  const std::optional<QByteArray> bytes = co_await runOnWorker([path] { return read(path); });
  if (!self) co_return;
  // Taken back before the generation is compared, so a watch stopped during the read does not
  // leave the count too high.
  --working_;
  if (generation_ != generation) co_return;
  if (!bytes) {
    if (isCurrent(path, arrival)) waitMore(path, arrival);
    co_return;
  }
  // A newer notice re-armed the check: that one owns the file.
  if (!isCurrent(path, arrival) || arrival->timer) co_return;
  // The file may have been written to while it was read; a differing stamp or byte count throws
  // the bytes away and the wait goes on.
  const auto again = statOf(path);
  if (!again || *again != *status || bytes->size() != status->size) {
    arrival->lastStatus = again;
    waitMore(path, arrival);
    co_return;
  }

  arrivals_.erase(path);
  // Recorded before the listener runs, because a listing during the delivery would otherwise take
  // the same file up a second time.
  stamps_.insert(path, status);
  // A file without an extension that is not DICOM stays recorded as seen, so it is not read again
  // until it changes.
  const bool deliverable = !extensionOf(path).isEmpty() || hasDicomMagic(*bytes);
  if (!deliverable || !listener_) co_return;
  // A copy, because stop() clears listener_ and may run while this delivery is suspended.
  const Listener listener = listener_;
  std::optional<QString> failure;
  ++working_;
  try {
    co_await listener(path, *bytes);
  } catch (const std::exception& error) {
    failure = errorText(error);
  } catch (...) {
    failure = QStringLiteral("unknown error");
  }
  if (!self) co_return;
  --working_;
  if (!failure) {
    if (generation_ == generation) rememberSoon();
    Q_EMIT delivered(path);
    co_return;
  }
  // A failed file is not a seen one: with its record gone it can be taken up again.
  stamps_.remove(path);
  if (generation_ != generation) {
    // The watch has ended or moved on, so the file is struck from that folder's memo as well; the
    // next start there finds it unrecorded and lists it as missed.
    if (auto memo = memo_.find(watched); memo != memo_.end()) memo->remove(path);
    co_return;
  }
  // The file changed during the delivery and was taken up anew; that arrival goes on with attempts
  // of its own.
  if (arrivals_.contains(path)) co_return;
  if (++arrival->attempts >= kAttempts) {
    // Goes into givenUp_ but not back into stamps_, so it is left alone for this watch yet not
    // saved as seen.
    givenUp_.insert(path, status);
    if (onGaveUp) onGaveUp(path, *failure);
    co_return;
  }
  // With no earlier look to compare, the retry's first check only takes a stamp, and a second one
  // must agree before the file is read again.
  arrival->lastStatus.reset();
  arrivals_[path] = arrival;
  arm(path, arrival);
}

// Dropping the timer first marks the write as done, so quitting and the destructor do not repeat
// it.
void HotFolderWatcher::remember() {
  rememberDue_.reset();
  if (folder_ && memory_ && armed_) rememberAs(*folder_);
}

void HotFolderWatcher::rememberSoon() {
  if (!folder_ || !memory_ || !armed_ || rememberDue_) return;
  // Not pushed back by later calls: the window stays bounded during a long burst.
  rememberDue_ = after(kRememberWithin, [this] { remember(); });
}

// Clears the file from the current watch and from the memos of all folders, then writes at once
// instead of waiting for the next delivery.
void HotFolderWatcher::forgetSeen(const QString& path) {
  stamps_.remove(path);
  for (Stamps& seen : memo_) seen.remove(path);
  remember();
}

// Needs a memory; both callers test for it. Files that isOffered claims are left out of the stored
// record but stay in stamps_. A failing store is logged and does not disturb the watch.
void HotFolderWatcher::rememberAs(const QString& folder) {
  Stamps seen;
  for (auto it = stamps_.constBegin(); it != stamps_.constEnd(); ++it)
    if (isCandidateName(it.key()) && !(isOffered && isOffered(it.key()))) seen.insert(it.key(), it.value());
  try {
    memory_->rememberFiles(folder, KnownFolderFiles::of(seen));
  } catch (const std::exception& error) {
    AppLogger::warning(kHotFolderTag, QStringLiteral("could not remember the folder: ") + errorLogText(error));
  }
}

QCoro::Task<> HotFolderWatcher::stop() {
  // Moved on first, so whatever is still suspended or due finds itself stale.
  ++generation_;
  rememberDue_.reset();
  if (armed_ && folder_) {
    // Files still settling are not in stamps_ and so not in this memo, which is why the next start
    // on this folder lists them as missed if they are still there.
    memo_.insert(*folder_, stamps_);
    if (memory_) rememberAs(*folder_);
  }
  armed_ = false;
  delete std::exchange(notices_, nullptr);
  poll_.reset();
  rewriteSweep_.reset();
  relistGap_.reset();
  trailingRelist_.reset();
  relistWanted_ = false;
  arrivals_.clear();
  folder_.reset();
  listener_ = {};
  co_return;
}

// Called when a listing fails. The callback is copied and runs after stop(), so it finds the
// watcher idle and can start a new watch from within.
QCoro::Task<> HotFolderWatcher::ended(int generation, std::optional<QString> error) {
  if (generation != generation_) co_return;
  QPointer<HotFolderWatcher> self(this);
  const auto callback = onEnded;
  co_await stop();
  if (self && callback) callback(error);
}

}  // namespace qiv
