#include "core/utils/completer.h"
#include "support/backend/run_task.h"
#include "support/test_time.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <QString>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace qiv {
namespace {

// What one awaiter of a completer saw.
struct AwaiterSeen {
  bool ended = false;
  std::optional<int> value;
};

// The awaiter that made the completer hands it on and gives up its own copy.
QCoro::Task<> awaitHandedOn(Completer<int> done, std::shared_ptr<AwaiterSeen> seen) {
  seen->value = co_await std::move(done).future();
  seen->ended = true;
}

// An awaiter holding no copy at all (a fake waiting on the test's gate).
QCoro::Task<> awaitWithoutCopy(const Completer<int>& done, std::shared_ptr<AwaiterSeen> seen) {
  seen->value = co_await done.future();
  seen->ended = true;
}

// A completer ends its awaiters with its value, and with none once every copy
// went unfinished (the flow that would have completed it destroyed, on this
// thread or a worker), instead of keeping them waiting for ever; a value set
// before the last copy went is still what they get.
TEST(CompleterTest, AwaitersEndWithTheValueOrWithNoneOnceEveryCopyWentUnfinished) {
  enum class End { completed, completedBefore, completedThenDropped, dropped, droppedOnAWorker };
  const struct {
    const char* name;
    End end;
    std::optional<int> expected;
  } cases[] = {
      {"completed", End::completed, 7},
      {"completed before the wait", End::completedBefore, 7},
      {"completed, then every copy gone", End::completedThenDropped, 7},
      {"every copy gone unfinished", End::dropped, std::nullopt},
      {"the last copy gone on a worker thread", End::droppedOnAWorker, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto completing = std::make_unique<Completer<int>>();
    if (c.end == End::completedBefore) completing->complete(7);
    auto handedOn = std::make_shared<AwaiterSeen>();
    auto bystander = std::make_shared<AwaiterSeen>();
    awaitHandedOn(*completing, handedOn);
    awaitWithoutCopy(*completing, bystander);
    if (c.end != End::completedBefore) {
      test::settleEvents();
      EXPECT_FALSE(handedOn->ended) << "a copy is still held by the completing side";
      EXPECT_FALSE(bystander->ended);
    }
    if (c.end == End::completed) completing->complete(7);
    if (c.end == End::completedThenDropped) {
      completing->complete(7);
      completing.reset();
    }
    if (c.end == End::dropped) completing.reset();
    if (c.end == End::droppedOnAWorker) std::thread([last = std::move(completing)]() mutable { last.reset(); }).join();
    ASSERT_TRUE(test::waitUntil([&] { return handedOn->ended && bystander->ended; }));
    EXPECT_EQ(handedOn->value, c.expected);
    EXPECT_EQ(bystander->value, c.expected);
  }
}

// Only copies count: while one is held elsewhere, an awaiter that gave up its
// own keeps waiting, and later completions are ignored.
TEST(CompleterTest, AnAwaiterWaitsWhileAnyCopyIsHeldAndTheFirstCompletionWins) {
  Completer<int> done;
  const Completer<int> heldElsewhere = done;
  auto seen = std::make_shared<AwaiterSeen>();
  awaitHandedOn(std::move(done), seen);
  test::settleEvents();
  EXPECT_FALSE(seen->ended);
  heldElsewhere.complete(1);
  heldElsewhere.complete(2);
  ASSERT_TRUE(test::waitUntil([&] { return seen->ended; }));
  EXPECT_EQ(seen->value, 1);
  EXPECT_TRUE(heldElsewhere.isCompleted());
  EXPECT_EQ(test::runTask(heldElsewhere.future()), 1);
}

// Every awaiter of one completer gets the whole value, however many read it
// and in whatever order: a value with a real move (text) is not handed over
// to the first.
TEST(CompleterTest, EveryAwaiterAndALaterReadGetTheWholeValue) {
  const QString text = QStringLiteral("row saved");
  Completer<QString> done;
  std::optional<QString> first;
  std::optional<QString> second;
  bool firstEnded = false;
  bool secondEnded = false;
  auto await = [](Completer<QString> c, std::optional<QString>& out, bool& ended) -> QCoro::Task<> {
    out = co_await c.future();
    ended = true;
  };
  await(done, first, firstEnded);
  await(done, second, secondEnded);
  done.complete(text);
  ASSERT_TRUE(test::waitUntil([&] { return firstEnded && secondEnded; }));
  EXPECT_EQ(first, text);
  EXPECT_EQ(second, text);
  EXPECT_EQ(test::runTask(done.future()), text);
  EXPECT_EQ(test::runTask(done.future()), text);
}

// A flow waiting on an answer that a worker queued to the application object,
// as the DICOM receiver answers its stop, when the window closed before the
// answer was read: the application deletes the queued answer, and with it the
// completer's last copy, while it holds its queue's lock. Telling the waiting
// flow from there posted under that lock, and the closed app never exited.
TEST(CompleterTest, ALastCopyGoingWithTheApplicationsTeardownLetsTheProcessExit) {
  // A process of its own, started anew, whose application this test may end.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // A hang is this test's failure, not the test run's.
        std::thread([] {
          std::this_thread::sleep_for(test::safetyNet(std::chrono::seconds(30)));
          std::fputs("the application's teardown hung\n", stderr);
          std::fflush(stderr);
          _exit(3);
        }).detach();
        auto waiting = std::make_shared<AwaiterSeen>();
        {
          Completer<int> done;
          awaitHandedOn(done, waiting);
          std::thread([done] {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [done] { done.complete(1); }, Qt::QueuedConnection);
          }).join();
        }
        // The window closed: the loop never turns again and the application
        // goes (the test program's own, so this process ends right after).
        QCoreApplication::instance()->~QCoreApplication();
        _exit(0);
      },
      testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
}  // namespace qiv
