/*
 * Translates the sync engine's snapshots into the kit's feed state; linkSyncFeed publishes the
 * current one, then each changed one.
 */
#include "presentation/shared/records/sync_feed_link.h"

namespace qiv {

SyncFeedState syncFeedStateOf(const SyncSnapshot& snapshot) {
  SyncFeedState state;
  switch (snapshot.phase) {
    case SyncPhase::idle: state.phase = SyncFeedPhase::idle; break;
    case SyncPhase::syncing: state.phase = SyncFeedPhase::syncing; break;
    case SyncPhase::offline: state.phase = SyncFeedPhase::offline; break;
    case SyncPhase::error: state.phase = SyncFeedPhase::error; break;
  }
  state.savedLastSync = snapshot.lastSyncedSaved;
  state.lastSyncThisRun = snapshot.lastSyncedAt;
  // Only the keys go over; the value stored with each refusal is left behind.
  for (auto it = snapshot.pullRefused.cbegin(); it != snapshot.pullRefused.cend(); ++it)
    state.refusedTables.insert(it.key());
  return state;
}

void linkSyncFeed(SyncStatus& status) {
  SyncStatusFeed::instance().publish(syncFeedStateOf(status.value()));
  // The feed is the receiver, so the connection ends when either object dies.
  QObject::connect(&status, &SyncStatus::changed, &SyncStatusFeed::instance(),
                   [](const SyncSnapshot& snapshot) { SyncStatusFeed::instance().publish(syncFeedStateOf(snapshot)); });
}

}  // namespace qiv
