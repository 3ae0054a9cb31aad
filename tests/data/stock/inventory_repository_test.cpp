// The item repository and the stock ledger on the real encrypted store: every
// move through the one queue of stock writes, the cached on-hand figure, the
// payloads queued with it, and rows pulled from other devices.

#include "core/utils/clock.h"
#include "data/local/connection.h"
#include "data/sync/sync_clock.h"
#include "domain/stock/inventory_stock.h"
#include "domain/stock/stock_errors.h"
#include "stock_device.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/store_unit.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

// Stamps are whole seconds in UTC because the milliseconds are rebuilt from secondsSinceEpoch. A
// positive argument lies in the past, so wireNow(60) is a minute ago and wireNow(500) is older
// than wireNow(100).
QString wireNow(qint64 secondsAgo = 0) {
  return DateTime::fromMillisecondsSinceEpoch((SyncClock::now().secondsSinceEpoch() - secondsAgo) * 1000, true)
      .toIso8601String();
}

// The helpers reach the store by three routes: create and adjust go through the repository,
// pullMove and pullRemoval apply rows as a pull does, and unheldItem inserts with plain SQL. Only
// the first route goes through the repository's checks, so a test picks its route by which rule it
// means to exercise.
class InventoryRepositoryTest : public StockFixture {
 protected:
  InventoryItem create(const QString& name, qint64 qty, qint64 reorder = 0) {
    return runTask(device_->items->createItem(name, qty, QStringLiteral("pcs"), std::nullopt, reorder));
  }
  // Returns the delta that was applied, which can be smaller than the one asked for, or 0 when
  // nothing was written. A test passes rowId when it needs to repeat a move under a known id.
  qint64 adjust(const QString& id, qint64 delta, const QString& reason = QStringLiteral("adjust"),
                std::optional<QString> rowId = std::nullopt) {
    return runTask(device_->items->adjust(id, delta, reason, rowId, std::nullopt));
  }
  // A ledger row as another device's pull brings it.
  void pullMove(const QString& id, const QString& itemId, qint64 delta,
                const QString& reason = QStringLiteral("adjust"), bool deleted = false) {
    Json row = Json::object();
    row["id"] = id;
    row["item_id"] = itemId;
    row["delta"] = delta;
    // Not a computed balance. The figures the tests expect come from the deltas alone: 5, -8 and 2
    // add up to -1 although each row says 0 here.
    row["resulting_qty"] = 0;
    row["reason"] = reason;
    // The move happened a minute before it arrived, so it is usually older than the opening row of
    // an item the test has just created. It still counts towards the sum.
    row["at"] = wireNow(60);
    row["clinic_id"] = owner_.clinicId;
    row["updated_at"] = wireNow();
    row["deleted"] = deleted;
    onStore(*device_->db, [row](Connection& c) { InventoryLedgerStore::applyRemoteRow(c, row); });
  }
  void pullRemoval(const QString& id) {
    // The other form of deletion: an id and a marker, with none of the ledger columns. pullMove
    // with deleted set brings a full row flagged as deleted instead.
    Json row = {{"id", id.toStdString()}, {"__deleted", true}};
    onStore(*device_->db, [row](Connection& c) { InventoryLedgerStore::applyRemoteRow(c, row); });
  }
  // An item kept by an earlier version: its quantity on the row, no opening row.
  void unheldItem(const QString& id, qint64 quantity) {
    // Going round the ledger is the point here: without a baseline row the quantity column is the
    // only record of what is on hand, and later moves have no sum to start from.
    device_->exec(QStringLiteral("INSERT INTO inventory_items (id, name, quantity, clinic_id, updated_at) VALUES "
                                 "(?, 'Old gauze', ?, ?, 1700000000)"),
                  {id, quantity, owner_.clinicId});
  }
};

TEST_F(InventoryRepositoryTest, CreatingAnItemWritesItsOpeningRowAndItsReceiptAndQueuesNoQuantity) {
  const auto empty = create(QStringLiteral("Gloves"), 0);
  EXPECT_EQ(empty.quantity, 0);
  ASSERT_EQ(device_->moves(empty.id).size(), 1u);
  // The opening row is written for an empty item too, under an id derived from the item's own.
  // That row is what marks the item as held by the ledger.
  EXPECT_EQ(device_->moves(empty.id)[0].id, QStringLiteral("baseline-") + empty.id);

  const auto full = create(QStringLiteral("Composite A2"), 12, 5);
  EXPECT_EQ(full.quantity, 12);
  EXPECT_EQ(device_->quantityOf(full.id), 12);
  const auto moves = device_->moves(full.id);
  // The opening row and the receipt. The receipt alone carries the 12, so the opening row adds 0
  // to the sum.
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(inventory_stock::ledgerSum(moves), 12);
  EXPECT_TRUE(inventory_stock::hasBaseline(full.id, moves));

  const auto items = device_->queued(QStringLiteral("inventory_items"));
  ASSERT_EQ(items.size(), 2u);
  std::vector<std::string> keys;
  // The keys are compared in the order they were written, so moving a column in the payload fails
  // this as surely as adding one. A quantity key must not appear: the figure travels as ledger
  // rows, and a sent quantity would compete with them.
  for (auto it = items[1].begin(); it != items[1].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "unit", "reorder_level", "note", "clinic_id", "updated_at"}));
  const auto ledger = device_->queued(QStringLiteral("inventory_transactions"));
  // One opening row for the gloves, then the opening row and the receipt of the composite, which
  // puts the receipt at index 2.
  ASSERT_EQ(ledger.size(), 3u);
  EXPECT_FALSE(ledger[0].contains("by_user_id"));
  EXPECT_EQ(ledger[2]["reason"], "received");
  EXPECT_EQ(ledger[2]["delta"], 12);
}

TEST_F(InventoryRepositoryTest, RefusedArgumentsNameTheirFieldAndWriteNothing) {
  try {
    // Three spaces rather than an empty string, so the check has to look past whitespace.
    create(QStringLiteral("   "), 1);
    FAIL() << "a blank name was accepted";
  } catch (const StockArgumentError& e) {
    EXPECT_EQ(e.name(), QStringLiteral("name"));
    EXPECT_EQ(e.message(), QStringLiteral("an item needs a name"));
  }
  try {
    create(QStringLiteral("Gauze"), -1);
    FAIL() << "a negative quantity was accepted";
  } catch (const StockRangeError& e) {
    EXPECT_EQ(e.name(), QStringLiteral("quantity"));
    EXPECT_EQ(e.min(), 0);
    // The largest signed 32-bit value, the same limit the ledger puts on a delta.
    EXPECT_EQ(e.max(), 2147483647);
  }
  // Both refusals are covered by one look at the end: had either call written before it threw, an
  // item or a queued entry would be left here.
  EXPECT_EQ(device_->count(QStringLiteral("SELECT COUNT(*) FROM inventory_items")), 0);
  EXPECT_EQ(device_->count(QStringLiteral("SELECT COUNT(*) FROM outbox_entries")), 0);
}

TEST_F(InventoryRepositoryTest, AMoveOutsideTheServerColumnIsRefusedBeforeAnythingIsWrittenOrSent) {
  const auto item = create(QStringLiteral("Gauze"), 0);
  const qint64 before = device_->count(QStringLiteral("SELECT COUNT(*) FROM outbox_entries"));
  // A second ledger store over the same database, engine and session lets the test append a raw
  // move. The repository's adjust would clamp a large take to what is on hand before it got this
  // far.
  InventoryLedgerStore store(*device_->db, *device_->engine, device_->session);
  const auto append = [&](qint64 delta) {
    // appendLocked is called from inside serial, which gives it its turn in the queue of stock
    // writes. Calling it directly would skip that turn.
    return runTask(store.serial<bool>([&store, item, delta]() {
      return store.appendLocked({{QStringLiteral("m") + QString::number(delta), item.id, delta, 0,
                                  QStringLiteral("adjust"), std::nullopt, SyncClock::now(), std::nullopt}});
    }));
  };
  try {
    // 2 to the power 31, one more than a signed 32-bit column can hold.
    append(2147483648LL);
    FAIL() << "a delta past the 32-bit column was accepted";
  } catch (const StockRangeError& e) {
    EXPECT_EQ(e.name(), QStringLiteral("delta"));
    EXPECT_EQ(e.value(), 2147483648LL);
    EXPECT_EQ(e.message(), QStringLiteral("does not fit the server column"));
  }
  EXPECT_EQ(device_->count(QStringLiteral("SELECT COUNT(*) FROM outbox_entries")), before);
  EXPECT_EQ(device_->moves(item.id).size(), 1u);
  // The lowest signed 32-bit value still fits, so the range is not symmetric: -2147483648 is
  // accepted while its positive twin is refused.
  EXPECT_TRUE(append(-2147483648LL));
  // The ledger now sums to -2147483648, yet the cached figure stops at 0.
  EXPECT_EQ(device_->quantityOf(item.id), 0);
}

// A take never goes below what is on hand; a receipt after takes on two
// devices first re-zeroes the ledger.
struct AdjustCase {
  const char* name;
  qint64 start;
  qint64 ledgerDrift;  // a pulled move of another device first
  qint64 delta;
  // What adjust returns, with its sign: the part of delta that really moved.
  qint64 applied;
  qint64 onHand;
  // Rows written by the adjust call alone: 0 when nothing moves, 2 when a count has to come before
  // the receipt.
  int rowsAdded;
};

class AdjustCases : public InventoryRepositoryTest, public ::testing::WithParamInterface<AdjustCase> {};

TEST_P(AdjustCases, TakesAreClampedAndReceiptsReZeroANegativeLedger) {
  const AdjustCase& k = GetParam();
  const auto item = create(QStringLiteral("Gauze"), k.start);
  if (k.ledgerDrift) pullMove(QStringLiteral("other-device"), item.id, k.ledgerDrift);
  // Measured after the pulled move, so that only the rows adjust writes are counted.
  const size_t before = device_->moves(item.id).size();
  EXPECT_EQ(adjust(item.id, k.delta, QStringLiteral("used")), k.applied);
  EXPECT_EQ(device_->quantityOf(item.id), k.onHand);
  const auto moves = device_->moves(item.id);
  EXPECT_EQ(int(moves.size() - before), k.rowsAdded);
  if (k.rowsAdded == 2) {
    // The re-zeroing count stands a second before the receipt.
    const InventoryTransaction* rezero = nullptr;
    // Both pointers point into moves, which has to stay unchanged while they are in use.
    const InventoryTransaction* receipt = nullptr;
    for (const auto& m : moves) {
      if (m.reason == QStringLiteral("count")) rezero = &m;
      if (m.reason == QStringLiteral("used") && m.delta == k.applied) receipt = &m;
    }
    ASSERT_TRUE(rezero && receipt);
    // The count cancels the whole negative sum. With a start of 0 and a drift of -2 it writes +2,
    // and the receipt of 4 then leaves 4 on hand instead of 2.
    EXPECT_EQ(rezero->delta, -(k.start + k.ledgerDrift));
    // A count takes in the moves of its own second, so with equal stamps the receipt could be
    // swallowed by the count. One second apart keeps it after.
    EXPECT_EQ(receipt->at.secondsSinceEpoch() - rezero->at.secondsSinceEpoch(), 1);
  }
}

// Taking 5 from 3 applies -3 and ends at 0, and taking 5 from nothing applies 0 and adds no row.
// Receiving 4 over a ledger at -2 adds a count and the receipt, while over a ledger at exactly 0
// the receipt is enough.
INSTANTIATE_TEST_SUITE_P(Stock, AdjustCases,
                         ::testing::Values(AdjustCase{"takeMoreThanOnHand", 3, 0, -5, -3, 0, 1},
                                           AdjustCase{"takeWithNothingOnHand", 0, 0, -5, 0, 0, 0},
                                           AdjustCase{"takeWithin", 12, 0, -5, -5, 7, 1},
                                           AdjustCase{"receiveOverNegativeLedger", 0, -2, 4, 4, 4, 2},
                                           AdjustCase{"receiveOverZero", 0, 0, 4, 4, 4, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InventoryRepositoryTest, AMoveIdTheLedgerHoldsWritesNothingEvenWhenThatRowIsDeleted) {
  const auto item = create(QStringLiteral("Gauze"), 10);
  EXPECT_EQ(adjust(item.id, -2, QStringLiteral("used"), QStringLiteral("use:m1:0")), -2);
  // The same id again returns 0 and leaves the 8 in place, which is what lets a caller repeat a
  // move without knowing whether the first attempt landed.
  EXPECT_EQ(adjust(item.id, -2, QStringLiteral("used"), QStringLiteral("use:m1:0")), 0);
  pullMove(QStringLiteral("gone-move"), item.id, 0, QStringLiteral("adjust"), true);
  // A deleted row still occupies its id. If it did not, this call would add 3 and the last check
  // would read 11.
  EXPECT_EQ(adjust(item.id, 3, QStringLiteral("adjust"), QStringLiteral("gone-move")), 0);
  EXPECT_EQ(device_->quantityOf(item.id), 8);
}

TEST_F(InventoryRepositoryTest, ACountWritesTheDifferenceToTheLedgerSumOrToAnOldItemsQuantity) {
  const auto held = create(QStringLiteral("Gauze"), 0);
  pullMove(QStringLiteral("drift"), held.id, -2);
  // The difference is taken from the ledger sum of -2, not from the cached figure of 0: 7 - (-2) =
  // 9. Writing 7 would leave the sum at 5.
  EXPECT_EQ(runTask(device_->items->count(held.id, 7)), 9);
  EXPECT_EQ(device_->quantityOf(held.id), 7);
  EXPECT_EQ(runTask(device_->items->count(held.id, 7)), 0);

  unheldItem(QStringLiteral("old"), 4);
  // With no opening row there is no sum to compare with, so the count measures from the quantity
  // on the row: 7 - 4 = 3.
  EXPECT_EQ(runTask(device_->items->count(QStringLiteral("old"), 7)), 3);
  EXPECT_EQ(device_->quantityOf(QStringLiteral("old")), 7);
}

// Moves are stamped in whole seconds and a count's id is random to the moves
// around it: a move of the count's own second is one it saw, whatever the
// ids, and a move the desk makes after its count, in the same second, comes
// after it. The ledger's figure and the domain's reading of the same rows agree.
TEST_F(InventoryRepositoryTest, ACountTakesInTheMovesOfItsOwnSecondAndAMoveMadeAfterItFollowsIt) {
  const DateTime countedAt = DateTime::fromMillisecondsSinceEpoch(1767000000000LL, true);
  const auto pull = [&](const QString& id, const QString& itemId, qint64 delta, qint64 resulting, const char* reason,
                        int second) {
    const Json row = {{"id", id},
                      {"item_id", itemId},
                      {"delta", delta},
                      {"resulting_qty", resulting},
                      {"reason", reason},
                      {"at", countedAt.add(std::chrono::seconds(second)).toIso8601String()},
                      {"clinic_id", owner_.clinicId},
                      {"updated_at", wireNow()},
                      {"deleted", false}};
    onStore(*device_->db, [row](Connection& c) { InventoryLedgerStore::applyRemoteRow(c, row); });
  };
  struct Case {
    const char* what;
    const char* moveId;
    int second;  // of the use of 5, against the count of 9
    qint64 stock;
  };
  // The receipt of 14 and the count of -5 give 9. A use up to and including the count's second is
  // already in that 9; one a second later takes it to 4. The prefixes 0 and z sort on either side
  // of the count's m, so an order by id would show up as a wrong figure.
  const Case pulled[] = {{"its id before the count's, same second", "0-use", 0, 9},
                         {"its id after the count's, same second", "z-use", 0, 9},
                         {"a second before, its id after", "z-use", -1, 9},
                         {"a second after, its id before", "0-use", 1, 4}};
  for (const Case& k : pulled) {
    SCOPED_TRACE(k.what);
    const auto item = create(QStringLiteral("Gauze"), 0);
    pull(QStringLiteral("m-receipt-") + item.id, item.id, 14, 14, "received", -10);
    pull(QStringLiteral("m-count-") + item.id, item.id, -5, 9, "count", 0);
    // The item's id is appended to keep the row ids distinct between cases. A repeated id would
    // move the row from the earlier item instead of adding one.
    pull(QString::fromLatin1(k.moveId) + item.id, item.id, -5, 0, "used", k.second);
    EXPECT_EQ(device_->quantityOf(item.id), k.stock);
    EXPECT_EQ(inventory_stock::ledgerSum(device_->moves(item.id)), k.stock);
  }

  // This desk counts and then takes 2 within one second, the take's id on
  // either side of the count's.
  ClockOverride clock(DateTime::now().truncatedToSeconds());
  for (const char* takeId : {"00000000-0000-4000-8000-000000000000", "ffffffff-ffff-4fff-bfff-ffffffffffff"}) {
    SCOPED_TRACE(takeId);
    const auto item = create(QStringLiteral("Cotton"), 12);
    adjust(item.id, -5, QStringLiteral("used"));
    // 12 less 5 is 7, so counting 9 writes +2. The take of 2 that follows must bring it to 7; if
    // the count swallowed it, the figure would stay at 9.
    EXPECT_EQ(runTask(device_->items->count(item.id, 9)), 2);
    EXPECT_EQ(adjust(item.id, -2, QStringLiteral("used"), QString::fromLatin1(takeId)), -2);
    EXPECT_EQ(device_->quantityOf(item.id), 7);
    EXPECT_EQ(inventory_stock::ledgerSum(device_->moves(item.id)), 7);
    // A recount in the same second is the latest count.
    EXPECT_EQ(runTask(device_->items->count(item.id, 11)), 4);
    EXPECT_EQ(device_->quantityOf(item.id), 11);
    EXPECT_EQ(inventory_stock::ledgerSum(device_->moves(item.id)), 11);
  }
}

TEST_F(InventoryRepositoryTest, DetailsDeletionAndRestore) {
  auto item = create(QStringLiteral("Gauze"), 5, 2);
  const qint64 queuedBefore = device_->count(QStringLiteral("SELECT COUNT(*) FROM outbox_entries"));
  // Saving details that have not changed queues nothing, so the count of outbox entries stays as
  // it was.
  runTask(device_->items->updateDetails(item));
  EXPECT_EQ(device_->count(QStringLiteral("SELECT COUNT(*) FROM outbox_entries")), queuedBefore);
  item.name = QStringLiteral("Sterile gauze");
  // A note of spaces only is stored as no note at all.
  item.note = QStringLiteral("   ");
  item.quantity = 99;  // never written here
  runTask(device_->items->updateDetails(item));
  const auto listed = runTask(device_->items->getAllItems());
  ASSERT_EQ(listed.size(), 1);
  EXPECT_EQ(listed[0].name, QStringLiteral("Sterile gauze"));
  EXPECT_EQ(listed[0].quantity, 5);
  EXPECT_FALSE(listed[0].note.has_value());

  EXPECT_TRUE(runTask(device_->items->deleteItem(item.id)));
  EXPECT_FALSE(runTask(device_->items->deleteItem(item.id)));
  EXPECT_TRUE(runTask(device_->items->getAllItems()).isEmpty());
  // A deleted item takes no moves. The quantity of 5 after the restore shows that this +1 was not
  // kept for later either.
  EXPECT_EQ(adjust(item.id, 1), 0);
  EXPECT_TRUE(runTask(device_->items->restoreItem(item.id)));
  // value(0) yields a default item when the list is empty, so a failed restore shows as a wrong
  // quantity and not as an out-of-range access.
  EXPECT_EQ(runTask(device_->items->getAllItems()).value(0).quantity, 5);
  const auto payloads = device_->queued(QStringLiteral("inventory_items"));
  std::vector<std::string> keys;
  for (auto it = payloads.back().begin(); it != payloads.back().end(); ++it) keys.push_back(it.key());
  // A restore is sent as a change to one column. The name travels with it but is not listed in
  // changed_columns, and changed_from rides along at the end.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "deleted", "clinic_id", "updated_at", "changed_columns",
                                            "changed_from"}));
  EXPECT_EQ(payloads.back()["changed_columns"], Json::array({"deleted"}));
}

TEST_F(InventoryRepositoryTest, PulledLedgerRowsKeepTheCachedFigure) {
  const auto item = create(QStringLiteral("Gauze"), 0);
  pullMove(QStringLiteral("a"), item.id, 5);
  pullMove(QStringLiteral("b"), item.id, -8);
  pullMove(QStringLiteral("c"), item.id, 2);
  EXPECT_EQ(inventory_stock::ledgerSum(device_->moves(item.id)), -1);
  // The clamp applies to the finished sum, not to each step. Clamping along the way would go 5, 0,
  // 2 and show 2 here, where the sum is -1.
  EXPECT_EQ(device_->quantityOf(item.id), 0);
  pullMove(QStringLiteral("d"), item.id, 3);
  // Recomputed from the ledger: -1 + 3 = 2. Adding 3 to the cached 0 would give 3.
  EXPECT_EQ(device_->quantityOf(item.id), 2);

  // A move that changes items recounts both.
  const auto other = create(QStringLiteral("Cotton"), 0);
  pullMove(QStringLiteral("d"), other.id, 3);
  // Without the 3 the first item's sum is -1 again, so its figure falls back to 0. Recounting only
  // the new owner would leave it at 2.
  EXPECT_EQ(device_->quantityOf(item.id), 0);
  EXPECT_EQ(device_->quantityOf(other.id), 3);

  // The opening row removed: the item is no longer held and keeps its figure.
  pullRemoval(QStringLiteral("baseline-") + other.id);
  pullMove(QStringLiteral("e"), other.id, 10);
  // The remaining rows add up to 13, but without an opening row that sum is not trusted to be
  // complete, so the figure is left alone.
  EXPECT_EQ(device_->quantityOf(other.id), 3);

  // A move of an old item leaves its quantity alone.
  unheldItem(QStringLiteral("old"), 4);
  pullMove(QStringLiteral("f"), QStringLiteral("old"), -1);
  EXPECT_EQ(device_->quantityOf(QStringLiteral("old")), 4);
}

TEST_F(InventoryRepositoryTest, PulledItemRowsLoseToANewerLocalRowAndTakeTheirQuantityFromTheLedger) {
  const auto pull = [this](const Json& row) {
    onStore(*device_->db, [row](Connection& c) { OfflineInventoryRepository::applyRemote(c, row); });
  };
  // The ledger arrived before its item.
  pullMove(QStringLiteral("baseline-x"), QStringLiteral("x"), 0, QStringLiteral("baseline"));
  pullMove(QStringLiteral("r"), QStringLiteral("x"), 6, QStringLiteral("received"));
  const std::string stamp = wireNow(100).toStdString();
  pull({{"id", "x"},
        {"name", "Floss"},
        {"quantity", 40},
        {"clinic_id", owner_.clinicId.toStdString()},
        {"updated_at", stamp}});
  // The 40 on the item row is ignored: the opening row and the receipt give 0 + 6.
  EXPECT_EQ(device_->quantityOf(QStringLiteral("x")), 6);
  // Same stamp applies; an older one is ignored.
  pull({{"id", "x"}, {"name", "Dental floss"}, {"clinic_id", owner_.clinicId.toStdString()}, {"updated_at", stamp}});
  // Pulled last on purpose: if the stamps were not compared, this older row would overwrite the
  // newer name.
  pull({{"id", "x"},
        {"name", "Old name"},
        {"clinic_id", owner_.clinicId.toStdString()},
        {"updated_at", wireNow(500).toStdString()}});
  EXPECT_EQ(runTask(device_->items->getAllItems()).value(0).name, QStringLiteral("Dental floss"));
}

TEST_F(InventoryRepositoryTest, TwoTakesQueuedAtOnceSeeEachOther) {
  const auto item = create(QStringLiteral("Gauze"), 1);
  // Both takes are asked for before either is waited on. If each read the one piece on hand before
  // the other wrote, they would return -2 together; taking turns, one gets -1 and the other 0.
  auto first = device_->items->adjust(item.id, -1, QStringLiteral("used"), std::nullopt, std::nullopt);
  auto second = device_->items->adjust(item.id, -1, QStringLiteral("used"), std::nullopt, std::nullopt);
  EXPECT_EQ(runTask(std::move(first)) + runTask(std::move(second)), -1);
  EXPECT_EQ(device_->quantityOf(item.id), 0);
}

}  // namespace
}  // namespace qiv::test
