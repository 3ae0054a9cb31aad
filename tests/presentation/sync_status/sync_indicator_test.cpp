// The timing of the always-visible sync views, in virtual time.

#include "presentation/features/sync_status/sync_indicator.h"
#include "sync_status_fixture.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;
using H = SyncHeadline;

// Each test publishes snapshots through status_ and moves virtual time with advance(), then reads
// view(). The up-to-date snapshot is published before the indicator is built, so its first
// headline is settled and every later wait is measured from a known state.
class SyncIndicatorTest : public ::testing::Test {
 protected:
  SyncIndicatorTest() : timers_(std::make_shared<VirtualTimers>(DateTime::utc(2026, 3, 1, 9).toLocal())) {
    synced_.lastSyncedAt = timers_->now();
    status_.publish(synced_);
    indicator_ = std::make_unique<SyncIndicator>(&status_, timers_);
  }
  void publish(const SyncSnapshot& s) { status_.publish(s); }
  void advance(Micros by) { timers_->advance(by); }
  const SyncIndicatorView& view() const { return indicator_->view(); }
  // cycleStartedAt is taken at the moment of the call, so build the snapshot right before
  // publishing it. Time advanced in between would already count toward the stall.
  SyncSnapshot syncing(bool watched = false) const {
    SyncSnapshot s = synced_;
    s.phase = SyncPhase::syncing;
    s.watched = watched;
    s.cycleStartedAt = timers_->now();
    return s;
  }

  // Declaration order matters: indicator_ comes last and is therefore destroyed first, while the
  // status_ it was given by pointer still exists.
  SyncStatus status_;
  std::shared_ptr<VirtualTimers> timers_;
  SyncSnapshot synced_;
  std::unique_ptr<SyncIndicator> indicator_;
};

TEST_F(SyncIndicatorTest, ThreeSecondsOfflineNeverReachTheQuietViews) {
  EXPECT_EQ(view().headline, H::upToDate);
  SyncSnapshot offline = synced_;
  offline.phase = SyncPhase::offline;
  publish(offline);
  EXPECT_EQ(view().headline, H::upToDate);
  advance(3s);
  EXPECT_EQ(view().headline, H::upToDate);
  publish(synced_);
  advance(10s);
  EXPECT_EQ(view().headline, H::upToDate) << "the waiting offline headline was dropped";
  // Offline for longer does show, five seconds on.
  publish(offline);
  // The wait starts anew from this publish, as the earlier one was dropped: 4999 ms is one short,
  // and the next millisecond shows the headline.
  advance(4999ms);
  EXPECT_EQ(view().headline, H::upToDate);
  advance(1ms);
  EXPECT_EQ(view().headline, H::offline);
}

TEST_F(SyncIndicatorTest, AnUrgentBannerShowsAtOnceAndSoDoesWhatFollowsIt) {
  SyncSnapshot held = synced_;
  held.held = 1;
  publish(held);
  EXPECT_EQ(view().headline, H::held);
  EXPECT_TRUE(view().bannerShowing());
  EXPECT_EQ(view().headlineSnapshot.held, 1);
  publish(synced_);
  EXPECT_EQ(view().headline, H::upToDate);
  EXPECT_FALSE(view().banner);
  // The clock skew banner is not urgent: the quiet views stay beside it.
  SyncSnapshot skew = synced_;
  // Here banner is set but bannerShowing() is false, so a caller must not take one for the other.
  skew.clockSkew = 10min;
  publish(skew);
  EXPECT_EQ(view().banner, SyncBannerKind::clockSkew);
  EXPECT_FALSE(view().bannerShowing());
}

TEST_F(SyncIndicatorTest, AStalledCycleShowsAtItsThresholdWithoutANewSnapshot) {
  // The snapshot is kept in a variable so that its start time stays fixed. 1 s plus 179 s less 1
  // ms puts the clock at 179.999 s into the cycle.
  const SyncSnapshot run = syncing();
  publish(run);
  advance(1s);
  EXPECT_EQ(view().headline, H::syncing);
  advance(179s - 1ms);
  EXPECT_NE(view().snapshot.phase, SyncPhase::idle);
  EXPECT_EQ(view().headline, H::syncing);
  advance(1ms);
  // The live verdict is stalled at 180 s; the quiet views follow one settle second later.
  advance(1s);
  EXPECT_EQ(view().headline, H::stalled);
  // One more table done restarts the three minutes.
  SyncSnapshot moved = run;
  // The cycle start is unchanged, so the higher table count is the sole sign of progress. 1 s +
  // 170 s is 171 s after it, still short; 11 s more makes 182 s, past both the 180 s and the
  // settle second.
  moved.tablesDone = 1;
  publish(moved);
  advance(1s);
  EXPECT_EQ(view().headline, H::syncing);
  advance(170s);
  EXPECT_EQ(view().headline, H::syncing);
  advance(11s);
  EXPECT_EQ(view().headline, H::stalled);
}

TEST_F(SyncIndicatorTest, AChangeWaitingLongWhileOfflineBannersOnTime) {
  SyncSnapshot offline = synced_;
  offline.phase = SyncPhase::offline;
  offline.pending = 1;
  // The change is already 20 minutes old, so the thirty-minute limit falls 10 minutes from now,
  // with no further snapshot published.
  offline.oldestPending = timers_->now().subtract(20min);
  publish(offline);
  EXPECT_FALSE(view().banner);
  advance(10min - 1s);
  EXPECT_FALSE(view().banner);
  advance(1s);
  EXPECT_EQ(view().banner, SyncBannerKind::offline);
  EXPECT_EQ(view().headline, H::offline) << "the banner brings the quiet views along at once";
}

TEST_F(SyncIndicatorTest, AWatchedSyncShowsItsLineAfter400msAndCountsOneCleanFinishOnce) {
  publish(syncing(true));
  EXPECT_FALSE(view().syncing);
  advance(399ms);
  EXPECT_FALSE(view().syncing);
  advance(1ms);
  EXPECT_TRUE(view().syncing);
  advance(1600ms);
  publish(synced_);
  EXPECT_FALSE(view().syncing);
  EXPECT_EQ(view().completions, 1);
  // An equal snapshot published again is not a second finish.
  publish(synced_);
  advance(5s);
  EXPECT_EQ(view().completions, 1) << "a completion is counted once";

  // A watched sync shorter than 400 ms is neither shown nor counted; one that ends in an error is shown, not counted.
  publish(syncing(true));
  // 100 ms is below the 400 ms threshold, so this finish leaves completions at 1.
  advance(100ms);
  publish(synced_);
  SyncSnapshot failed = synced_;
  failed.phase = SyncPhase::error;
  failed.errorKind = SyncErrorKind::server;
  publish(syncing(true));
  advance(500ms);
  EXPECT_TRUE(view().syncing);
  publish(failed);
  EXPECT_EQ(view().completions, 1);
}

TEST_F(SyncIndicatorTest, ANewStatusIsFollowedAndAClosedIndicatorLeavesNoTimer) {
  SyncStatus other;
  SyncSnapshot held;
  held.held = 4;
  other.publish(held);
  indicator_->setStatus(&other);
  EXPECT_EQ(view().headline, H::held);
  status_.publish(synced_);
  EXPECT_EQ(view().headline, H::held) << "the old status is no longer followed";
  SyncSnapshot offline = held;
  offline.held = 0;
  offline.phase = SyncPhase::offline;
  other.publish(offline);
  // The indicator goes before the local status it follows leaves scope. The minute advanced
  // afterwards would run any callback still pointing at it.
  indicator_.reset();
  EXPECT_EQ(timers_->activeTimers(), 0);
  advance(1min);
}

}  // namespace
}  // namespace qiv::test
