/*
 * Shares arriving films among the open radiology pages and looks after those that no page has
 * taken. A push is written to the journal first, then goes to the newest page or into the unfiled
 * list, and leaves the journal when it is settled. Journal changes are saved by a single
 * background writer, which starts working once keepWaitingIn has supplied a file; writeWaitingNow
 * does the same on the spot. Questions about what is waiting are answered from the unfiled list
 * together with the state of the open pages. The shared receiver is started by one caller at a
 * time, and others wait for that start to end.
 */
#include "presentation/features/radiology/radiology_intake_hub.h"

#include "core/errors/app_exception.h"
#include "core/utils/app_logger.h"
#include "core/utils/clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/worker_run.h"
#include "data/capture/dicom/dicom_scp_server.h"
#include "data/capture/hot_folder_watcher.h"
#include "data/capture/waiting_pushes.h"
#include "data/imaging/radiograph_storage.h"
#include "presentation/features/radiology/radiology_cubit.h"

#include <QFile>
#include <QFileInfo>

namespace qiv {

RadiologyIntakeHub::~RadiologyIntakeHub() = default;

void RadiologyIntakeHub::keepWaitingIn(std::unique_ptr<WaitingPushFile> file) {
  waitingFile_ = std::move(file);
  const QList<WaitingPush> kept = waitingFile_->load();
  for (const WaitingPush& push : kept) {
    // A push already in the journal is newer knowledge than the record from the last run, so the
    // stored one is skipped.
    if (std::any_of(journal_.begin(), journal_.end(), [&push](const WaitingPush& w) { return w.path == push.path; }))
      continue;
    // Entered in the journal before it is stashed. The stash then finds an identical entry and
    // causes no write of what was just loaded.
    journal_.append(push);
    PendingArrival arrival;
    arrival.sourcePath = push.path;
    arrival.origin = CaptureOrigin::dicomPush;
    arrival.arrivedAt = push.arrivedAt;
    arrival.declinedBy = push.declinedBy;
    arrival.stamp = push.stamp;
    arrival.described = push.described;
    arrival.sender = push.sender;
    stash(arrival);
  }
  if (!kept.isEmpty())
    AppLogger::info(RadiologyCubit::kTag, QString::number(kept.size()) +
                                              QStringLiteral(" received DICOM object(s) still wait for a patient"));
}

// Adds a push, or merges what is newly known into its entry. Folder files are left out because the
// journal is for pushes alone.
void RadiologyIntakeHub::journal(const PendingArrival& arrival) {
  if (arrival.origin != CaptureOrigin::dicomPush || arrival.sourcePath.isEmpty()) return;
  auto found = std::find_if(journal_.begin(), journal_.end(),
                            [&arrival](const WaitingPush& w) { return w.path == arrival.sourcePath; });
  if (found == journal_.end()) {
    // A push fresh from the receiver carries no stamp, so the file is looked up here. Without a
    // file there is nothing worth keeping.
    const std::optional<FileStamp> stamp = arrival.stamp ? arrival.stamp : HotFolderWatcher::statOf(arrival.sourcePath);
    if (!stamp) return;  // gone already
    journal_.append(
        {arrival.sourcePath, *stamp, arrival.arrivedAt, arrival.declinedBy, arrival.described, arrival.sender});
    return persist();
  }
  WaitingPush next = *found;
  // Declines add up: an entry declined by A that comes back declined by B is kept as declined by
  // both.
  next.declinedBy.unite(arrival.declinedBy);
  // The first reading of the sender stays; a later one does not replace it.
  if (arrival.described && !next.described) {
    next.described = true;
    next.sender = arrival.sender;
  }
  // Stashing the same push again often changes nothing, and then no write is started.
  if (next == *found) return;
  *found = std::move(next);
  persist();
}

// Harmless for a path the journal does not hold, such as a folder file reaching it through
// withdraw: nothing is removed, so nothing is written.
void RadiologyIntakeHub::settle(const QString& path) {
  if (journal_.removeIf([&path](const WaitingPush& w) { return w.path == path; }) > 0) persist();
}

void RadiologyIntakeHub::persist() {
  if (!waitingFile_) return;
  // Set before looking at the writer, so that a write already running finds the flag when it
  // finishes and goes round once more.
  unwritten_ = true;
  if (!writing_) startDetached(writeLatest(), RadiologyCubit::kTag, QStringLiteral("write of the waiting images"));
}

// One write at a time, off the event loop; changes made meanwhile go in the
// next one, whole.
QCoro::Task<> RadiologyIntakeHub::writeLatest() {
  QPointer<RadiologyIntakeHub> self(this);
  writing_ = true;
  while (self && unwritten_) {
    // Cleared before the list is encoded, so a change during the write sets it again. Three
    // changes made during one write lead to one further write holding all three.
    unwritten_ = false;
    const QByteArray encoded = WaitingPushFile::encode(journal_);
    // The worker gets its own share of the file object, which stays valid if the hub goes during
    // the write.
    std::shared_ptr<const WaitingPushFile> file = waitingFile_;
    try {
      co_await runOnWorker([file, encoded] {
        file->write(encoded);
        return true;
      });
    } catch (const std::exception& e) {
      // The flag is already cleared here, so after a failure the list is written again at its next
      // change and not in a tight loop.
      AppLogger::warning(RadiologyCubit::kTag, QStringLiteral("could not keep the waiting images: ") + errorText(e));
    }
  }
  if (self) writing_ = false;
}

// Writes on the calling thread and returns when done. Clearing the flag first leaves a background
// writer nothing to repeat.
void RadiologyIntakeHub::writeWaitingNow() {
  if (!waitingFile_ || !unwritten_) return;
  unwritten_ = false;
  try {
    waitingFile_->write(WaitingPushFile::encode(journal_));
  } catch (const std::exception& e) {
    AppLogger::warning(RadiologyCubit::kTag, QStringLiteral("could not keep the waiting images: ") + errorText(e));
  }
}

QCoro::Task<> RadiologyIntakeHub::describe(PendingArrival arrival) {
  QPointer<RadiologyIntakeHub> self(this);
  // Marks the path as being read, so that stashing the same push again does not start a second
  // read.
  describing_.insert(arrival.sourcePath);
  const std::optional<SenderPatient> sender = co_await runOnWorker([path = arrival.sourcePath] {
    QFile file(path);
    std::optional<SenderPatient> out;
    // A file that is too large, cannot be opened or has no readable header gives no sender, yet it
    // is still marked as described below. Otherwise it would wait for a name that cannot come.
    if (file.size() > kMaxFilmFileBytes || !file.open(QIODevice::ReadOnly)) return out;
    if (const std::optional<DicomHeader> header = readDicomHeader(file.read(kMaxFilmFileBytes)))
      out = SenderPatient::of(*header);
    return out;
  });
  if (!self) co_return;
  describing_.remove(arrival.sourcePath);
  arrival.described = true;
  arrival.sender = sender;
  bool waiting = false;
  for (PendingArrival& entry : unfiled_) {
    // The entry may have been claimed, or described by someone else, during the read. In those
    // cases the list stays as it is and no signal is sent for it.
    if (entry.sourcePath != arrival.sourcePath || entry.described) continue;
    entry.described = true;
    entry.sender = sender;
    waiting = true;
  }
  journal(arrival);
  if (waiting) Q_EMIT unfiledReady();
}

// Pages are kept in opening order, so the search runs from the back. Entries can be null when a
// page was destroyed without being removed.
RadiologyCubit* RadiologyIntakeHub::topPage() const {
  for (auto it = pages_.crbegin(); it != pages_.crend(); ++it)
    if (*it && !(*it)->closed() && !(*it)->closing()) return it->data();
  return nullptr;
}

RadiologyCubit* RadiologyIntakeHub::topFor(const HotFolderWatcher* watcher) const {
  for (auto it = pages_.crbegin(); it != pages_.crend(); ++it)
    if (*it && !(*it)->closed() && !(*it)->closing() && (*it)->watcher() == watcher) return it->data();
  return nullptr;
}

void RadiologyIntakeHub::addPage(RadiologyCubit* page) {
  // Clears out pages that were destroyed, then the new page goes to the end, which makes it the
  // newest.
  pages_.removeAll(nullptr);
  pages_.append(page);
}

void RadiologyIntakeHub::removePage(RadiologyCubit* page) {
  pages_.removeIf([page](const QPointer<RadiologyCubit>& p) { return !p || p == page; });
}

void RadiologyIntakeHub::stash(const PendingArrival& arrival) {
  unfiled_ = mergeArrivals(unfiled_, {arrival});
  if (arrival.origin != CaptureOrigin::dicomPush) return;
  journal(arrival);
  // Looks at the merged entry and not at the argument, because an earlier arrival of the same push
  // may already have brought the sender.
  const bool described = std::any_of(unfiled_.begin(), unfiled_.end(), [&arrival](const PendingArrival& a) {
    return a.sourcePath == arrival.sourcePath && a.described;
  });
  if (!described && !describing_.contains(arrival.sourcePath))
    startDetached(describe(arrival), RadiologyCubit::kTag, QStringLiteral("read of a waiting push"));
}

QList<PendingArrival> RadiologyIntakeHub::claim(const QList<PendingArrival>& films) {
  QList<PendingArrival> claimed;
  for (const PendingArrival& film : films) {
    const auto found =
        std::find_if(unfiled_.begin(), unfiled_.end(), [&film](const PendingArrival& a) { return a.isSameFilm(film); });
    if (found == unfiled_.end()) continue;
    // The hub's own copy is handed out, since it may have gained a sender or declines after the
    // caller's list was made. It leaves the unfiled list but stays in the journal, because a push
    // on a page is still waiting.
    claimed.append(*found);
    unfiled_.erase(found);
  }
  return claimed;
}

void RadiologyIntakeHub::withdraw(const PendingArrival& film) {
  unfiled_.removeIf([&film](const PendingArrival& a) { return a.isSameFilm(film); });
  // Filed by another road (the DICOM import of the received file).
  settle(film.sourcePath);
}

// The figure addPending holds against the memory budget. An arrival that keeps just its path
// counts as nothing.
qint64 RadiologyIntakeHub::waitingBytes() const {
  qint64 total = 0;
  const auto add = [&total](const QList<PendingArrival>& list) {
    for (const PendingArrival& a : list)
      if (a.bytes) total += a.bytes->size();
  };
  add(unfiled_);
  for (const QPointer<RadiologyCubit>& page : pages_)
    if (page && !page->closed()) add(page->state().pendingArrivals);
  return total;
}

QList<WaitingFilm> RadiologyIntakeHub::waitingFilms() const {
  // The closing slash matters for the prefix test below: without it, a neighbour such as
  // "incoming2" would pass for a file inside "incoming".
  const QString ours = QFileInfo(RadiographStorage().incomingDicomDirectory()).absoluteFilePath() + u'/';
  QList<WaitingFilm> out;
  const auto add = [&](const QString& path, CaptureOrigin origin, const DateTime& arrivedAt,
                       const std::optional<QString>& name, const std::optional<QString>& id) {
    if (path.isEmpty()) return;
    const auto found =
        std::find_if(out.begin(), out.end(), [&path](const WaitingFilm& w) { return w.sourcePath == path; });
    if (found != out.end()) {
      // A film listed in two places becomes one row with the earlier time. Name and number come
      // from the first place that knows them, and later places fill in what is missing.
      if (arrivedAt < found->arrivedAt) found->arrivedAt = arrivedAt;
      if (!found->patientName) found->patientName = name;
      if (!found->patientId) found->patientId = id;
      return;
    }
    out.append({path, origin, arrivedAt, name, id, QFileInfo(path).absoluteFilePath().startsWith(ours)});
  };
  const auto addArrival = [&](const PendingArrival& a, const std::optional<WaitingFacts>& facts) {
    std::optional<QString> name = a.sender ? a.sender->name : std::nullopt;
    std::optional<QString> id = a.sender ? a.sender->id : std::nullopt;
    if (a.sender && a.sender->name) name = a.sender->asHeader().displayPatientName();
    if (facts) {
      // What the arrival says about its sender goes first; the facts read by the page fill the
      // gaps.
      name = name ? name : facts->patientName;
      id = id ? id : facts->patientId;
    }
    add(a.sourcePath, a.origin, a.arrivedAt, name, id);
  };
  for (const PendingArrival& a : unfiled_) addArrival(a, std::nullopt);
  for (const QPointer<RadiologyCubit>& page : pages_) {
    if (!page || page->closed()) continue;
    const RadiologyState& s = page->state();
    for (const PendingArrival& a : s.pendingArrivals) {
      const auto facts = s.waitingFacts.constFind(a.sourcePath);
      addArrival(a, facts == s.waitingFacts.constEnd() ? std::nullopt : std::optional<WaitingFacts>(*facts));
    }
    // Held objects are entered with the present time, so they sort last unless the same path was
    // already listed with an earlier one.
    for (const HeldDicom& held : s.heldDicom)
      add(held.sourcePath.value_or(QString()), held.origin, Clock::now(), held.patientName(), held.patientId());
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const WaitingFilm& a, const WaitingFilm& b) { return a.arrivedAt < b.arrivedAt; });
  return out;
}

bool RadiologyIntakeHub::discardWaiting(const QString& path, bool removeFile) {
  // Asked before anything is removed, because afterwards the path is in no list and nothing would
  // tell whether the file is the app's own.
  const QList<WaitingFilm> waiting = waitingFilms();
  const auto found =
      std::find_if(waiting.begin(), waiting.end(), [&path](const WaitingFilm& w) { return w.sourcePath == path; });
  const bool ours = found != waiting.end() && found->fileIsOurs;
  unfiled_.removeIf([&path](const PendingArrival& a) { return a.sourcePath == path; });
  settle(path);
  for (const QPointer<RadiologyCubit>& page : pages_)
    if (page && !page->closed()) page->dropWaiting(path);
  bool removed = false;
  // A file outside the app's own incoming folder, such as one in a watched folder, is left on the
  // disk even when deletion was asked for.
  if (removeFile && ours) {
    // A file that had already disappeared counts as deleted.
    removed = QFile::remove(path) || !QFile::exists(path);
    if (!removed)
      AppLogger::warning(RadiologyCubit::kTag,
                         QStringLiteral("a discarded image's file could not be deleted: ") + path);
  }
  AppLogger::info(RadiologyCubit::kTag,
                  QStringLiteral("a waiting image was discarded by the user (") +
                      (removed ? QStringLiteral("file deleted") : QStringLiteral("file kept at ") + path) + u')');
  return removed;
}

// Looks at folder files alone, so a push waiting under the same path does not count.
bool RadiologyIntakeHub::isOffered(const QString& path) const {
  const auto folderFile = [&path](const PendingArrival& a) {
    return a.origin == CaptureOrigin::folder && a.sourcePath == path;
  };
  if (std::any_of(unfiled_.begin(), unfiled_.end(), folderFile)) return true;
  for (const QPointer<RadiologyCubit>& page : pages_) {
    if (!page || page->closed()) continue;
    const RadiologyState& s = page->state();
    if (std::any_of(s.pendingArrivals.begin(), s.pendingArrivals.end(), folderFile)) return true;
    for (const HeldDicom& held : s.heldDicom)
      if (held.origin == CaptureOrigin::folder && held.sourcePath == path) return true;
  }
  return false;
}

void RadiologyIntakeHub::ignoreSetupTestFile(const QString& path) {
  const std::optional<FileStamp> stamp = HotFolderWatcher::statOf(path);
  // The stamp may be empty when the file cannot be found. isSetupTestFile then goes by the path.
  setupTestFiles_.insert(path, stamp);
  PendingArrival film;
  film.sourcePath = path;
  film.stamp = stamp;
  withdraw(film);
  for (const QPointer<RadiologyCubit>& page : pages_)
    if (page && !page->closed()) page->withdrawOffer(film);
}

bool RadiologyIntakeHub::isSetupTestFile(const QString& path, const std::optional<FileStamp>& stamp) {
  const auto found = setupTestFiles_.constFind(path);
  if (found == setupTestFiles_.constEnd()) return false;
  const std::optional<FileStamp> now = stamp ? stamp : HotFolderWatcher::statOf(path);
  // With either stamp missing, the path decides and the file still counts as the test. With both,
  // a test recorded at 1000 bytes and now at 5000 is a different file.
  if (!*found || !now || **found == *now) return true;
  // A real exposure overwrote the test file: it is a film like any other.
  setupTestFiles_.remove(path);
  return false;
}

QCoro::Task<bool> RadiologyIntakeHub::startSharedDicom(DicomReceiverFactory make, QString aeTitle, int port) {
  QPointer<RadiologyIntakeHub> self(this);
  if (dicomStarting) {
    // A copy is kept because the member is reset before the running start completes its result.
    const Completer<bool> running = *dicomStarting;
    co_await running.future();
    if (!self) co_return false;
  }
  // Checked after the wait as well: if the other start succeeded its receiver is joined, whatever
  // title and port were asked for here; if it failed, this call makes its own attempt.
  if (sharedDicom_ && sharedDicom_->boundPort()) co_return true;

  const Completer<bool> done;
  dicomStarting = done;
  bool started = false;
  try {
    if (!make) throw AppException(QStringLiteral("no DICOM receiver in this build"));
    const QString folder = RadiographStorage().incomingDicomDirectory();
    std::unique_ptr<DicomScpServer> receiver = make(folder, aeTitle, port);
    DicomScpServer* made = receiver.get();
    started = co_await made->start();
    // The receiver is shared just when it started and the hub is still there. In the other cases
    // it is disposed before its owner goes out of scope.
    if (started && self) shareDicom(std::move(receiver));
    else co_await made->dispose();
  } catch (const std::exception& e) {
    AppLogger::warning(RadiologyCubit::kTag, QStringLiteral("DICOM listener failed to start: ") + errorText(e));
  }
  // Reset before the result is completed, so that a caller woken by it does not find a start that
  // has already ended.
  if (self) dicomStarting.reset();
  done.complete(started);
  co_return started;
}

void RadiologyIntakeHub::shareDicom(std::unique_ptr<DicomScpServer> receiver) {
  sharedDicom_ = std::move(receiver);
  connect(sharedDicom_.get(), &DicomScpServer::imageReceived, this, &RadiologyIntakeHub::routeDicom);
  Q_EMIT dicomChanged();
}

QCoro::Task<> RadiologyIntakeHub::disposeSharedDicom() {
  std::unique_ptr<DicomScpServer> receiver = std::move(sharedDicom_);
  if (!receiver) co_return;
  // Cut before the wait, so that a receiver on its way out no longer routes files through this
  // hub.
  disconnect(receiver.get(), nullptr, this, nullptr);
  QPointer<RadiologyIntakeHub> self(this);
  co_await receiver->dispose();
  if (self) Q_EMIT dicomChanged();
}

void RadiologyIntakeHub::routeDicom(const QString& path) {
  // Kept on the disk until it is filed, wherever it waits meanwhile.
  PendingArrival received;
  received.sourcePath = path;
  received.origin = CaptureOrigin::dicomPush;
  received.arrivedAt = Clock::now();
  // Recorded before a page sees it, so the push is in the journal however far the page gets. The
  // stash further down finds this entry and adds no second one.
  journal(received);
  if (RadiologyCubit* top = topPage()) return top->onDicomArrival(path);
  AppLogger::info(RadiologyCubit::kTag, QStringLiteral("DICOM received with no radiology page open; kept at ") + path);
  PendingArrival arrival;
  arrival.sourcePath = path;
  arrival.origin = CaptureOrigin::dicomPush;
  arrival.arrivedAt = Clock::now();
  stash(arrival);
}

}  // namespace qiv
