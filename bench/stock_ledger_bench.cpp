// The stock ledger: a replay of 100,000 pulled moves over 500 items applied
// on the real encrypted store as a pulled page is (each row read against the
// stored one and the item's cached on-hand figure kept), against inserting
// the same rows plainly in one transaction; and the running balance of one
// item's 10,000 moves, as the history sheet shows it, against a plain sum.

#include "bench_goal.h"
#include "bench_patients.h"

#include "core/utils/json.h"
#include "data/local/connection.h"
#include "data/local/tables/inventory_items_table.h"
#include "data/local/tables/inventory_transactions_table.h"
#include "data/stock/inventory_ledger_store.h"
#include "domain/stock/inventory_stock.h"

namespace qiv::bench {
namespace {

constexpr int kItems = 500;
constexpr int kMoves = 100000;
const DateTime kStart = DateTime::fromMillisecondsSinceEpoch(1734400000000, true);

QString itemId(int i) { return QStringLiteral("item-%1").arg(i); }

std::vector<Json> pulledMoves(const QString& clinicId) {
  std::vector<Json> rows;
  rows.reserve(kMoves);
  for (int i = 0; i < kMoves; ++i) {
    const DateTime at = kStart.add(std::chrono::seconds(i));
    Json row = Json::object();
    row["id"] = QStringLiteral("mv-%1").arg(i);
    row["item_id"] = itemId(i % kItems);
    const bool receipt = (i / kItems) % 4 == 0;
    row["delta"] = receipt ? 7 : -2;
    row["resulting_qty"] = 0;
    row["reason"] = receipt ? "received" : "used";
    row["note"] = nullptr;
    row["at"] = at.toIso8601String();
    row["by_user_id"] = "user-1";
    row["clinic_id"] = clinicId;
    row["updated_at"] = at.toIso8601String();
    row["deleted"] = false;
    rows.push_back(std::move(row));
  }
  return rows;
}

void ledgerReplay() {
  BenchDevice device;
  const QString clinic = device.session.clinicId;
  device.run([clinic](Connection& c) {
    c.transaction([clinic](Connection& t) {
      for (int i = 0; i < kItems; ++i) {
        t.insert(InventoryItemsCompanion::insert(itemId(i), QStringLiteral("Item %1").arg(i), clinic, kStart));
        t.insert(InventoryTransactionsCompanion::insert(QStringLiteral("baseline-") + itemId(i), itemId(i), 0, 0,
                                                        kStart, clinic, kStart));
      }
    });
    return 0;
  });
  const std::vector<Json> rows = pulledMoves(clinic);
  std::vector<InventoryTransactionsCompanion> plain;
  plain.reserve(rows.size());
  // The same rows under ids of their own, so both passes of a pair write new rows.
  for (const Json& r : rows) {
    auto row = *InventoryTransactionsCompanion::fromPulled(r);
    row.id = QStringLiteral("pl-") + *row.id.value();
    plain.push_back(std::move(row));
  }
  const auto clear = [&device] {
    device.run([](Connection& c) {
      c.execute(QStringLiteral("DELETE FROM inventory_transactions WHERE id LIKE 'mv-%' OR id LIKE 'pl-%'"));
      c.execute(QStringLiteral("UPDATE inventory_items SET quantity = 0"));
      return 0;
    });
  };
  const Paired paired = interleave(
      3,
      [&] {
        device.run([&rows](Connection& c) {
          c.transaction([&rows](Connection& t) {
            for (const Json& r : rows) InventoryLedgerStore::applyRemoteRow(t, r);
          });
          return 0;
        });
      },
      [&] {
        device.run([&plain](Connection& c) {
          c.transaction([&plain](Connection& t) {
            for (const auto& r : plain) t.insert(r);
          });
          return 0;
        });
      },
      clear);
  // Each item got 50 receipts of 7 and 150 uses of 2: 50 on hand.
  device.run([&rows](Connection& c) {
    c.transaction([&rows](Connection& t) {
      for (const Json& r : rows) InventoryLedgerStore::applyRemoteRow(t, r);
    });
    return 0;
  });
  const qint64 wrong = device.run([](Connection& c) {
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM inventory_items WHERE quantity <> 50")).toInteger();
  });
  if (wrong != 0) qFatal("cached on-hand figures are wrong");
  report({QStringLiteral("stock ledger replay, 100,000 pulled moves over 500 items"), millis(paired.subject),
          millis(paired.baseline), ratioText(paired.ratio), QStringLiteral("< 6x the plain inserts"),
          paired.ratio.median < 6});
}
QIV_BENCH_GOAL(ledgerReplay);

void runningBalance() {
  std::vector<InventoryTransaction> moves;
  moves.reserve(10000);
  for (int i = 9999; i >= 0; --i)
    moves.push_back({QStringLiteral("mv-%1").arg(i), QStringLiteral("item"), i % 3 == 0 ? 5 : -1, 0,
                     i == 0 ? QStringLiteral("baseline") : QStringLiteral("used"), std::nullopt,
                     kStart.add(std::chrono::seconds(i)), std::nullopt});
  qint64 seen = 0, plain = 0;
  const Paired paired = interleave(
      31,
      [&] {
        const auto lines = inventory_stock::withRunningBalance(moves);
        seen += lines.front().balance;
      },
      [&] {
        qint64 sum = 0;
        for (const auto& m : moves) sum += m.delta;
        plain += sum;
      });
  if (seen == 0 && plain == 0) qFatal("nothing was summed");
  report({QStringLiteral("running balance of one item, 10,000 moves"), millis(paired.subject), millis(paired.baseline),
          ratioText(paired.ratio), QStringLiteral("< 10 ms"), paired.subject.median < 0.010});
}
QIV_BENCH_GOAL(runningBalance);

}  // namespace
}  // namespace qiv::bench
