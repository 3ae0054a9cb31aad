#pragma once

#include "data/sync/sync_snapshot.h"
#include "uikit/empty/sync_status_feed.h"

namespace qiv {

// The kit's view of the engine's status.
SyncFeedState syncFeedStateOf(const SyncSnapshot& snapshot);

// Publishes every new status of the engine to the kit's feed, now and on each
// change, for as long as `status` lives.
void linkSyncFeed(SyncStatus& status);

}  // namespace qiv
