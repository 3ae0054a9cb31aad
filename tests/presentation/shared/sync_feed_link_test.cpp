#include "presentation/shared/records/sync_feed_link.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// The kit's feed follows the engine's status: each phase, the completion of
// this run and of an earlier one, and refused tables decide whether an empty
// list still waits for its first download.
TEST(SyncFeedLink, FollowsTheEngineStatus) {
  SyncStatus status;
  linkSyncFeed(status);
  EXPECT_EQ(SyncStatusFeed::instance().snapshot().phase, SyncFeedPhase::idle);

  struct Case {
    SyncPhase phase;
    bool pulledThisRun;
    bool pulledEarlier;
    bool refused;
    bool pending;
  };
  const Case cases[] = {
      {SyncPhase::idle, false, false, false, false},    // not started: nothing to wait for
      {SyncPhase::syncing, false, false, false, true},  // first download running
      {SyncPhase::offline, false, false, false, true}, {SyncPhase::error, false, false, false, true},
      {SyncPhase::syncing, true, false, false, false},  // pulled in this run
      {SyncPhase::syncing, true, false, true, true},    // pulled, but this table was refused
      {SyncPhase::syncing, false, true, false, false},  // pulled in an earlier run
  };
  for (const Case& c : cases) {
    SyncSnapshot s;
    s.phase = c.phase;
    if (c.pulledThisRun) s.lastSyncedAt = DateTime::utc(2026, 1, 2, 3, 4, 5);
    if (c.pulledEarlier) s.lastSyncedSaved = DateTime::utc(2025, 1, 2, 3, 4, 5);
    if (c.refused) s.pullRefused.insert(QStringLiteral("patients"), QStringLiteral("42501"));
    status.publish(s);
    const SyncFeedState& fed = SyncStatusFeed::instance().snapshot();
    EXPECT_EQ(fed.phase == SyncFeedPhase::syncing, c.phase == SyncPhase::syncing);
    EXPECT_EQ(firstDownloadPending(fed, QStringLiteral("patients")), c.pending)
        << int(c.phase) << c.pulledThisRun << c.pulledEarlier << c.refused;
  }
  status.publish({});
}

}  // namespace
}  // namespace qiv
