/*
 * Takes the one LocalDataGeneration through changes of the local data and checks which stamps are
 * stale afterwards. bump opens a change and hands out a ticket, and the same ticket later closes
 * it through settle or undo. A waiter in staleOnceSettled gets its answer when the change is
 * closed, so two tests close it from a timer while the wait is running.
 */
#include "data/local/local_data_generation.h"
#include "test_tables.h"

#include <gtest/gtest.h>
#include <QTimer>

namespace qiv::test {
namespace {

class LocalDataGenerationTest : public ::testing::Test {
 protected:
  // The instance outlives a test, so it is reset on both sides: the failed-wipe test ends with a
  // bump that nothing closes.
  void SetUp() override { gen().resetForTesting(); }
  void TearDown() override { gen().resetForTesting(); }
  static LocalDataGeneration& gen() { return LocalDataGeneration::instance(); }
};

TEST_F(LocalDataGenerationTest, JobStartedBeforeAWipeIsStaleAfterIt) {
  const GenerationStamp stamp = gen().run([](GenerationStamp s) { return s; });
  EXPECT_FALSE(gen().jobIsStale(stamp));
  const auto ticket = gen().bump();
  EXPECT_TRUE(gen().jobIsStale(stamp));
  gen().settle(ticket);
  EXPECT_TRUE(test::waitFor(gen().staleOnceSettled(stamp)));
  // Outside a job nothing is stale; a job begun during the change is not stale after it.
  EXPECT_FALSE(gen().jobIsStale({}));
  EXPECT_FALSE(test::waitFor(gen().staleOnceSettled({})));
}

TEST_F(LocalDataGenerationTest, WaiterDuringAFailedWipeGoesOn) {
  const GenerationStamp stamp = gen().currentStamp();
  const auto ticket = gen().bump();
  const GenerationStamp during = gen().currentStamp();
  // With the undo on a timer, the wait below begins while the change is still open.
  QTimer::singleShot(5, [ticket] { gen().undo(ticket); });
  EXPECT_FALSE(test::waitFor(gen().staleOnceSettled(stamp)));
  EXPECT_FALSE(gen().jobIsStale(stamp));
  EXPECT_FALSE(gen().jobIsStale(during));
  EXPECT_FALSE(gen().changing());
  // Undone generations are never handed out again.
  EXPECT_EQ(gen().bump().generation, ticket.generation + 1);
}

TEST_F(LocalDataGenerationTest, WaiterDuringASuccessfulWipeIsStale) {
  const GenerationStamp stamp = gen().currentStamp();
  const auto ticket = gen().bump();
  QTimer::singleShot(5, [ticket] { gen().settle(ticket); });
  EXPECT_TRUE(test::waitFor(gen().staleOnceSettled(stamp)));
}

TEST_F(LocalDataGenerationTest, TwoWipesInARow) {
  const auto first = gen().bump();
  const GenerationStamp between = gen().currentStamp();
  gen().settle(first);
  EXPECT_FALSE(gen().jobIsStale(between));
  const auto second = gen().bump();
  EXPECT_TRUE(gen().jobIsStale(between));
  // Settling the older ticket does not end the newer change.
  gen().settle(first);
  // With tickets 1 and 2, settling 1 again leaves 2 open.
  EXPECT_TRUE(gen().changing());
  gen().settle(second);
  EXPECT_FALSE(gen().changing());
}

}  // namespace
}  // namespace qiv::test
