#include "core/utils/detached_task.h"
#include "core/utils/app_logger.h"
#include "support/backend/run_task.h"
#include "support/test_gate.h"

#include <gtest/gtest.h>
#include <QCoro/QCoroSignal>
#include <QObject>
#include <QPointer>
#include <stdexcept>

namespace qiv {
namespace {

// A wait the test ends by hand, so a task is really suspended while it waits.
using Gate = test::TestGate;

class DetachedTaskTest : public testing::Test {
 protected:
  void SetUp() override { AppLogger::resetForTesting(); }
  void TearDown() override { AppLogger::resetForTesting(); }

  static qsizetype entriesWith(const QString& text) {
    qsizetype n = 0;
    for (const QString& entry : AppLogger::recentLines()) n += entry.contains(text) ? 1 : 0;
    return n;
  }
  Gate gate_;
};

QCoro::Task<> failAfter(Gate* gate, bool wait) {
  if (wait) co_await qCoro(gate, &Gate::opened);
  throw std::runtime_error("disk full");
}

QCoro::Task<int> answerAfter(Gate* gate, bool* done) {
  co_await qCoro(gate, &Gate::opened);
  *done = true;
  co_return 42;
}

TEST_F(DetachedTaskTest, AFailureIsLoggedOnceWhetherItComesAtOnceOrAfterAWait) {
  for (const bool wait : {false, true}) {
    SCOPED_TRACE(wait ? "after a wait" : "at once");
    AppLogger::resetForTesting();
    startDetached(failAfter(&gate_, wait), QStringLiteral("Billing"), QStringLiteral("receipt print"));
    if (wait) {
      EXPECT_EQ(AppLogger::recentLines().size(), 0);  // still running, nothing to say yet
      gate_.open();
      ASSERT_TRUE(test::waitUntil([] { return !AppLogger::recentLines().isEmpty(); }));
    }
    EXPECT_EQ(entriesWith(QStringLiteral("receipt print failed")), 1);
    EXPECT_EQ(entriesWith(QStringLiteral("[QIV/Billing]")), 1);
    EXPECT_EQ(entriesWith(QStringLiteral("disk full")), 1);
  }
}

TEST_F(DetachedTaskTest, AFailureThatIsNoStandardExceptionIsLoggedToo) {
  startDetached(
      []() -> QCoro::Task<> {
        throw 7;
        co_return;
      }(),
      QStringLiteral("Sync"), QStringLiteral("push"));
  EXPECT_EQ(entriesWith(QStringLiteral("push failed (unknown error)")), 1);
}

TEST_F(DetachedTaskTest, ASuccessLogsNothingAndAResultIsDropped) {
  bool done = false;
  startDetached(answerAfter(&gate_, &done), QStringLiteral("Sync"), QStringLiteral("count"));
  EXPECT_FALSE(done);
  gate_.open();
  ASSERT_TRUE(test::waitUntil([&] { return done; }));
  EXPECT_TRUE(AppLogger::recentLines().isEmpty());
}

// An owner of the kind every page and state holder is: its slot starts a
// member coroutine that guards the owner across its wait.
class Owner : public QObject {
 public:
  Owner(Gate* gate, int* touched) : gate_(gate), touched_(touched) {}
  void onRefresh(int* resumed) { startDetached(refresh(resumed), QStringLiteral("Owner"), QStringLiteral("refresh")); }

 private:
  // `resumed` is the test's, outside the owner: a parameter lives in the task.
  QCoro::Task<> refresh(int* resumed) {
    QPointer<Owner> self(this);
    co_await qCoro(gate_, &Gate::opened);
    ++*resumed;
    if (!self) co_return;
    ++*touched_;
  }
  Gate* gate_;
  int* touched_;
};

TEST_F(DetachedTaskTest, AnOwnerDestroyedWhileTheTaskWaitsIsNotTouched) {
  int touched = 0;
  auto* kept = new Owner(&gate_, &touched);
  auto* closed = new Owner(&gate_, &touched);
  int resumed = 0;
  kept->onRefresh(&resumed);
  closed->onRefresh(&resumed);
  delete closed;
  gate_.open();
  ASSERT_TRUE(test::waitUntil([&] { return resumed == 2; }));
  EXPECT_EQ(touched, 1);  // only the owner that is still there
  EXPECT_TRUE(AppLogger::recentLines().isEmpty());
  delete kept;
}

}  // namespace
}  // namespace qiv
