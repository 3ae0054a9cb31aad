/*
 * Holds the latest sync state, stored before changed() fires so that slots read the new one, and
 * tells whether a table still awaits its first download.
 */
#include "uikit/empty/sync_status_feed.h"

namespace qiv {

SyncStatusFeed& SyncStatusFeed::instance() {
  static SyncStatusFeed* feed = new SyncStatusFeed();
  return *feed;
}

void SyncStatusFeed::publish(const SyncFeedState& snapshot) {
  snapshot_ = snapshot;
  Q_EMIT changed();
}

bool firstDownloadPending(const SyncFeedState& snapshot, const QString& table) {
  if (snapshot.phase == SyncFeedPhase::idle) return false;
  if (snapshot.savedLastSync) return false;
  return !snapshot.hasPulled(table);
}

}  // namespace qiv
