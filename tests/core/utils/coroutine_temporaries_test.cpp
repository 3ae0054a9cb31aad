// Awaits are written directly, with lambdas and other temporaries inside the
// co_await expression. Some compilers destroy such temporaries twice when the
// coroutine resumes; this holds the compiler the project builds with to the
// direct form (and, in the sanitizer build, to the memory it frees).
#include "support/backend/run_task.h"

#include <gtest/gtest.h>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QTimer>
#include <functional>
#include <memory>

namespace qiv {
namespace {

// Counts live copies and catches a destructor that runs on a dead object.
struct Tracked {
  static inline int alive = 0;
  static inline int deadDestroyed = 0;
  bool live = true;

  Tracked() { ++alive; }
  Tracked(const Tracked&) { ++alive; }
  Tracked(Tracked&& other) noexcept {
    ++alive;
    other.live = other.live;
  }
  ~Tracked() {
    if (!live) ++deadDestroyed;
    live = false;
    --alive;
  }
};

// Suspends on the event loop, then runs the work: the shape of posting work
// to the database thread and resuming when it is done.
template <typename F>
QCoro::Task<int> later(F work) {
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(1);
  co_await timer;
  co_return work();
}

QCoro::Task<int> awaitDirectly() {
  auto shared = std::make_shared<QString>(QStringLiteral("row"));
  int sum = 0;
  for (int i = 0; i < 3; ++i) {
    sum += co_await later(
        [tracked = Tracked{}, shared, text = QString::number(i)] { return int(text.size() + shared->size()); });
  }
  // The same with a chained temporary of a non-trivial type.
  sum += co_await later(std::function<int()>([tracked = Tracked{}, shared] { return int(shared->size()); }));
  co_return sum;
}

TEST(CoroutineTemporaries, ATemporaryInACoAwaitIsDestroyedOnce) {
  Tracked::alive = 0;
  Tracked::deadDestroyed = 0;
  EXPECT_EQ(test::runTask(awaitDirectly()), 3 * (1 + 3) + 3);
  EXPECT_EQ(Tracked::deadDestroyed, 0);
  EXPECT_EQ(Tracked::alive, 0);
}

}  // namespace
}  // namespace qiv
