/*
 * Runs the follow-up engine on a virtual clock and checks when its passes start. The pass given to
 * the engine does no real work: it notes the clock's time, then waits at a gate or throws if a
 * test asked for that. Tests change the fixture's flags, move the clock with advance() and compare
 * the noted times or their number. Posted events are run while the clock moves and after the gate
 * opens, since the engine's coroutines go on from there.
 */
#include "data/follow_ups/follow_up_engine.h"
#include "core/utils/detached_task.h"
#include "core/utils/signal_or_gone.h"
#include "support/backend/run_task.h"
#include "support/sync/virtual_timers.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <stdexcept>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

Micros engineMs(qint64 ms) { return Micros(ms * 1000); }

// Several rounds, so that an event posted while one round runs still gets its turn before the test
// looks at the result.
void runPosted() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

class FollowUpEngineTest : public ::testing::Test {
 protected:
  // Built on first use. The lambdas read the fixture's members at each call, so a test may change
  // a flag after the engine exists and the engine sees the new value.
  FollowUpEngine& engine() {
    if (!engine_) {
      FollowUpEngine::Deps deps;
      deps.timers = &timers_;
      deps.clinicId = [this] { return clinicId_; };
      deps.mayWrite = [this] { return mayWrite_; };
      deps.awaitsFirstCycle = [this] { return awaitsSync_; };
      deps.stillPulling = [this] { return pulling_; };
      deps.pass = [this]() -> QCoro::Task<> {
        // Noted before the gate and the failure, so a held or failing pass counts as started.
        passStarts_.push_back(timers_.monotonic());
        if (holdPasses_) co_await signalOrGone(&gate_, &QObject::objectNameChanged);
        if (failNext_) {
          // Cleared before the throw, so just one pass fails and the next one succeeds.
          failNext_ = false;
          throw std::runtime_error("rules broke");
        }
      };
      engine_ = std::make_unique<FollowUpEngine>(std::move(deps));
    }
    return *engine_;
  }
  void advance(std::chrono::milliseconds by) { timers_.advance(by, runPosted); }
  void openGate() {
    // Qt emits objectNameChanged only when the name really changes, so each opening makes the name
    // one letter longer.
    gate_.setObjectName(gate_.objectName() + u'x');
    runPosted();
  }

  VirtualTimers timers_{DateTime::utc(2025, 6, 15, 8)};
  QString clinicId_ = QStringLiteral("c1");
  bool mayWrite_ = true;
  bool awaitsSync_ = false;
  bool pulling_ = false;
  bool holdPasses_ = false;
  bool failNext_ = false;
  QObject gate_;
  std::vector<Micros> passStarts_;
  // Declared last and so destroyed first, while the timers, the gate and the flags its lambdas use
  // are still there.
  std::unique_ptr<FollowUpEngine> engine_;
};

TEST_F(FollowUpEngineTest, WithoutAClinicNothingIsArmedOrRead) {
  clinicId_.clear();
  runTask(engine().start());
  runTask(engine().evaluate());
  advance(20min);
  EXPECT_TRUE(passStarts_.empty());
  EXPECT_EQ(timers_.activeTimers(), 0);
}

TEST_F(FollowUpEngineTest, WithoutSyncTheStartEndsAfterTheFirstPassAndTicksEveryTenMinutes) {
  runTask(engine().start());
  EXPECT_EQ(passStarts_.size(), 1u);
  advance(599s);
  EXPECT_EQ(passStarts_.size(), 1u);
  advance(1s);
  ASSERT_EQ(passStarts_.size(), 2u);
  EXPECT_EQ(passStarts_[1], engineMs(600'000));
  engine().stop();
  advance(30min);
  EXPECT_EQ(passStarts_.size(), 2u);
  EXPECT_EQ(timers_.activeTimers(), 0);
}

TEST_F(FollowUpEngineTest, APullingSyncHoldsPassesFor630Seconds) {
  awaitsSync_ = true;
  pulling_ = true;
  runTask(engine().start());
  EXPECT_TRUE(engine().isWaitingForSync());
  // Without the hold this request would lead to a pass within seconds, long before 629 s.
  engine().scheduleEvaluate();
  advance(629s);
  EXPECT_TRUE(passStarts_.empty());  // triggers while waiting do no work
  advance(1s);
  ASSERT_EQ(passStarts_.size(), 1u);
  EXPECT_EQ(passStarts_[0], engineMs(630'000));
  EXPECT_FALSE(engine().isWaitingForSync());
}

TEST_F(FollowUpEngineTest, ThePullEndingOrTheFirstCycleOpensSooner) {
  awaitsSync_ = true;
  pulling_ = true;
  runTask(engine().start());
  advance(100s);
  // Clearing the flag tells the engine nothing; it finds out at its next check, so the pass starts
  // at 135 s and not at 100 s.
  pulling_ = false;
  advance(35s);  // the third check, at 135 s
  ASSERT_EQ(passStarts_.size(), 1u);
  EXPECT_EQ(passStarts_[0], engineMs(135'000));

  // Stopped while waiting: the pending check and the cycle's end change nothing.
  engine().stop();
  pulling_ = true;
  runTask(engine().start());
  engine().stop();
  engine().syncCycleEnded();
  advance(20min);
  EXPECT_EQ(passStarts_.size(), 1u);
  runTask(engine().start());
  // The pull flag is still set and the clock does not move: the cycle's end alone opens the engine
  // at once.
  engine().syncCycleEnded();
  runPosted();
  EXPECT_EQ(passStarts_.size(), 2u);
}

TEST_F(FollowUpEngineTest, ABurstOfChangesMakesOnePassThreeSecondsAfterTheLast) {
  runTask(engine().start());
  passStarts_.clear();
  const Micros begin = timers_.monotonic();
  for (int i = 0; i < 10; ++i) {
    engine().scheduleEvaluate();
    advance(200ms);
  }
  // The requests fall at 0, 200, ... 1800 ms and the loop leaves the clock at 2000 ms. Another
  // 2799 ms gives 4799 ms, one short of 1800 + 3000.
  advance(2999ms - 200ms);
  EXPECT_TRUE(passStarts_.empty());
  advance(1ms);
  ASSERT_EQ(passStarts_.size(), 1u);
  EXPECT_EQ(passStarts_[0] - begin, engineMs(1800 + 3000));
  advance(5s);
  EXPECT_EQ(passStarts_.size(), 1u);
}

TEST_F(FollowUpEngineTest, RequestsDuringAPassMakeExactlyOneMore) {
  runTask(engine().start());
  holdPasses_ = true;
  bool firstDone = false;
  // The closures are named locals because a coroutine lambda reads its captures through the
  // closure object, which must outlive the suspended frame.
  auto first = [&]() -> QCoro::Task<> {
    co_await engine().evaluate();
    firstDone = true;
  };
  startDetached(first(), QStringLiteral("test"), QStringLiteral("first"));
  runPosted();
  ASSERT_EQ(passStarts_.size(), 2u);
  int waitersDone = 0;
  auto waiter = [&]() -> QCoro::Task<> {
    co_await engine().evaluate();
    ++waitersDone;
  };
  for (int i = 0; i < 5; ++i) startDetached(waiter(), QStringLiteral("test"), QStringLiteral("waiter"));
  runPosted();
  EXPECT_EQ(passStarts_.size(), 2u);
  openGate();
  EXPECT_EQ(passStarts_.size(), 3u);  // the one rerun
  // The rerun is held at the gate too, and the first caller's evaluate() ends only once that rerun
  // has ended.
  EXPECT_FALSE(firstDone);
  holdPasses_ = false;
  openGate();
  EXPECT_TRUE(firstDone);
  EXPECT_EQ(waitersDone, 5);
  EXPECT_EQ(passStarts_.size(), 3u);
}

TEST_F(FollowUpEngineTest, ALabSeatRunsNoPassAndAFailedPassLeavesTheEngineRunning) {
  mayWrite_ = false;
  runTask(engine().start());
  // Eleven minutes take in the tick at ten minutes, so neither the start nor a tick runs a pass.
  advance(11min);
  EXPECT_TRUE(passStarts_.empty());
  mayWrite_ = true;
  failNext_ = true;
  runTask(engine().evaluate());  // logged, not thrown
  EXPECT_EQ(passStarts_.size(), 1u);
  runTask(engine().evaluate());
  EXPECT_EQ(passStarts_.size(), 2u);
}

}  // namespace
}  // namespace qiv::test
