#include "support/backend/run_task.h"
#include "support/test_gate.h"

#include <gtest/gtest.h>
#include <QCoro/QCoroSignal>
#include <QString>
#include <chrono>
#include <functional>
#include <stdexcept>

namespace qiv::test {
namespace {

using std::chrono::milliseconds;

// Opens the gate once the runner has said the task is late: the task then
// ends after its limit has passed, on the runner's word rather than a clock.
class GateOpenedWhenLate {
 public:
  explicit GateOpenedWhenLate(TestGate* gate) {
    gate_ = gate;
    previous_ = qInstallMessageHandler(&GateOpenedWhenLate::handle);
  }
  ~GateOpenedWhenLate() {
    qInstallMessageHandler(previous_);
    gate_ = nullptr;
  }
  GateOpenedWhenLate(const GateOpenedWhenLate&) = delete;
  GateOpenedWhenLate& operator=(const GateOpenedWhenLate&) = delete;

 private:
  static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (gate_ && message.startsWith(QString::fromLatin1(detail::lateTask))) gate_->openSoon();
    if (previous_) previous_(type, context, message);
  }
  static inline TestGate* gate_ = nullptr;
  static inline QtMessageHandler previous_ = nullptr;
};

QCoro::Task<int> answerOnceOpened(TestGate* gate, bool* ended) {
  co_await qCoro(gate, &TestGate::opened);
  *ended = true;
  co_return 7;
}

QCoro::Task<> endOnceOpened(TestGate* gate, bool* ended) {
  co_await qCoro(gate, &TestGate::opened);
  *ended = true;
}

// The runner's failure message, or none when it returned.
QString failureOfRun(const std::function<void()>& run) {
  try {
    run();
  } catch (const std::runtime_error& e) {
    return QString::fromUtf8(e.what());
  }
  return {};
}

TEST(RunTaskTest, ATaskPastItsLimitFailsTheTestOnlyOnceItHasEnded) {
  struct Case {
    const char* name;
    std::function<void(TestGate*, bool*)> run;
  };
  const Case cases[] = {
      {"with a value", [](TestGate* gate, bool* ended) { runTask(answerOnceOpened(gate, ended), milliseconds(1)); }},
      {"without one", [](TestGate* gate, bool* ended) { runTask(endOnceOpened(gate, ended), milliseconds(1)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestGate gate;
    bool ended = false;
    {
      GateOpenedWhenLate opener(&gate);
      EXPECT_EQ(failureOfRun([&] { c.run(&gate, &ended); }), QString::fromLatin1(detail::lateTask));
    }
    // Had the runner given up on it, the task would still be waiting here and
    // resume later into this frame's gate and flag.
    EXPECT_TRUE(ended);
  }
}

QCoro::Task<> neverEnding(TestGate* gate) { co_await qCoro(gate, &TestGate::opened); }

TEST(RunTaskDeathTest, ATaskThatNeverEndsStopsTheProgramInsteadOfOutlivingTheTest) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TestGate gate;
  EXPECT_DEATH(runTask(neverEnding(&gate), milliseconds(1)), "did not finish in time and is still running");
}

}  // namespace
}  // namespace qiv::test
