// A page that loads once reloads when a watched table changes: once per
// burst, never for other tables, never after it is gone.

#include "support/backend/run_task.h"
#include "sync_fixture.h"

#include "data/sync/live_tables.h"
#include "support/store_unit.h"
#include "support/test_time.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTest>

namespace qiv::test {
namespace {

class LiveTablesTest : public SyncFixture {};

TEST_F(LiveTablesTest, ABurstOfWritesReloadsOnceAfterItEnds) {
  QObject page;
  auto* live = new LiveTables(&page);
  int reloads = 0;
  live->watchTables(
      db_.get(), [](Database&) { return QStringList{QStringLiteral("notes")}; }, [&reloads] { ++reloads; });

  // A write through the store reaches the page.
  save(note(QStringLiteral("n0")));
  ASSERT_TRUE(waitUntil([&] { return reloads == 1; }, std::chrono::seconds(2)));

  // A burst, as a pull applying many rows sends it: notices in one turn of the
  // event loop, so the test does not depend on how fast the store writes.
  for (int i = 0; i < 10; ++i) Q_EMIT db_->tablesChanged({QStringLiteral("notes")});
  EXPECT_EQ(reloads, 1) << "the reload waits for the burst to end";
  EXPECT_TRUE(waitUntil([&] { return reloads > 1; }, std::chrono::seconds(2)));
  EXPECT_FALSE(live->pending()) << "nothing of the burst is left to reload";
  EXPECT_EQ(reloads, 2);

  // Another table does not count: once its notices are handled no reload
  // waits (a wrong one would wait out the quiet time, and then count).
  onStore(*db_,
          [](Connection& c) { c.execute(QStringLiteral("INSERT INTO sync_checkpoints (remote_table) VALUES ('x')")); });
  Q_EMIT db_->tablesChanged({QStringLiteral("patients"), QStringLiteral("sync_checkpoints")});
  QCoreApplication::processEvents();
  EXPECT_TRUE(waitUntil([&] { return !live->pending(); }, std::chrono::seconds(2)));
  EXPECT_EQ(reloads, 2);
}

TEST_F(LiveTablesTest, OnlyTheLatestWatchCountsAndNothingReachesAGonePage) {
  auto page = std::make_unique<QObject>();
  auto* live = new LiveTables(page.get());
  int first = 0, second = 0;
  live->watchTables(
      db_.get(), [](Database&) { return QStringList{QStringLiteral("notes")}; }, [&first] { ++first; });
  live->watchTables(
      db_.get(), [](Database&) { return QStringList{QStringLiteral("notes")}; }, [&second] { ++second; });
  save(note(QStringLiteral("a")));
  EXPECT_TRUE(waitUntil([&] { return second == 1; }, std::chrono::seconds(2)));
  EXPECT_EQ(first, 0);

  // Without a database the page simply does not reload.
  LiveTables none(nullptr);
  none.watchTables(
      nullptr, [](Database&) { return QStringList{}; }, [] {});
  EXPECT_FALSE(none.isWatching());

  save(note(QStringLiteral("b")));
  ASSERT_TRUE(waitUntil([&] { return live->pending(); }, std::chrono::seconds(2)));
  QPointer<LiveTables> watch = live;
  page.reset();  // the page closes while the reload waits
  // The watch goes with its page; one that stayed would reload once its quiet time ran out.
  EXPECT_TRUE(waitUntil([&] { return !watch || !watch->pending(); }, std::chrono::seconds(2)));
  EXPECT_EQ(second, 1);
}

}  // namespace
}  // namespace qiv::test
