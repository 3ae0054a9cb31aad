/*
 * Makes store files at chosen schema versions in a temporary directory, opens them through
 * Database and checks what the making or the upgrade left behind. An upgrade's failure reaches the
 * caller with a unit of work, so tests push an empty unit through run or onStore to bring it out.
 * A bare Connection neither builds nor upgrades anything, which is why it prepares old stores and
 * reads the stored version. Tests that go on to read the file this way close their Database first.
 */
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "support/store_unit.h"
#include "support/test_store_key.h"
#include "test_tables.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

namespace qiv::test {
namespace {

class MigrationTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  QString path() const { return dir_.filePath("m.db"); }
  // Each call gives a new Database on the same file, so a second call stands for a restart of the
  // app.
  std::unique_ptr<Database> open(const Schema& schema = testSchema()) {
    return std::make_unique<Database>(fixedKeyOpener(path(), testStoreKey()), schema);
  }
  // A store as version 1 of the app left it: items without "note", no counters.
  void makeVersion1Store() {
    auto c = Connection::open(path(), testStoreKey());
    // updated_at is in whole seconds here, and the climb test expects 1700000000 to read back as
    // 1700000000000 milliseconds.
    c->executeScript(
        "CREATE TABLE IF NOT EXISTS \"items\" (\"id\" TEXT NOT NULL, \"clinic_id\" TEXT NOT NULL, \"title\" TEXT NULL, "
        "\"count\" INTEGER NOT NULL DEFAULT 0, \"price\" REAL NULL, \"status\" TEXT NOT NULL DEFAULT 'active', "
        "\"flagged\" INTEGER NOT NULL DEFAULT 0 CHECK (\"flagged\" IN (0, 1)), \"updated_at\" INTEGER NOT NULL, "
        "\"due_on\" INTEGER NULL, \"payload\" BLOB NULL, \"entry_text\" TEXT NULL, PRIMARY KEY (\"id\"));"
        "INSERT INTO items (id, clinic_id, title, updated_at) VALUES ('a', 'c1', 'old row', 1700000000);"
        "PRAGMA user_version = 1;");
  }
  // Goes through Database, so calling it also makes or upgrades the store.
  QStringList objects() {
    return test::onStore(*open(), [](Connection& c) {
      QStringList names;
      for (const auto& row :
           c.select("SELECT name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY name").rows)
        names << row[0].toText();
      return names;
    });
  }
  int storedVersion() { return Connection::open(path(), testStoreKey())->userVersion(); }

  QTemporaryDir dir_;
};

TEST_F(MigrationTest, NewStoreGetsEveryTableAndIndexAndTheVersion) {
  // This call makes the store. The version has to be read after it, since a bare connection on an
  // unmade store finds version 0.
  EXPECT_EQ(objects(), (QStringList{"counters", "items", "items_clinic_id"}));
  EXPECT_EQ(storedVersion(), 3);
}

// A new store is made whole or not at all: a failure in its making leaves
// no table behind and the version unset, and the next open makes it anew.
TEST_F(MigrationTest, ANewStoreIsMadeWholeOrNotAtAll) {
  Schema broken = testSchema();
  // SQLite refuses an index on a table that does not exist, which breaks the making of the store.
  broken.indexes.push_back(IndexInfo{"broken", "no_such_table", "id"});
  EXPECT_ANY_THROW(test::waitFor(open(broken)->run([](Connection&) {})));
  {
    auto c = Connection::open(path(), testStoreKey());
    EXPECT_EQ(c->scalar("SELECT count(*) FROM sqlite_master").toInteger(), 0);
    EXPECT_EQ(c->userVersion(), 0);
  }
  EXPECT_EQ(objects(), (QStringList{"counters", "items", "items_clinic_id"}));
  EXPECT_EQ(storedVersion(), 3);
}

TEST_F(MigrationTest, OldStoreWithDataClimbsTheLadder) {
  makeVersion1Store();
  auto db = open();
  const auto rows = test::onStore(*db, [](Connection& c) { return c.selectRows<ItemsTable>(); });
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].title, "old row");
  EXPECT_EQ(rows[0].note, "backfilled");
  EXPECT_EQ(rows[0].updatedAt, DateTime::fromMillisecondsSinceEpoch(1700000000000));
  // The old file had no counters table, so this insert succeeds only if the upgrade created it.
  test::onStore(*db, [](Connection& c) { c.insert(CountersCompanion{.name = "new table"}); });
  db.reset();
  EXPECT_EQ(storedVersion(), 3);
  EXPECT_EQ(objects(), (QStringList{"counters", "items", "items_clinic_id"}));
}

TEST_F(MigrationTest, OnlyStepsAboveTheStoredVersionRun) {
  std::vector<int> ran;
  Schema schema;
  schema.version = 5;
  schema.tables = {&ItemsTable::info()};
  for (int threshold : {2, 3, 5})
    schema.steps.push_back({threshold, [&ran, threshold](Migrator&) { ran.push_back(threshold); }});
  {
    auto c = Connection::open(path(), testStoreKey());
    // The file says version 2, so the step for 2 counts as done and 3 and 5 remain. Both then run
    // in rising order, and the version ends at 5.
    c->setUserVersion(2);
  }
  test::waitFor(open(schema)->run([](Connection&) {}));
  EXPECT_EQ(ran, (std::vector<int>{3, 5}));
  EXPECT_EQ(storedVersion(), 5);
  ran.clear();
  test::waitFor(open(schema)->run([](Connection&) {}));  // at the version: nothing runs
  EXPECT_TRUE(ran.empty());
}

TEST_F(MigrationTest, FailedUpgradeKeepsTheOldVersionAndRunsAgainLater) {
  makeVersion1Store();
  bool fail = true;
  Schema schema = testSchema();
  // The flag is captured by reference, so the same schema fails at first and passes once the test
  // clears it.
  schema.steps.push_back({3, [&fail](Migrator&) {
                            if (fail) throw AppException("interrupted");
                          }});
  {
    auto db = open(schema);
    EXPECT_THROW(test::onStore(*db, [](Connection&) {}), AppException);
    // The same connection keeps failing with the same error.
    EXPECT_THROW(test::onStore(*db, [](Connection&) {}), AppException);
  }
  // The version is still 1, not a value between the steps, so the next open repeats the climb from
  // the start.
  EXPECT_EQ(storedVersion(), 1);
  fail = false;
  auto db = open(schema);
  const auto rows = test::onStore(*db, [](Connection& c) { return c.selectRows<ItemsTable>(); });
  EXPECT_EQ(rows.at(0).note, "backfilled");
  db.reset();
  EXPECT_EQ(storedVersion(), 3);
}

TEST_F(MigrationTest, NewerStoreIsRefusedAndNotRelabelled) {
  {
    auto c = Connection::open(path(), testStoreKey());
    c->executeScript("CREATE TABLE future (x INTEGER); PRAGMA user_version = 7;");
  }
  auto db = open();
  try {
    test::onStore(*db, [](Connection&) {});
    // Reached when nothing was thrown; without it a store that opened would pass the test.
    FAIL() << "a newer store must not open";
  } catch (const DatabaseUnavailableException& e) {
    EXPECT_TRUE(e.text().contains("newer version of the app (schema version 7; this version reads up to 3)"));
  }
  db.reset();
  EXPECT_EQ(storedVersion(), 7);
}

TEST_F(MigrationTest, AddColumnIfMissingSkipsPresentColumns) {
  makeVersion1Store();
  auto c = Connection::open(path(), testStoreKey());
  // The migrator works on a bare connection, so no ladder runs and the note column can come only
  // from the calls below.
  Migrator m(*c);
  m.addColumnIfMissing(ItemsTable::info(), "note");
  EXPECT_NO_THROW(m.addColumnIfMissing(ItemsTable::info(), "note"));
  EXPECT_NO_THROW(m.addColumnIfMissing(ItemsTable::info(), "title"));
  EXPECT_THROW(m.addColumnIfMissing(ItemsTable::info(), "nope"), AppException);
  EXPECT_EQ(c->select("PRAGMA table_info(items)").size(), ItemsTable::info().columns().size());
}

TEST(AppSchemaTest, VersionAndRegistryOrder) {
  const Schema& schema = AppDatabase::appSchema();
  EXPECT_EQ(schema.version, 127);
  // The comparison is strict, so two steps with the same threshold fail as well as steps out of
  // order.
  for (size_t i = 1; i < schema.steps.size(); ++i) EXPECT_LT(schema.steps[i - 1].threshold, schema.steps[i].threshold);
  for (const auto& step : schema.steps) EXPECT_LE(step.threshold, schema.version);
  QSet<QString> names;
  for (const auto* table : schema.tables) {
    EXPECT_FALSE(names.contains(table->sqlName())) << table->sqlName().toStdString();
    names.insert(table->sqlName());
  }
}

}  // namespace
}  // namespace qiv::test
