/*
 * Clears leftovers of deleted documents in two passes: first the local files the repository lists,
 * then the shared copy folders whose ids are no longer live. Completed syncs, a timer after a
 * delete and direct calls all lead to purgeNow, which logs failures instead of passing them on.
 * Holds are looked up just before each removal, so one placed while a purge is waiting still
 * counts.
 */
#include "presentation/features/documents/deleted_document_files.h"

#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "data/documents/document_storage.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_snapshot.h"
#include "domain/documents/patient_document_repository.h"

#include <QTimer>

namespace qiv {

const QString DeletedDocumentFiles::kTag = QStringLiteral("Documents");

namespace {

QString why(const std::exception& e) { return QString::fromUtf8(e.what()); }

}  // namespace

DeletedDocumentFiles::DeletedDocumentFiles(PatientDocumentRepository& repository, std::function<DateTime()> clock,
                                           QObject* parent)
    : QObject(parent), repository_(repository), clock_(clock ? std::move(clock) : [] { return SyncClock::now(); }) {}

void DeletedDocumentFiles::follow(SyncStatus& status) {
  unfollow();
  status_ = &status;
  // Starting from the present value makes onStatus treat a sync that is already complete as seen.
  lastSeen_ = status.value().lastSyncedAt;
  statusSub_ = connect(&status, &SyncStatus::changed, this, [this] { onStatus(); });
}

void DeletedDocumentFiles::unfollow() {
  QObject::disconnect(statusSub_);
  status_.clear();
  lastSeen_.reset();
  running_ = false;
}

void DeletedDocumentFiles::onStatus() {
  if (!status_) return;
  const auto last = status_->value().lastSyncedAt;
  if (!last || last == lastSeen_) return;
  // Recorded even while a purge runs, so syncs don't queue up. If one ends at 10:00 and another at
  // 10:01 during that purge, the second starts nothing; the next completed sync does.
  lastSeen_ = last;
  if (running_) return;
  running_ = true;
  startDetached(
      [](QPointer<DeletedDocumentFiles> self) -> QCoro::Task<> {
        // The pointer is a parameter, not a capture: parameters live in the coroutine's frame,
        // while the lambda itself is gone after this statement.
        if (!self) co_return;
        co_await self->purgeNow();
        if (self) self->running_ = false;
      }(this),
      kTag, QStringLiteral("deleted-file purge"));
}

QCoro::Task<int> DeletedDocumentFiles::purgeNow() {
  try {
    co_return co_await purge(clock_());
  } catch (const std::exception& e) {
    AppLogger::info(kTag, QStringLiteral("deleted-file purge skipped: ") + why(e));
  }
  co_return 0;
}

QCoro::Task<int> DeletedDocumentFiles::purge(DateTime now) {
  QPointer<DeletedDocumentFiles> self(this);
  int removed = 0;
  // With the 300 s grace, a purge at 12:05:00 asks for deletions up to a cutoff of 12:00:00.
  const DateTime cutoff = now.subtract(kGrace);
  try {
    const auto candidates = co_await repository_.deletedLocalFiles(cutoff);
    for (const DeletedDocumentFile& file : candidates) {
      if (!self) co_return removed;
      if (held_.contains(file.id)) continue;
      try {
        // The file goes first: if that throws, the path stays recorded and a later purge can try
        // again. The inner catch lets the other files go on.
        DocumentStorage::deleteFile(file.path);
        co_await repository_.forgetLocalPath(file.id);
        ++removed;
      } catch (const std::exception& e) {
        AppLogger::info(kTag, QStringLiteral("deleted file kept for now: ") + why(e));
      }
    }
  } catch (const std::exception& e) {
    AppLogger::info(kTag, QStringLiteral("deleted-file purge skipped: ") + why(e));
  }
  try {
    // Runs even when the first pass failed, as each has its own catch.
    const QStringList ids = DocumentStorage::sharedCopyIds();
    if (!ids.isEmpty()) {
      const QSet<QString> live = co_await repository_.liveDocumentIds(ids);
      if (!self) co_return removed;
      for (const QString& id : ids) {
        if (live.contains(id) || held_.contains(id)) continue;
        try {
          DocumentStorage::deleteSharedCopy(id);
          ++removed;
        } catch (const std::exception& e) {
          AppLogger::info(kTag, QStringLiteral("cloud copy kept for now: ") + why(e));
        }
      }
    }
  } catch (const std::exception& e) {
    AppLogger::info(kTag, QStringLiteral("cloud-copy purge skipped: ") + why(e));
  }
  co_return removed;
}

// The 305 s delay outlasts the 300 s grace: a document deleted at 12:00:00 is purged at 12:05:05
// with a cutoff of 12:00:05, just past its deletion. The timer is dropped if this object goes
// first.
void DeletedDocumentFiles::scheduleAfterDelete() {
  QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(kAfterDelete), this,
                     [this] { startDetached(purgeNow(), kTag, QStringLiteral("purge after a delete")); });
}

}  // namespace qiv
