/*
 * Keeps a local queue of storage objects still to be removed and works through it one by one.
 * Queuing only writes rows through the caller's connection; a later pass reads them all, calls the
 * storage for those that are due, and drops or reschedules each by the outcome.
 */
#include "data/imaging/storage_removals.h"

#include "backend/backend_failure.h"
#include "core/utils/app_logger.h"
#include "data/imaging/object_file_store.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/tables/storage_removals_table.h"
#include "data/sync/pending_upload_retrier.h"
#include "data/sync/sync_clock.h"

#include <vector>

namespace qiv {

void StorageRemovals::queue(Connection& c, const QStringList& urls) {
  const DateTime now = SyncClock::now().truncatedToSeconds();
  for (const QString& url : urls) {
    if (url.trimmed().isEmpty()) continue;
    // An insert that conflicts with a row already queued is skipped, so the tries and wait
    // recorded there are kept.
    c.insert(StorageRemovalRow{.url = url, .queuedAt = now, .tries = 0, .retryAt = std::nullopt}, InsertMode::orIgnore);
  }
}

namespace {

QCoro::Task<> dequeue(Database& db, QString url) {
  co_await db.run([url](Connection& c) { c.deleteWhere<StorageRemovalsTable>(QStringLiteral("url = ?"), {url}); });
}

}  // namespace

QCoro::Task<int> StorageRemovals::removeDue(Database& db, ObjectFileStore& storage, QString tag) {
  const DateTime now = SyncClock::now();
  const std::vector<StorageRemovalRow> queued = co_await db.run(
      [](Connection& c) { return c.selectRows<StorageRemovalsTable>(QStringLiteral("ORDER BY queued_at, url")); });
  int removed = 0;
  for (const StorageRemovalRow& row : queued) {
    if (row.retryAt && now.isBefore(*row.retryAt)) continue;
    // The failure is carried out of the handler because C++ allows no co_await inside a catch
    // block, and the steps below await the database.
    std::exception_ptr failure;
    try {
      co_await storage.removeObject(row.url);
    } catch (...) {
      failure = std::current_exception();
    }
    if (!failure) {
      // The row goes only after the storage call has succeeded, so a stop in between leaves it
      // queued to be asked again.
      co_await dequeue(db, row.url);
      ++removed;
      continue;
    }
    const SyncErrorKind kind = classifySyncError(failure);
    if (kind == SyncErrorKind::network || kind == SyncErrorKind::secureConnection) {
      AppLogger::info(tag,
                      QStringLiteral("removals from storage wait for the connection: ") + describeSyncError(failure));
      co_return removed;
    }
    const int tries = int(row.tries) + 1;
    // A row stored with 7 tries makes 8 here and is dropped; one with 6 is stored as 7 and waits.
    if (tries >= kMaxTries) {
      AppLogger::warning(tag, QStringLiteral("a deleted case's picture stays in storage after %1 refused removals: %2")
                                  .arg(QString::number(tries), describeSyncError(failure)));
      co_await dequeue(db, row.url);
      continue;
    }
    AppLogger::info(tag, QStringLiteral("removal from storage refused (try %1), asked again later: %2")
                             .arg(QString::number(tries), describeSyncError(failure)));
    StorageRemovalRow later = row;
    later.tries = tries;
    later.retryAt = now.add(PendingUploadRetrier::backoffFor(tries)).truncatedToSeconds();
    co_await db.run([later](Connection& c) { c.update(later); });
  }
  co_return removed;
}

}  // namespace qiv
