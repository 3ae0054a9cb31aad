// Planned materials queued column-wise, read in name order, and pulled rows.

#include "data/local/connection.h"
#include "data/local/tables/treatment_materials_table.h"
#include "data/sync/sync_clock.h"
#include "stock_device.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/store_unit.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

// The row's columns a payload carries (how it lands, its named columns and
// their bases, aside).
std::vector<std::string> materialKeysOf(const Json& payload) {
  // Keys come in the payload's own order and vectors compare element by element, so the
  // expectations below fix the order of the columns as well as their set.
  std::vector<std::string> keys;
  for (auto it = payload.begin(); it != payload.end(); ++it)
    if (it.key() != "changed_columns" && it.key() != "changed_from") keys.push_back(it.key());
  return keys;
}

// The item id follows from the row id, so "m1" gets "item-m1". Consumption is left at its
// defaults, as on a material that is planned but not yet used.
TreatmentMaterial material(const QString& id, const QString& line, const QString& name, int qty = 1) {
  TreatmentMaterial m;
  m.id = id;
  m.planItemId = line;
  m.itemId = QStringLiteral("item-") + id;
  m.itemName = name;
  m.qty = qty;
  m.unit = QStringLiteral("g");
  return m;
}

using Keys = std::vector<std::string>;
const Keys kKeyColumns = {"id", "plan_item_id", "item_id", "clinic_id", "updated_at"};
// Takes the base by value, so the shared kKeyColumns stays as it is from one expectation to the
// next.
Keys with(Keys base, const Keys& more) {
  base.insert(base.end(), more.begin(), more.end());
  return base;
}

class TreatmentMaterialRepositoryTest : public StockFixture {
 protected:
  // Needs at least one entry waiting, so it is called after a change and before the sync that
  // empties the queue.
  Json lastQueued() { return device_->queued(QStringLiteral("treatment_materials")).back(); }
  // Hands the row straight to applyRemote on the store, without the server, so a test picks its
  // timestamp and which columns are missing.
  void pull(const Json& row) {
    onStore(*device_->db, [row](Connection& c) { OfflineTreatmentMaterialRepository::applyRemote(c, row); });
  }
  // Leaves out qty, unit and the consumption columns on purpose: a test adds what it needs, and
  // the rest shows the defaults.
  Json wireRow(const QString& id, qint64 secondsAgo) {
    Json row = Json::object();
    row["id"] = id;
    row["plan_item_id"] = "line";
    row["item_id"] = "item";
    row["item_name"] = "Pulled";
    row["clinic_id"] = owner_.clinicId;
    // Whole seconds only: 3600 gives a stamp one hour back, 0 the current second without its
    // fraction.
    row["updated_at"] =
        DateTime::fromMillisecondsSinceEpoch((SyncClock::now().secondsSinceEpoch() - secondsAgo) * 1000, true)
            .toIso8601String();
    return row;
  }
};

TEST_F(TreatmentMaterialRepositoryTest, EachChangeIsQueuedWithTheKeyColumnsAndOnlyWhatItWrote) {
  runTask(device_->materials->save(material("m1", "line", "Resin", 2)));
  EXPECT_EQ(materialKeysOf(lastQueued()), with(kKeyColumns, {"item_name", "qty", "unit"}));
  // While that upsert waits, a consumption carries the planned columns along.
  runTask(device_->materials->markConsumed(QStringLiteral("m1"), SyncClock::now(), 2));
  EXPECT_EQ(materialKeysOf(lastQueued()),
            with(kKeyColumns, {"consumed_qty", "consumed_at", "item_name", "qty", "unit"}));
  // Over the row this device holds, each change names the columns it carries.
  EXPECT_EQ(lastQueued()["changed_columns"], Json::array({"consumed_qty", "consumed_at", "item_name", "qty", "unit"}));
  // Empties the queue, so the next change starts a payload of its own. Were the upsert still
  // waiting, clearing the consumption would carry the planned columns too.
  device_->sync();
  ASSERT_TRUE(device_->queued(QStringLiteral("treatment_materials")).empty());
  runTask(device_->materials->clearConsumed(QStringLiteral("m1")));
  EXPECT_EQ(materialKeysOf(lastQueued()), with(kKeyColumns, {"consumed_qty", "consumed_at"}));
  EXPECT_EQ(lastQueued()["changed_columns"], Json::array({"consumed_qty", "consumed_at"}));
  // Indexing a missing key would also give null, so it is the key list checked above that shows
  // the null is really sent.
  EXPECT_TRUE(lastQueued()["consumed_at"].is_null());
  device_->sync();
  runTask(device_->materials->deleteMaterial(QStringLiteral("m1")));
  EXPECT_EQ(materialKeysOf(lastQueued()), with(kKeyColumns, {"deleted"}));
  EXPECT_EQ(lastQueued()["changed_columns"], Json::array({"deleted"}));
  EXPECT_TRUE(runTask(device_->materials->getForPlanItem(QStringLiteral("line"))).empty());
  // A change of a row this device lacks writes and queues nothing.
  const auto before = device_->queued(QStringLiteral("treatment_materials")).size();
  // The deletion above is still waiting, so the queue is compared with its size before the call
  // and not with zero.
  runTask(device_->materials->markConsumed(QStringLiteral("nope"), SyncClock::now(), 1));
  EXPECT_EQ(device_->queued(QStringLiteral("treatment_materials")).size(), before);
}

TEST_F(TreatmentMaterialRepositoryTest, SavingAConsumedRowKeepsItsConsumption) {
  runTask(device_->materials->save(material("m1", "line", "Resin", 2)));
  // Cut to whole seconds so that the time read back from the store can be compared for equality.
  const DateTime at = SyncClock::now().truncatedToSeconds();
  runTask(device_->materials->markConsumed(QStringLiteral("m1"), at, 2));
  // Built afresh without any consumption, so the 2 consumed found below can only come from the
  // stored row, while name and quantity 4 come from this save.
  auto edited = material("m1", "line", "Resin A3", 4);
  runTask(device_->materials->save(edited));
  const auto rows = runTask(device_->materials->getForPlanItem(QStringLiteral("line")));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].itemName, QStringLiteral("Resin A3"));
  EXPECT_EQ(rows[0].qty, 4);
  EXPECT_EQ(rows[0].consumedQty, 2);
  EXPECT_EQ(rows[0].consumedAt, at.toLocal());
}

TEST_F(TreatmentMaterialRepositoryTest, ReadsByLineInNameOrder) {
  // Saved as b, a, c, so the order expected below cannot be that of insertion: Bond comes before
  // Resin, and between the two Resins a comes before b.
  runTask(device_->materials->save(material("b", "line-1", "Resin")));
  runTask(device_->materials->save(material("a", "line-1", "Resin")));
  runTask(device_->materials->save(material("c", "line-1", "Bond")));
  runTask(device_->materials->save(material("d", "line-2", "Floss")));
  QStringList order;
  for (const auto& m : runTask(device_->materials->getForPlanItem(QStringLiteral("line-1")))) order << m.id;
  EXPECT_EQ(order, (QStringList{"c", "a", "b"}));
  EXPECT_TRUE(runTask(device_->materials->getForPlanItems({})).empty());
  // A line without materials gets no group at all, not an empty one: three lines asked, two groups
  // returned.
  const auto groups = runTask(device_->materials->getForPlanItems({"line-2", "line-9", "line-1"}));
  ASSERT_EQ(groups.size(), 2u);
  for (const auto& [line, list] : groups) EXPECT_NE(line, QStringLiteral("line-9"));
}

TEST_F(TreatmentMaterialRepositoryTest, PulledRows) {
  runTask(device_->materials->save(material("local", "line", "Resin", 3)));
  // Sends the save first, so the row pulled next meets no waiting change, just a local row with a
  // newer stamp.
  device_->sync();
  // Older than the local row: ignored.
  Json older = wireRow(QStringLiteral("local"), 3600);
  pull(older);
  // Had the older row been applied, the name would now be "Pulled".
  EXPECT_EQ(runTask(device_->materials->getForPlanItem(QStringLiteral("line")))[0].itemName, QStringLiteral("Resin"));
  // Defaults of the missing columns; a quantity is cut to a whole number.
  Json fresh = wireRow(QStringLiteral("new"), 0);
  pull(fresh);
  fresh = wireRow(QStringLiteral("cut"), 0);
  // Tells cutting from rounding: 2.9 must become 2, not 3.
  fresh["qty"] = 2.9;
  pull(fresh);
  const auto rows = runTask(device_->materials->getForPlanItem(QStringLiteral("line")));
  // The local row, "new" and "cut". This count also keeps the loop below from passing because a
  // row is absent.
  ASSERT_EQ(rows.size(), 3u);
  for (const auto& m : rows) {
    if (m.id == QStringLiteral("new")) {
      EXPECT_EQ(m.qty, 1);
      EXPECT_EQ(m.consumedQty, 0);
    }
    if (m.id == QStringLiteral("cut")) EXPECT_EQ(m.qty, 2);
  }
  // A deletion notice removes even a newer local row.
  pull(Json{{"id", "local"}, {"__deleted", true}});
  // Counts in the table itself, with no filter on deleted, so a row merely marked as deleted would
  // still be found.
  EXPECT_EQ(device_->count(QStringLiteral("SELECT COUNT(*) FROM treatment_materials WHERE id = 'local'")), 0);
}

}  // namespace
}  // namespace qiv::test
