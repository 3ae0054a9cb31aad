// Two desks of a clinic count one item's stock ("On hand") through the local
// backend. A count states what is on hand: the stock after it is what was
// counted, the moves after it add to it, and it is never added up with
// another count. Two counts of the same stock, made on two desks that did
// not see each other's, are told on the desk that sends later, whose member
// keeps one, also when the other's count came in while desk 2's dialog was
// open over the stock before it; a count made over the other desk's count
// replaces it.

#include "core/utils/clock.h"
#include "data/sync/both_changed.h"
#include "domain/stock/inventory_edit_save.h"
#include "domain/stock/inventory_stock.h"
#include "stock_device.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QUuid>
#include <algorithm>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

struct TwoCounts {
  const char* name;
  bool online;  // desk 2 pulls desk 1's count before its own
  // Desk 2's step: a count, or (when none) a take of 5 made before desk 1 counted.
  std::optional<qint64> secondCount;
  bool told;
  bool keepMine = false;
  qint64 stands;  // on hand on the server's ledger and both desks, after any choice
  // Desk 2 counts over the count its dialog opened over, before desk 1 counted.
  bool overOpened = false;
};

using StockCountsTwoDevicesTest = StockFixture;

TEST_F(StockCountsTwoDevicesTest, ACountIsACountAndTwoDesksCountsOfOneStockAreTold) {
  auto b = newDevice(QStringLiteral("front-desk"), owner_);
  const std::vector<TwoCounts> cases{
      {"offline: 111 here, 222 there, desk 2 keeps its own", false, 222, true, true, 222},
      {"offline: 111 here, 222 there, desk 2 keeps desk 1's", false, 222, true, false, 111},
      {"online: desk 2 counts 222 after it pulled desk 1's 111", true, 222, false, false, 222},
      {"offline: desk 2 took 5 before desk 1 counted 111", false, std::nullopt, false, false, 111},
      {"online: desk 2's dialog opened over 17, then desk 1's 111 came in, desk 2 saves 222", true, 222, true, false,
       111, true},
      {"online: desk 2's dialog opened over 17, then desk 1's 111 came in, desk 2 saves 222 and keeps its own", true,
       222, true, true, 222, true},
  };
  for (const TwoCounts& c : cases) {
    SCOPED_TRACE(c.name);
    // The item is made a minute ago with 17 boxes; the steps follow in that order.
    const DateTime now = DateTime::now().truncatedToSeconds();
    const InventoryItem gloves = [&] {
      const ClockOverride made(now.subtract(60s));
      return runTask(device_->items->createItem(QStringLiteral("Gloves"), 17, QStringLiteral("box"), std::nullopt, 0));
    }();
    device_->sync();
    b->sync();
    const std::optional<QString> opened = runTask(b->items->latestCountId(gloves.id));
    if (!c.secondCount) {
      const ClockOverride before(now.subtract(20s));
      runTask(b->items->adjust(gloves.id, -5, QStringLiteral("used"), std::nullopt, std::nullopt));
    }
    {
      const ClockOverride at(now.subtract(10s));
      runTask(device_->items->count(gloves.id, 111));
    }
    if (c.online) {
      device_->sync();
      b->sync();
      EXPECT_EQ(b->quantityOf(gloves.id), 111);
    }
    if (c.secondCount) runTask(b->items->count(gloves.id, *c.secondCount, c.overOpened ? opened : std::nullopt));
    device_->sync();
    b->sync();
    device_->sync();

    const std::vector<both_changed::WaitingValue> waiting = runTask(b->engine->bothChangedValues());
    EXPECT_TRUE(runTask(device_->engine->bothChangedValues()).empty());
    if (c.told) {
      ASSERT_EQ(waiting.size(), 1u);
      EXPECT_EQ(waiting.front().table, QStringLiteral("inventory_transactions"));
      EXPECT_EQ(waiting.front().column, QStringLiteral("resulting_qty"));
      EXPECT_EQ(waiting.front().mine, Json(222));
      EXPECT_EQ(waiting.front().theirs, Json(111));
      // Until the choice both desks hold the count the server took, never a sum of the two.
      EXPECT_EQ(device_->quantityOf(gloves.id), 111);
      EXPECT_EQ(b->quantityOf(gloves.id), 111);
      runTask(b->engine->keepBothChanged(waiting.front().id, c.keepMine));
      b->sync();
      device_->sync();
    } else {
      EXPECT_TRUE(waiting.empty());
    }
    EXPECT_TRUE(runTask(b->engine->bothChangedValues()).empty());
    // The two counts met in one row: the count that stands records its own
    // change over the 17 both were made on, whichever desk's it is.
    if (c.told) {
      std::vector<Json> counts;
      for (const Json& r : standIn_->rows(QStringLiteral("inventory_transactions")))
        if (r.value("item_id", Json()) == Json(gloves.id.toStdString()) && r.value("reason", Json()) == Json("count"))
          counts.push_back(r);
      ASSERT_EQ(counts.size(), 1u);
      EXPECT_EQ(counts.front().value("resulting_qty", Json()), Json(c.stands)) << counts.front().dump();
      EXPECT_EQ(counts.front().value("delta", Json()), Json(c.stands - 17)) << counts.front().dump();
    }
    for (StockDevice* desk : {device_.get(), b.get()}) {
      SCOPED_TRACE(desk == b.get() ? "desk 2" : "desk 1");
      EXPECT_EQ(desk->quantityOf(gloves.id), c.stands);
      EXPECT_EQ(inventory_stock::onHand(desk->moves(gloves.id)), c.stands);
      if (c.told)
        for (const InventoryTransaction& m : desk->moves(gloves.id))
          if (m.reason == InventoryTxnReason::count) EXPECT_EQ(m.delta, c.stands - 17) << m.id.toStdString();
      EXPECT_EQ(desk->outboxCount(), 0);
    }
  }
}

// A count that finds the stock as the desk shows it is a count all the same.
// Desk 1 counts 111 of the 17 boxes; desk 2 counts the stock its store shows,
// before or after desk 1, having pulled desk 1's count first or not, also by
// saving its item dialog over the figure it shows, nothing else changed.
// Unseen, the two counts meet and the desk that sends later is asked; seen,
// the later count follows the earlier. Either way both counts are on the ledger.
struct CountAsShown {
  const char* name;
  bool desk2First;  // desk 2 counts before desk 1
  bool pulled;      // the desk that counts second pulled the other's count first
  int askedDesk;    // 0: nobody is asked
  qint64 mine;      // of the asked desk
  qint64 theirs;
  bool keepMine;
  qint64 stands;
  int countsOnTheLedger;
  // Desk 2 counts through its item dialog's Save, over the item as its page listed it.
  bool throughDialog = false;
};

TEST_F(StockCountsTwoDevicesTest, ACountThatFindsTheStockAsShownIsWeighedAgainstAnotherDesksCount) {
  auto b = newDevice(QStringLiteral("front-desk"), owner_);
  const std::vector<CountAsShown> cases{
      {"desk 1 counts 111, then desk 2, not pulled, counts the 17 it shows and keeps its own", false, false, 2, 17, 111,
       true, 17, 1},
      {"desk 1 counts 111, then desk 2, not pulled, counts the 17 it shows and keeps desk 1's", false, false, 2, 17,
       111, false, 111, 1},
      {"desk 1 counts 111, then desk 2, pulled, counts the 111 it shows", false, true, 0, 0, 0, false, 111, 2},
      {"desk 2 counts the 17 it shows, then desk 1, not pulled, counts 111 and keeps its own", true, false, 1, 111, 17,
       true, 111, 1},
      {"desk 2 counts the 17 it shows, then desk 1, pulled, counts 111", true, true, 0, 0, 0, false, 111, 2},
      {"desk 1 counts 111, then desk 2, not pulled, saves its item dialog over the 17 it shows and keeps its own",
       false, false, 2, 17, 111, true, 17, 1, true},
      {"desk 2 saves its item dialog over the 17 it shows, then desk 1, not pulled, counts 111 and keeps its own", true,
       false, 1, 111, 17, true, 111, 1, true},
  };
  for (const CountAsShown& c : cases) {
    SCOPED_TRACE(c.name);
    const DateTime now = DateTime::now().truncatedToSeconds();
    const InventoryItem gloves = [&] {
      const ClockOverride made(now.subtract(60s));
      return runTask(device_->items->createItem(QStringLiteral("Gloves"), 17, QStringLiteral("box"), std::nullopt, 0));
    }();
    device_->sync();
    b->sync();
    // Desk 2 counts what its store shows on hand.
    const auto desk2Counts = [&] {
      const ClockOverride at(now.subtract(c.desk2First ? 20s : 10s));
      if (!c.throughDialog) {
        EXPECT_EQ(runTask(b->items->count(gloves.id, b->quantityOf(gloves.id))), 0);
        return;
      }
      std::optional<InventoryItem> shown;
      for (const InventoryItem& item : runTask(b->items->getAllItems()))
        if (item.id == gloves.id) shown = item;
      ASSERT_TRUE(shown);
      const std::optional<QString> opened = runTask(b->items->latestCountId(gloves.id));
      const InventoryItemForm form{shown->name, shown->quantity, shown->reorderLevel, shown->unit, shown->note};
      runTask(saveInventoryEdit(*b->items, InventoryEdit{*shown, form}, opened));
    };
    const auto desk1Counts = [&] {
      const ClockOverride at(now.subtract(c.desk2First ? 10s : 20s));
      runTask(device_->items->count(gloves.id, 111));
    };
    StockDevice& first = c.desk2First ? *b : *device_;
    StockDevice& second = c.desk2First ? *device_ : *b;
    if (c.desk2First) desk2Counts();
    else desk1Counts();
    first.sync();
    if (c.pulled) second.sync();
    if (c.desk2First) desk1Counts();
    else desk2Counts();
    second.sync();
    first.sync();
    second.sync();

    for (StockDevice* desk : {device_.get(), b.get()}) {
      const int number = desk == device_.get() ? 1 : 2;
      SCOPED_TRACE(number == 1 ? "desk 1 asked?" : "desk 2 asked?");
      const std::vector<both_changed::WaitingValue> waiting = runTask(desk->engine->bothChangedValues());
      if (number != c.askedDesk) {
        EXPECT_TRUE(waiting.empty());
        continue;
      }
      EXPECT_EQ(waiting.size(), 1u);
      if (waiting.size() != 1u) continue;
      EXPECT_EQ(waiting.front().table, QStringLiteral("inventory_transactions"));
      EXPECT_EQ(waiting.front().column, QStringLiteral("resulting_qty"));
      EXPECT_EQ(waiting.front().mine, Json(c.mine));
      EXPECT_EQ(waiting.front().theirs, Json(c.theirs));
      runTask(desk->engine->keepBothChanged(waiting.front().id, c.keepMine));
      desk->sync();
      (desk == device_.get() ? b : device_)->sync();
    }

    int serverCounts = 0;
    std::optional<qint64> lastCounted;
    for (const Json& row : standIn_->rows(QStringLiteral("inventory_transactions")))
      if (jsonString(row, "item_id") == gloves.id && jsonString(row, "reason") == QStringLiteral("count") &&
          row.value("deleted", Json()) != Json(true)) {
        ++serverCounts;
        lastCounted = row.value("resulting_qty", Json()).get<qint64>();
      }
    EXPECT_EQ(serverCounts, c.countsOnTheLedger);
    EXPECT_EQ(lastCounted, std::optional<qint64>(c.stands));
    for (StockDevice* desk : {device_.get(), b.get()}) {
      SCOPED_TRACE(desk == b.get() ? "desk 2" : "desk 1");
      const std::vector<InventoryTransaction> moves = desk->moves(gloves.id);
      EXPECT_EQ(std::count_if(moves.begin(), moves.end(),
                              [](const InventoryTransaction& m) { return m.reason == QStringLiteral("count"); }),
                c.countsOnTheLedger);
      EXPECT_EQ(desk->quantityOf(gloves.id), c.stands);
      EXPECT_EQ(inventory_stock::onHand(moves), c.stands);
      EXPECT_TRUE(runTask(desk->engine->bothChangedValues()).empty());
      EXPECT_EQ(desk->outboxCount(), 0);
    }
  }
}

// A count made after a use that a desk whose clock runs ahead stamped later
// than the count's own time: the count, made over the stock that use left,
// states what is on hand, and the use is not taken off it again.
TEST_F(StockCountsTwoDevicesTest, ACountAfterAPulledUseStampedAheadStatesTheStock) {
  auto b = newDevice(QStringLiteral("front-desk"), owner_);
  for (const int aheadMinutes : {3, 10}) {
    SCOPED_TRACE(aheadMinutes);
    const DateTime now = DateTime::now().truncatedToSeconds();
    const InventoryItem gloves = [&] {
      const ClockOverride made(now.subtract(60s));
      return runTask(device_->items->createItem(QStringLiteral("Gloves"), 17, QStringLiteral("box"), std::nullopt, 0));
    }();
    device_->sync();
    b->sync();
    {
      const ClockOverride ahead(now.add(std::chrono::minutes(aheadMinutes)));
      runTask(device_->items->adjust(gloves.id, -5, QStringLiteral("used"), std::nullopt, std::nullopt));
    }
    device_->sync();
    b->sync();
    ASSERT_EQ(b->quantityOf(gloves.id), 12);
    const std::optional<QString> shown = runTask(b->items->latestCountId(gloves.id));
    {
      const ClockOverride at(now.add(5s));
      runTask(b->items->count(gloves.id, 30, shown));
    }
    b->sync();
    device_->sync();
    for (StockDevice* desk : {device_.get(), b.get()}) {
      SCOPED_TRACE(desk == b.get() ? "desk 2" : "desk 1");
      EXPECT_EQ(desk->quantityOf(gloves.id), 30);
      EXPECT_EQ(inventory_stock::onHand(desk->moves(gloves.id)), 30);
      EXPECT_TRUE(runTask(desk->engine->bothChangedValues()).empty());
      EXPECT_EQ(desk->outboxCount(), 0);
    }
  }
}

// A move states the level it leaves over the clinic's moves as they stand:
// desk 1 receives 10 of the 17 boxes; desk 2, its clock seconds behind, uses
// 2, not having pulled the receipt or having pulled it. Once both desks have
// each other's move, each move's level follows the moves before it in the
// stock, whichever desk stamped it and whatever that desk saw.
struct UseOverAReceipt {
  const char* name;
  std::chrono::seconds behind;  // desk 2's use is stamped this long before now
  bool pulled;                  // desk 2 pulled the receipt before its use
  qint64 useLeaves;
  qint64 receiptLeaves;
};

TEST_F(StockCountsTwoDevicesTest, EachMoveStatesTheLevelItLeavesOverTheClinicsMoves) {
  auto b = newDevice(QStringLiteral("front-desk"), owner_);
  const std::vector<UseOverAReceipt> cases{
      {"desk 2 seconds behind, not pulled: its use after the receipt", 5s, false, 25, 27},
      {"desk 2 seconds behind, pulled: its use after the receipt", 5s, true, 25, 27},
      {"desk 2 40 seconds behind, not pulled: its use stamped before the receipt", 40s, false, 15, 25},
  };
  for (const UseOverAReceipt& c : cases) {
    SCOPED_TRACE(c.name);
    const DateTime now = DateTime::now().truncatedToSeconds();
    const InventoryItem gloves = [&] {
      const ClockOverride made(now.subtract(60s));
      return runTask(device_->items->createItem(QStringLiteral("Gloves"), 17, QStringLiteral("box"), std::nullopt, 0));
    }();
    device_->sync();
    b->sync();
    const QString receipt = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString use = QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
      const ClockOverride at(now.subtract(20s));
      runTask(device_->items->adjust(gloves.id, 10, QStringLiteral("received"), receipt, std::nullopt));
    }
    device_->sync();
    if (c.pulled) b->sync();
    {
      const ClockOverride at(now.subtract(c.behind));
      runTask(b->items->adjust(gloves.id, -2, QStringLiteral("used"), use, std::nullopt));
    }
    b->sync();
    device_->sync();
    for (StockDevice* desk : {device_.get(), b.get()}) {
      SCOPED_TRACE(desk == b.get() ? "desk 2" : "desk 1");
      EXPECT_EQ(desk->quantityOf(gloves.id), 25);
      const std::vector<InventoryTransaction> moves = desk->moves(gloves.id);
      EXPECT_EQ(inventory_stock::onHand(moves), 25);
      const auto levelOf = [&](const QString& id) -> std::optional<qint64> {
        for (const InventoryTransaction& m : moves)
          if (m.id == id) return m.resultingQty;
        return std::nullopt;
      };
      EXPECT_EQ(levelOf(use), std::optional<qint64>(c.useLeaves));
      EXPECT_EQ(levelOf(receipt), std::optional<qint64>(c.receiptLeaves));
      EXPECT_EQ(desk->outboxCount(), 0);
    }
  }
}

}  // namespace
}  // namespace qiv::test
