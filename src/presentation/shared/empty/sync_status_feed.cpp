/*
 * Keeps the latest sync snapshot for the whole process, signals each publish, and tells whether a
 * table still awaits its first download.
 */
#include "presentation/shared/empty/sync_status_feed.h"

namespace qiv {

SyncStatusFeed& SyncStatusFeed::instance() {
  // Never deleted, so it stays usable while other static objects are destroyed at exit.
  static SyncStatusFeed* feed = new SyncStatusFeed();
  return *feed;
}

void SyncStatusFeed::publish(const SyncSnapshot& snapshot) {
  snapshot_ = snapshot;
  emit changed();
}

bool firstDownloadPending(const SyncSnapshot& snapshot, const QString& table) {
  if (snapshot.phase == SyncPhase::idle) return false;
  // A saved last sync rules out a first download, whatever the table's own state.
  if (snapshot.savedLastSync) return false;
  return !snapshot.hasPulled(table);
}

}  // namespace qiv
