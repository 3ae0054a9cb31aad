// Retries of busy model calls on a clock of the test's own, a cancellable
// race that settles once, and action scopes.

#include "domain/ai/ai_retry.h"
#include "domain/ai/ai_action_scope.h"
#include "domain/ai/ai_cancellation.h"

#include "core/utils/clock.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

// The pauses asked for, each over at once.
struct RecordedPauses {
  std::vector<std::chrono::milliseconds> asked;
  AiPause pause() {
    return [this](std::chrono::milliseconds wait) -> QCoro::Task<> {
      asked.push_back(wait);
      co_return;
    };
  }
};

// A call that fails with the scripted errors, then answers its attempt number.
std::function<QCoro::Task<int>()> failing(std::vector<std::exception_ptr> failures, int* attempts) {
  return [failures = std::move(failures), attempts]() -> QCoro::Task<int> {
    const int n = ++*attempts;
    if (size_t(n) <= failures.size()) std::rethrow_exception(failures[size_t(n - 1)]);
    co_return n;
  };
}

std::exception_ptr ofKind(AiErrorKind kind) { return std::make_exception_ptr(AiAnalysisException::ofKind(kind)); }

TEST(AiRetryTest, RetriesBusyCallsTwiceWithDoublingPauses) {
  const struct {
    const char* name;
    std::vector<std::exception_ptr> failures;
    int attempts;
    std::vector<std::chrono::milliseconds> pauses;
    bool succeeds;
  } cases[] = {
      {"busy twice, then an answer",
       {ofKind(AiErrorKind::overloaded), ofKind(AiErrorKind::rateLimited)},
       3,
       {1s, 2s},
       true},
      {"busy three times",
       {ofKind(AiErrorKind::overloaded), ofKind(AiErrorKind::overloaded), ofKind(AiErrorKind::overloaded)},
       3,
       {1s, 2s},
       false},
      {"a time-out is not retried", {ofKind(AiErrorKind::timedOut)}, 1, {}, false},
      {"offline is not retried", {ofKind(AiErrorKind::offline)}, 1, {}, false},
      // Its own kind counts, not the words of its message.
      {"unknown that speaks of rate limits",
       {std::make_exception_ptr(AiAnalysisException(AiErrorKind::unknown, QStringLiteral("rate limit")))},
       1,
       {},
       false},
      {"a plain error classified as busy",
       {std::make_exception_ptr(std::runtime_error("model overloaded"))},
       2,
       {1s},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordedPauses pauses;
    int attempts = 0;
    std::optional<int> result;
    std::exception_ptr error;
    try {
      result = runTask(withAiRetry<int>(failing(c.failures, &attempts), pauses.pause()));
    } catch (...) {
      error = std::current_exception();
    }
    EXPECT_EQ(attempts, c.attempts);
    EXPECT_EQ(pauses.asked, c.pauses);
    EXPECT_EQ(result.has_value(), c.succeeds);
    if (!c.succeeds) {
      // The last attempt's own error.
      ASSERT_TRUE(error);
      EXPECT_EQ(aiErrorKindOf(error), aiErrorKindOf(c.failures[size_t(c.attempts - 1)]));
    }
  }
}

TEST(AiRetryTest, WaitsOutEachPauseBeforeTheNextAttempt) {
  // A pause that ends only when the test says so: no attempt runs meanwhile.
  std::optional<Completer<bool>> release;
  AiPause held = [&release](std::chrono::milliseconds) -> QCoro::Task<> {
    release.emplace();
    co_await release->future();
  };
  int attempts = 0;
  bool done = false;
  auto task = [](std::function<QCoro::Task<int>()> call, AiPause p, bool* finished) -> QCoro::Task<> {
    co_await withAiRetry<int>(std::move(call), std::move(p));
    *finished = true;
  }(failing({ofKind(AiErrorKind::overloaded)}, &attempts), held, &done);
  ASSERT_TRUE(waitUntil([&] { return release.has_value(); }));
  QCoreApplication::processEvents();
  EXPECT_EQ(attempts, 1);
  EXPECT_FALSE(done);
  release->complete(true);
  runTask(std::move(task));
  EXPECT_EQ(attempts, 2);
  EXPECT_TRUE(done);
}

TEST(AiCancelTest, RaceSettlesOnceWithTheFirstOutcome) {
  // The work's value.
  CancelToken token;
  EXPECT_EQ(runTask(raceAiCancel<int>(token, []() -> QCoro::Task<int> { co_return 7; })), 7);
  // The work's error, as thrown.
  EXPECT_EQ(aiErrorKindOf(failureOf(raceAiCancel<int>(token,
                                                      []() -> QCoro::Task<int> {
                                                        throw AiAnalysisException::ofKind(AiErrorKind::offline);
                                                        co_return 0;
                                                      }))),
            AiErrorKind::offline);

  // A cancel while the work runs ends the race at once; the work runs on, its value dropped.
  Completer<int> workValue;
  bool workEnded = false;
  auto race = raceAiCancel<int>(token, [&workValue, &workEnded]() -> QCoro::Task<int> {
    const int v = (co_await workValue.future()).value_or(-1);
    workEnded = true;
    co_return v;
  });
  QCoreApplication::processEvents();
  token.cancel();
  token.cancel();  // a second cancel does nothing
  const std::exception_ptr cancelled = failureOf(std::move(race));
  ASSERT_TRUE(cancelled);
  EXPECT_THROW(std::rethrow_exception(cancelled), AiCancelledException);
  EXPECT_FALSE(workEnded);
  workValue.complete(9);
  EXPECT_TRUE(waitUntil([&] { return workEnded; }));
  EXPECT_TRUE(token.isCancelled());
  EXPECT_THROW(token.throwIfCancelled<AiCancelledException>(), AiCancelledException);
}

TEST(AiCancelTest, CancelledBeforehandNeverStartsTheWork) {
  CancelToken token;
  token.cancel();
  bool started = false;
  const auto error = failureOf(raceAiCancel<void>(token, [&started]() -> QCoro::Task<> {
    started = true;
    co_return;
  }));
  ASSERT_TRUE(error);
  EXPECT_THROW(std::rethrow_exception(error), AiCancelledException);
  EXPECT_FALSE(started);
}

TEST(AiCancelTest, AValueAfterTheCancelIsDroppedAndOneBeforeItStands) {
  // The work is still waiting when the cancel comes; its value arrives in the
  // same turn, before the race's waiter resumes, and must not win.
  CancelToken token;
  Completer<int> workValue;
  auto race = raceAiCancel<int>(
      token, [&workValue]() -> QCoro::Task<int> { co_return (co_await workValue.future()).value_or(-1); });
  QCoreApplication::processEvents();
  token.cancel();
  workValue.complete(5);
  const std::exception_ptr outcome = failureOf(std::move(race));
  ASSERT_TRUE(outcome) << "the value that came after the cancel was taken";
  EXPECT_THROW(std::rethrow_exception(outcome), AiCancelledException);

  // Work that answered before the cancel keeps its value.
  CancelToken later;
  auto answered = raceAiCancel<int>(later, []() -> QCoro::Task<int> { co_return 3; });
  later.cancel();
  EXPECT_EQ(runTask(std::move(answered)), 3);
}

TEST(AiActionScopeTest, ActionsCarryOneIdAndTheirPass) {
  ClockOverride clock(DateTime::fromMicrosecondsSinceEpoch(1'700'000'000'123'456, true));
  EXPECT_FALSE(AiActionScope::currentAction(std::nullopt));
  const auto seen = runTask(AiActionScope::run<QList<AiActionContext>>(
      std::nullopt, QStringLiteral("pathology"), [](AiActionContext action) -> QCoro::Task<QList<AiActionContext>> {
        // A nested action keeps the outer id, job and effort.
        const AiActionContext nested = co_await AiActionScope::run<AiActionContext>(
            action, QStringLiteral("radiograph"),
            [](AiActionContext inner) -> QCoro::Task<AiActionContext> { co_return inner; });
        const AiActionContext second = co_await AiActionScope::pass<AiActionContext>(
            action, 1, [](AiActionContext p) -> QCoro::Task<AiActionContext> { co_return p; });
        co_return QList<AiActionContext>{action, nested, second};
      }));
  ASSERT_EQ(seen.size(), 3);
  EXPECT_TRUE(seen[0].actionId.startsWith(QStringLiteral("act_") + QString::number(1'700'000'000'123'456, 36) + u'_'));
  EXPECT_EQ(seen[0].job, QStringLiteral("pathology"));
  EXPECT_EQ(seen[0].effort, QStringLiteral("standard"));
  EXPECT_EQ(seen[0].pass, std::nullopt);
  EXPECT_EQ(seen[1], seen[0]);
  EXPECT_EQ(seen[2].actionId, seen[0].actionId);
  EXPECT_EQ(seen[2].pass, 1);
  EXPECT_EQ(AiActionScope::currentAction(seen[2]), seen[0].actionId);
  // Two actions in the same microsecond differ by their random part.
  EXPECT_NE(AiActionScope::newActionId(), AiActionScope::newActionId());
}

}  // namespace
}  // namespace qiv::test
