#include "core/utils/serial_tasks.h"
#include "support/backend/run_task.h"
#include "support/test_gate.h"

#include <gtest/gtest.h>
#include <QCoro/QCoroSignal>
#include <memory>

namespace qiv {
namespace {

// What became of one step asked of the queue.
struct StepSeen {
  bool ran = false;
  bool ended = false;
  bool failed = false;
};

QCoro::Task<> askStep(SerialTasks* queue, test::TestGate* gate, std::shared_ptr<StepSeen> seen) {
  try {
    co_await queue->run<void>([gate, seen]() -> QCoro::Task<> {
      seen->ran = true;
      co_await qCoro(gate, &test::TestGate::opened);
    });
  } catch (const AppException&) {
    seen->failed = true;
  }
  seen->ended = true;
}

// Steps run one after another, in the order they were asked for; a step
// still waiting for its turn when the queue goes ends with a failure and
// never runs (its owner went with the queue), instead of waiting for ever.
TEST(SerialTasksTest, AStepWaitingWhenItsQueueGoesFailsWithoutRunning) {
  auto queue = std::make_unique<SerialTasks>();
  test::TestGate first;
  test::TestGate second;
  auto running = std::make_shared<StepSeen>();
  auto waiting = std::make_shared<StepSeen>();
  askStep(queue.get(), &first, running);
  askStep(queue.get(), &second, waiting);
  EXPECT_TRUE(running->ran);
  EXPECT_FALSE(waiting->ran);

  queue.reset();
  ASSERT_TRUE(test::waitUntil([&] { return waiting->ended; }));
  EXPECT_TRUE(waiting->failed);
  EXPECT_FALSE(waiting->ran);

  // The step that had its turn ends as it would have.
  first.open();
  ASSERT_TRUE(test::waitUntil([&] { return running->ended; }));
  EXPECT_FALSE(running->failed);
}

TEST(SerialTasksTest, TheNextStepStartsWhenTheOneBeforeEnds) {
  SerialTasks queue;
  test::TestGate first;
  test::TestGate second;
  auto a = std::make_shared<StepSeen>();
  auto b = std::make_shared<StepSeen>();
  askStep(&queue, &first, a);
  askStep(&queue, &second, b);
  EXPECT_FALSE(b->ran);
  first.open();
  ASSERT_TRUE(test::waitUntil([&] { return b->ran; }));
  EXPECT_TRUE(a->ended);
  EXPECT_FALSE(b->ended);
  second.open();
  ASSERT_TRUE(test::waitUntil([&] { return b->ended; }));
  EXPECT_FALSE(a->failed || b->failed);
}

// Many steps asked for at once: each runs once, in the order asked, and
// every one waits for the one before it, also across steps that end at once.
TEST(SerialTasksTest, FiveHundredStepsAskedAtOnceRunInTheirOrder) {
  SerialTasks queue;
  test::TestGate gate;
  QList<int> started;
  int ended = 0;
  for (int i = 0; i < 500; ++i) {
    [](SerialTasks* q, test::TestGate* g, QList<int>* log, int* done, int index) -> QCoro::Task<> {
      co_await q->run<void>([g, log, index]() -> QCoro::Task<> {
        log->append(index);
        // Every third step waits for the gate; the others end at once.
        if (index % 3 == 0) co_await qCoro(g, &test::TestGate::opened);
      });
      ++*done;
    }(&queue, &gate, &started, &ended, i);
  }
  EXPECT_EQ(started, QList<int>{0});
  while (ended < 500) {
    const qsizetype before = started.size();
    gate.open();
    ASSERT_TRUE(test::waitUntil([&] { return started.size() > before || ended == 500; }));
  }
  QList<int> inOrder;
  for (int i = 0; i < 500; ++i) inOrder.append(i);
  EXPECT_EQ(started, inOrder);
}

}  // namespace
}  // namespace qiv
