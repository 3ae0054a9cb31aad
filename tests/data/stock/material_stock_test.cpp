// Planned materials taken from stock once per completion and put back once
// per undo, each call in one transaction (a failure at any step of it leaves
// the store as it was), on one device and on two devices of one clinic
// syncing through the local backend on 127.0.0.1.

#include "core/utils/json.h"
#include "data/local/connection.h"
#include "data/sync/sync_clock.h"
#include "domain/stock/inventory_stock.h"
#include "stock_device.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

// Lines differ only by id. The tooth number 36 is what the note on a stock move is later checked
// for. Nothing is stored here; the service is handed the line with each call.
TreatmentPlanItem planLine(const QString& id) {
  TreatmentPlanItem line;
  line.id = id;
  line.planId = QStringLiteral("plan-1");
  line.procedureCode = QStringLiteral("D2391");
  line.description = QStringLiteral("Composite");
  line.toothNumber = 36;
  return line;
}

// Name and unit are copied from the item, so the material carries its own. The consumption fields
// stay unset, which is what makes it a planned material, and it reaches the store only when a test
// passes it to a save or a completion.
TreatmentMaterial planned(const QString& id, const QString& lineId, const InventoryItem& item, int qty) {
  TreatmentMaterial m;
  m.id = id;
  m.planItemId = lineId;
  m.itemId = item.id;
  m.itemName = item.name;
  m.qty = qty;
  m.unit = item.unit;
  return m;
}

class MaterialStockTest : public StockFixture {
 protected:
  // The device is a parameter because one test works with two of them, each with its own store.
  InventoryItem stockItem(StockDevice& d, const QString& name, qint64 qty) {
    return runTask(d.items->createItem(name, qty, QStringLiteral("g"), std::nullopt, 0));
  }
  // Every row of the tables a material call may touch.
  QString stockStoreText() {
    // Flattens the tables to one text so that two moments can be compared with a single equality.
    // The outbox and audit log are included because a half-done call could leave its trace there
    // while stock and materials look right.
    return device_->run([](Connection& c) {
      QString out;
      for (const char* table :
           {"treatment_materials", "inventory_transactions", "inventory_items", "outbox_entries", "audit_log"}) {
        // Sorting by the first column keeps the text independent of the order in which the store
        // happens to return rows.
        for (const auto& row : c.select(QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(QLatin1String(table))).rows)
          for (const auto& v : row) out += v.toText() + u'|';
        out += u'\n';
      }
      return out;
    });
  }
  // The ids keep the order in which the moves are read, so comparing two lists also notices a row
  // that changed place.
  QStringList ids(StockDevice& d, const QString& itemId) {
    QStringList out;
    for (const auto& m : d.moves(itemId)) out << m.id;
    return out;
  }
};

// A row id is made of the kind, the material and a cycle number. Repeating a completion or an undo
// meets an id or state already there and moves nothing; a completion after an undo starts the next
// cycle.
TEST_F(MaterialStockTest, EachCompletionAndUndoMovesStockOnceUnderTheIdsOfItsCycle) {
  const auto resin = stockItem(*device_, QStringLiteral("Resin"), 10);
  const auto line = planLine(QStringLiteral("line-1"));
  runTask(device_->service->savePlanned(line, {planned(QStringLiteral("m1"), line.id, resin, 2)}));

  struct Step {
    const char* what;
    bool complete;  // else undo
    // Null when the step must add no ledger row at all.
    const char* newRow;
    qint64 onHand;
    bool consumed;
  };
  // The plan takes 2 of 10, so stock swings between 8 and 10. The cycle number rises only with the
  // completion that follows an undo: use:m1:0, ret:m1:0, then use:m1:1.
  const Step steps[] = {{"complete", true, "use:m1:0", 8, true},       {"repeat complete", true, nullptr, 8, true},
                        {"undo", false, "ret:m1:0", 10, false},        {"repeat undo", false, nullptr, 10, false},
                        {"complete again", true, "use:m1:1", 8, true}, {"undo again", false, "ret:m1:1", 10, false}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    const QStringList before = ids(*device_, resin.id);
    // A repeated completion also reports itself complete: finding the material already consumed is
    // not a shortfall.
    if (s.complete) EXPECT_TRUE(runTask(device_->service->completeItem(line, std::nullopt)).isComplete());
    else runTask(device_->service->restoreForItem(line));
    const QStringList after = ids(*device_, resin.id);
    if (s.newRow) {
      ASSERT_EQ(after.size(), before.size() + 1);
      EXPECT_TRUE(after.contains(QString::fromLatin1(s.newRow)));
    } else {
      EXPECT_EQ(after, before);
    }
    EXPECT_EQ(device_->quantityOf(resin.id), s.onHand);
    const auto materials = runTask(device_->materials->getForPlanItem(line.id));
    ASSERT_EQ(materials.size(), 1u);
    EXPECT_EQ(materials[0].isConsumed(), s.consumed);
  }
  // The rows carry the line's procedure and tooth.
  EXPECT_TRUE(device_->moves(resin.id)[0].note->endsWith(QStringLiteral(" #36")));
  // Two completions asked at once (a double tap) take once.
  auto first = device_->service->completeItem(line, std::nullopt);
  auto second = device_->service->completeItem(line, std::nullopt);
  runTask(std::move(first));
  runTask(std::move(second));
  EXPECT_EQ(device_->quantityOf(resin.id), 8);
  // Cycles 0 and 1 from the steps above and one more from the double tap. A fourth row would mean
  // that both taps took stock.
  EXPECT_EQ(device_->count(QStringLiteral("SELECT COUNT(*) FROM inventory_transactions WHERE id LIKE 'use:m1:%'")), 3);
}

TEST_F(MaterialStockTest, ShortAndMissingStockAndLinesWithoutMaterials) {
  const auto resin = stockItem(*device_, QStringLiteral("Resin"), 3);
  const auto bond = stockItem(*device_, QStringLiteral("Bond"), 0);
  const auto gone = stockItem(*device_, QStringLiteral("Gone"), 5);
  // Deleted before the completion, so its material points to an item that can no longer be taken
  // from.
  runTask(device_->items->deleteItem(gone.id));
  const auto line = planLine(QStringLiteral("line-1"));
  // The list is handed to the completion directly, with no savePlanned before it, so this call
  // both stores the materials and takes the stock.
  const auto take = runTask(device_->service->completeItem(
      line, std::vector<TreatmentMaterial>{planned("m-resin", line.id, resin, 5), planned("m-bond", line.id, bond, 1),
                                           planned("m-gone", line.id, gone, 1)}));
  ASSERT_EQ(take.shortfalls.size(), 2u);
  // The shortfalls do not follow the order of the list passed in: the bond comes first here
  // although the resin was listed before it.
  EXPECT_EQ(take.shortfalls[0].id, QStringLiteral("m-bond"));
  EXPECT_EQ(take.shortfalls[0].consumedQty, 0);
  EXPECT_EQ(take.shortfalls[1].id, QStringLiteral("m-resin"));
  EXPECT_EQ(take.shortfalls[1].consumedQty, 3);
  EXPECT_EQ(take.shortfalls[1].qty, 5);
  ASSERT_EQ(take.missing.size(), 1u);
  EXPECT_EQ(take.missing[0].id, QStringLiteral("m-gone"));
  EXPECT_EQ(device_->quantityOf(resin.id), 0);
  // A take that finds nothing writes no ledger row, yet the material is still reported with a
  // consumed quantity of 0.
  EXPECT_FALSE(ids(*device_, bond.id).contains(QStringLiteral("use:m-bond:0")));

  runTask(device_->service->restoreForItem(line));
  // The undo gives back the 3 that were really taken, not the 5 that were planned. Returning the
  // planned quantity would create 2 out of nothing.
  EXPECT_EQ(device_->quantityOf(resin.id), 3);
  EXPECT_EQ(device_->quantityOf(bond.id), 0);
  // The marks have to be cleared also where nothing was taken, or the next completion would skip
  // those materials as already consumed.
  for (const auto& m : runTask(device_->materials->getForPlanItem(line.id)))
    EXPECT_FALSE(m.isConsumed()) << m.id.toStdString();

  // With no materials there is nothing to fall short or go missing, so the result counts as
  // complete.
  EXPECT_TRUE(runTask(device_->service->completeItem(planLine(QStringLiteral("empty")), std::nullopt)).isComplete());
}

TEST_F(MaterialStockTest, SavingPlannedMaterialsKeepsConsumedRows) {
  const auto resin = stockItem(*device_, QStringLiteral("Resin"), 10);
  const auto line = planLine(QStringLiteral("line-1"));
  runTask(device_->service->savePlanned(line, {planned("a", line.id, resin, 1), planned("b", line.id, resin, 1)}));
  // Marked directly, without any stock move, since only the mark decides whether a row may be
  // dropped from the plan.
  runTask(device_->materials->markConsumed(QStringLiteral("a"), SyncClock::now(), 1));
  // An empty list removes what is still planned, here b. Dropping a as well would lose the record
  // that an undo needs to return its stock.
  runTask(device_->service->savePlanned(line, {}));
  const auto left = runTask(device_->materials->getForPlanItem(line.id));
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].id, QStringLiteral("a"));
}

TEST_F(MaterialStockTest, AConsumptionWithoutItsTakeRowIsReturnedOnceFromItsMark) {
  const auto resin = stockItem(*device_, QStringLiteral("Resin"), 4);
  const auto line = planLine(QStringLiteral("line-1"));
  auto m = planned("m1", line.id, resin, 2);
  runTask(device_->materials->save(m));
  // Dated a minute back so that the return made below falls clearly after it. The later search for
  // a return since the mark relies on that order.
  runTask(device_->materials->markConsumed(m.id, SyncClock::now().subtract(std::chrono::seconds(60)), 2));
  runTask(device_->service->restoreForItem(line));
  // No take row exists, so the quantity comes from the mark: 4 + 2 = 6.
  EXPECT_EQ(device_->quantityOf(resin.id), 6);
  EXPECT_TRUE(ids(*device_, resin.id).contains(QStringLiteral("ret:m1:0")));
  // The mark is back (as if the clearing failed before): the return since it is found, nothing more.
  runTask(device_->materials->markConsumed(m.id, SyncClock::now().subtract(std::chrono::seconds(60)), 2));
  runTask(device_->service->restoreForItem(line));
  // A second return would make this 8. The mark is cleared all the same, so the material ends up
  // planned again.
  EXPECT_EQ(device_->quantityOf(resin.id), 6);
  EXPECT_FALSE(runTask(device_->materials->getForPlanItem(line.id))[0].isConsumed());
}

TEST_F(MaterialStockTest, AFailureAtAnyStepOfATakeAReturnOrAPlannedListLeavesNothing) {
  struct Step {
    const char* name;
    const char* trigger;
  };
  // Each step is one kind of write to one table. The names are what failsAt refers to, so the two
  // have to be spelled alike.
  const Step steps[] = {
      {"material", "BEFORE UPDATE ON treatment_materials"},
      {"new material", "BEFORE INSERT ON treatment_materials"},
      {"stock move", "BEFORE INSERT ON inventory_transactions"},
      {"stock figure", "BEFORE UPDATE ON inventory_items"},
      {"outbox", "BEFORE INSERT ON outbox_entries"},
      {"audit", "BEFORE INSERT ON audit_log"},
  };
  OfflineMaterialStockService& service = *device_->service;
  struct Call {
    const char* name;
    std::function<QCoro::Task<>(const TreatmentPlanItem&, const InventoryItem&)> run;
    // An undo needs something to undo, so its line is completed before the snapshot is taken.
    bool completedFirst;
    // The steps this call really passes through. It is checked both ways: a listed step must fail
    // the call, and one not listed must leave it untouched.
    QStringList failsAt;
    qint64 onHandAfter;  // of the 10 in stock, once the call has done its work
  };
  // Keeps the planned material and adds a second one, so the completion has both a row to update
  // and a row to insert. It takes 2 + 1 of 10 and leaves 7.
  const auto confirmedList = [](const TreatmentPlanItem& line, const InventoryItem& item) {
    return std::vector<TreatmentMaterial>{planned(line.id + "-a", line.id, item, 2),
                                          planned(line.id + "-b", line.id, item, 1)};
  };
  // The coroutine lambdas read their captures from the closure while they run, so this array has
  // to outlive the tasks started from it.
  const Call calls[] = {
      {"completion with a new list",
       [&](const TreatmentPlanItem& line, const InventoryItem& item) -> QCoro::Task<> {
         (void)co_await service.completeItem(line, confirmedList(line, item));
       },
       false,
       {"material", "new material", "stock move", "stock figure", "outbox", "audit"},
       7},
      {"completion",
       [&](const TreatmentPlanItem& line, const InventoryItem&) -> QCoro::Task<> {
         (void)co_await service.completeItem(line, std::nullopt);
       },
       false,
       {"material", "stock move", "stock figure", "outbox", "audit"},
       8},
      {"undo",
       [&](const TreatmentPlanItem& line, const InventoryItem&) { return service.restoreForItem(line); },
       true,
       {"material", "stock move", "stock figure", "outbox", "audit"},
       10},
      {"planned list",
       [&](const TreatmentPlanItem& line, const InventoryItem& item) {
         // The new list leaves out the first material and brings in a second, which touches a
         // stored row and inserts another. Planning moves no stock, hence no stock steps and a
         // figure still at 10.
         return service.savePlanned(line, {planned(line.id + "-b", line.id, item, 1)});
       },
       false,
       {"material", "new material", "outbox", "audit"},
       10},
  };
  int n = 0;
  for (const Call& call : calls) {
    for (const Step& step : steps) {
      SCOPED_TRACE(std::string(call.name) + " / " + step.name);
      // A fresh line and item for each pair of call and step, so that what an earlier round left
      // behind cannot change the figures of this one.
      const auto line = planLine(QStringLiteral("line-%1").arg(++n));
      const auto item = stockItem(*device_, QStringLiteral("Resin %1").arg(n), 10);
      runTask(service.savePlanned(line, {planned(line.id + "-a", line.id, item, 2)}));
      if (call.completedFirst) runTask(service.completeItem(line, std::nullopt));
      const QString before = stockStoreText();
      // ABORT undoes only the statement that hit the trigger and keeps the transaction's earlier
      // writes. An unchanged snapshot therefore shows that the call itself rolled back. The
      // trigger is temporary and belongs to the connection, not to the database file.
      device_->exec(
          QStringLiteral("CREATE TEMP TRIGGER injected %1 BEGIN SELECT RAISE(ABORT, 'injected failure'); END;")
              .arg(QLatin1String(step.trigger)));
      const auto error = failureOf(call.run(line, item));
      // Dropped before the checks, because the second run must get through and the next round
      // creates a trigger of the same name.
      device_->exec(QStringLiteral("DROP TRIGGER injected;"));
      EXPECT_EQ(bool(error), call.failsAt.contains(QLatin1String(step.name)));
      if (!error) continue;
      EXPECT_EQ(stockStoreText(), before);
      // Run again, the call does its work once.
      runTask(call.run(line, item));
      // The failed attempt must not count: a completion ends at 8, not 6, and an undo at 10, not
      // 12.
      EXPECT_EQ(device_->quantityOf(item.id), call.onHandAfter);
    }
  }
}

// One push carries a new material's planned columns and another's
// consumption mark alone: the server lands each row's columns only, so the
// mark never nulls the planned quantity or name it did not send.
TEST_F(MaterialStockTest, AFullRowAndAColumnWiseMarkInOnePushLandOnlyTheirColumns) {
  const auto resin = stockItem(*device_, QStringLiteral("Resin"), 10);
  const auto first = planLine(QStringLiteral("line-1"));
  const auto second = planLine(QStringLiteral("line-2"));
  runTask(device_->service->savePlanned(first, {planned("m-a", first.id, resin, 2)}));
  // The first material has to be on the server before it is completed. Otherwise its planned
  // columns would still be waiting and would go out along with the mark.
  device_->sync();
  ASSERT_EQ(device_->outboxCount(), 0);
  runTask(device_->service->savePlanned(second, {planned("m-b", second.id, resin, 1)}));
  runTask(device_->service->completeItem(first, std::nullopt));
  const auto queued = device_->queued(QStringLiteral("treatment_materials"));
  // The new material was queued first and the mark second, and the two checks below rely on that
  // order.
  ASSERT_EQ(queued.size(), 2u);
  EXPECT_TRUE(queued[0].contains("item_name"));
  EXPECT_FALSE(queued[1].contains("item_name")) << "the mark goes column-wise";
  device_->sync();
  EXPECT_EQ(device_->outboxCount(), 0);
  const auto a = standIn_->row(QStringLiteral("treatment_materials"), QStringLiteral("m-a"));
  const auto b = standIn_->row(QStringLiteral("treatment_materials"), QStringLiteral("m-b"));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(jsonString(*a, "item_name"), QStringLiteral("Resin"));
  // The planned quantity was not part of this push, so the 2 comes from the earlier sync and has
  // survived the mark.
  EXPECT_EQ((*a)["qty"], 2);
  EXPECT_EQ((*a)["consumed_qty"], 2);
  EXPECT_FALSE((*a)["consumed_at"].is_null());
  EXPECT_EQ(jsonString(*b, "plan_item_id"), QStringLiteral("line-2"));
  EXPECT_EQ((*b)["qty"], 1);
}

// Two devices complete, then undo, the same line before they sync: each
// device's stock, and the clinic's ledger, moved once each way.
TEST_F(MaterialStockTest, TwoDevicesCompletingAndUndoingTheSameLineMoveStockOnce) {
  const auto dentist = standIn_->addMember(owner_.clinicId, QStringLiteral("dentist@clinic.test"),
                                           QStringLiteral("dentist-pass-1"), QStringLiteral("dentist"));
  auto other = newDevice(QStringLiteral("dentist"), dentist);
  const auto resin = stockItem(*device_, QStringLiteral("Resin"), 12);
  const auto bond = stockItem(*device_, QStringLiteral("Bond"), 3);
  const auto line = planLine(QStringLiteral("line-1"));
  runTask(device_->service->savePlanned(line,
                                        {planned("m-resin", line.id, resin, 2), planned("m-bond", line.id, bond, 1)}));
  // The first device has to push before the other one pulls, or the second would find neither the
  // items nor the plan.
  device_->sync();
  other->sync();
  ASSERT_EQ(other->quantityOf(resin.id), 12);
  ASSERT_EQ(runTask(other->materials->getForPlanItem(line.id)).size(), 2u);

  // Both devices act before either hears of the other. The first then pushes, the second pushes
  // and pulls, and the first syncs once more to fetch what the second added.
  const auto bothDevices = [&](auto action) {
    action(*device_);
    action(*other);
    device_->sync();
    other->sync();
    device_->sync();
  };
  // Stock goes from 12 to 10 and from 3 to 2. Both devices derive the same row ids, so their takes
  // meet as one row per material; ids chosen at random would leave four rows and take twice.
  bothDevices([&](StockDevice& d) { runTask(d.service->completeItem(line, std::nullopt)); });
  for (StockDevice* d : {device_.get(), other.get()}) {
    EXPECT_EQ(d->quantityOf(resin.id), 10);
    EXPECT_EQ(d->quantityOf(bond.id), 2);
    EXPECT_EQ(d->count(QStringLiteral("SELECT COUNT(*) FROM inventory_transactions WHERE id LIKE 'use:%'")), 2);
  }
  // The returns share their ids in the same way, so the two undos bring back 2 and 1, not double
  // that.
  bothDevices([&](StockDevice& d) { runTask(d.service->restoreForItem(line)); });
  for (StockDevice* d : {device_.get(), other.get()}) {
    EXPECT_EQ(d->quantityOf(resin.id), 12);
    EXPECT_EQ(d->quantityOf(bond.id), 3);
    EXPECT_EQ(d->count(QStringLiteral("SELECT COUNT(*) FROM inventory_transactions WHERE id LIKE 'ret:%'")), 2);
  }
  // The next completion, on one device, takes under the next cycle everywhere.
  runTask(other->service->completeItem(line, std::nullopt));
  other->sync();
  device_->sync();
  EXPECT_EQ(device_->quantityOf(resin.id), 10);
  // The cycle number must carry across devices: the first device learns of cycle 1 only through
  // the sync, although the completion ran on the other.
  EXPECT_TRUE(ids(*device_, resin.id).contains(QStringLiteral("use:m-resin:1")));
  // The materials' planned columns survived the column-wise consumption marks.
  for (const auto& m : runTask(device_->materials->getForPlanItem(line.id))) {
    EXPECT_TRUE(m.isConsumed()) << m.id.toStdString();
    EXPECT_FALSE(m.itemName.isEmpty()) << m.id.toStdString();
  }
  // The backend kept one row per id, and the author of each from the writer's session.
  const auto moves = device_->moves(resin.id);
  // The queued ledger rows can lack an author, so the moves are read back after a sync, when the
  // server's value has arrived.
  for (const auto& m : moves) EXPECT_TRUE(m.byUserId.has_value()) << m.id.toStdString();
  other.reset();
}

}  // namespace
}  // namespace qiv::test
