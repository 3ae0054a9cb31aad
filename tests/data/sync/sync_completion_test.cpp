#include "data/sync/sync_engine.h"
#include "support/backend/run_task.h"

#include <gtest/gtest.h>
#include <memory>

namespace qiv {
namespace {

struct CompletionWaitSeen {
  bool ended = false;
};

QCoro::Task<> waitForCompletion(std::shared_ptr<SyncCompletion> completion, std::shared_ptr<CompletionWaitSeen> seen) {
  co_await SyncCompletion::wait(std::move(completion));
  seen->ended = true;
}

// A wait ends when its completion is finished, and also when every owner let
// it go unfinished (an engine destroyed before its first cycle): nobody could
// finish it any more, and the waiting flow would keep its frame for ever.
TEST(SyncCompletionTest, AWaitEndsWhenItsCompletionIsFinishedOrLetGo) {
  enum class End { finished, letGo, alreadyFinished };
  const struct {
    const char* name;
    End end;
  } cases[] = {
      {"finished", End::finished}, {"let go unfinished", End::letGo}, {"finished before", End::alreadyFinished}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto completion = std::make_shared<SyncCompletion>();
    if (c.end == End::alreadyFinished) completion->complete();
    auto seen = std::make_shared<CompletionWaitSeen>();
    waitForCompletion(completion, seen);
    EXPECT_EQ(seen->ended, c.end == End::alreadyFinished);
    if (c.end == End::finished) completion->complete();
    completion.reset();
    EXPECT_TRUE(test::waitUntil([&] { return seen->ended; }));
  }
}

}  // namespace
}  // namespace qiv
