#include "core/utils/slices_on_cores.h"

#include <gtest/gtest.h>
#include <QFuture>
#include <QList>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <stdexcept>
#include <vector>

namespace qiv {
namespace {

// Every item is worked on exactly once, whatever the slicing.
TEST(SlicesOnCoresTest, EveryItemOnce) {
  struct Case {
    qsizetype count;
    qsizetype slice;
  };
  for (const Case c : {Case{0, 4}, Case{1, 4}, Case{4, 4}, Case{5, 4}, Case{1000, 1}, Case{10007, 64}, Case{3, 0}}) {
    SCOPED_TRACE(testing::Message() << c.count << " in slices of " << c.slice);
    std::vector<std::atomic<int>> seen(size_t(c.count));
    std::atomic<qsizetype> largest{0};
    forEachSliceOnCores(c.count, c.slice, [&](qsizetype from, qsizetype to) {
      ASSERT_LT(from, to);
      qsizetype was = largest.load();
      while (to - from > was && !largest.compare_exchange_weak(was, to - from)) {
      }
      for (qsizetype i = from; i < to; ++i) ++seen[size_t(i)];
    });
    for (qsizetype i = 0; i < c.count; ++i) ASSERT_EQ(seen[size_t(i)].load(), 1) << "item " << i;
    EXPECT_LE(largest.load(), std::max<qsizetype>(c.slice, 1));
  }
}

TEST(SlicesOnCoresTest, AFailingSliceIsRaisedOnceTheOthersStopped) {
  std::atomic<int> running{0};
  EXPECT_THROW(forEachSliceOnCores(4096, 16,
                                   [&](qsizetype from, qsizetype) {
                                     ++running;
                                     if (from == 1024) throw std::runtime_error("a cell broke");
                                     --running;
                                   }),
               std::runtime_error);
  EXPECT_EQ(running.load(), 1);  // only the failed slice never finished; none runs on
}

// Callers that are themselves the pool's workers, as many as it has threads:
// each does its slices itself rather than waiting for a free thread.
TEST(SlicesOnCoresTest, WorkersOfAFullPoolFinish) {
  QThreadPool* pool = QThreadPool::globalInstance();
  const int callers = std::max(pool->maxThreadCount(), 2);
  std::atomic<qsizetype> done{0};
  QList<QFuture<void>> all;
  for (int c = 0; c < callers; ++c)
    all.append(QtConcurrent::run(
        pool, [&] { forEachSliceOnCores(2000, 10, [&](qsizetype from, qsizetype to) { done += to - from; }); }));
  for (QFuture<void>& f : all) f.waitForFinished();
  EXPECT_EQ(done.load(), qsizetype(callers) * 2000);
}

}  // namespace
}  // namespace qiv
