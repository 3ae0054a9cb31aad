// The stock ledger: a replay of 100,000 pulled moves over 500 items applied
// on the real encrypted store as a pull applies them (pages of the pull's size
// through the engine's page apply, each row read against the stored one and
// the item's cached on-hand figure kept, the pass holding the large page
// cache), against inserting the same rows plainly page by page under the same
// cache; its worst round against its median; and the running balance of one
// item's 10,000 moves, as the history sheet shows it, against the same lines
// summed by hand.

#include "bench_goal.h"
#include "bench_patients.h"

#include "core/utils/json.h"
#include "data/local/connection.h"
#include "data/local/large_cache_hold.h"
#include "data/local/tables/inventory_items_table.h"
#include "data/local/tables/inventory_transactions_table.h"
#include "data/stock/inventory_ledger_store.h"
#include "data/stock/offline_inventory_transaction_repository.h"
#include "data/sync/pull_paging.h"
#include "domain/stock/inventory_stock.h"

#include <algorithm>

namespace qiv::bench {
namespace {

constexpr int kItems = 500;
constexpr int kMoves = 100000;
constexpr int kHistory = 20000;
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

// The rows in pages of the pull's size.
template <typename T>
std::vector<std::vector<T>> inPages(const std::vector<T>& rows) {
  std::vector<std::vector<T>> pages;
  for (size_t at = 0; at < rows.size(); at += size_t(kPullPageSize))
    pages.emplace_back(rows.begin() + qsizetype(at),
                       rows.begin() + qsizetype(std::min(rows.size(), at + kPullPageSize)));
  return pages;
}

// A store of the clinic before the pull: its 500 items at nothing on hand,
// each with its baseline and a history of 40 moves that came to nothing, so
// that a pulled move meets a ledger of 20,000 rows.
void seedLedger(BenchDevice& device) {
  const QString clinic = device.session.clinicId;
  device.run([clinic](Connection& c) {
    c.transaction([clinic](Connection& t) {
      for (int i = 0; i < kItems; ++i) {
        t.insert(InventoryItemsCompanion::insert(itemId(i), QStringLiteral("Item %1").arg(i), clinic, kStart));
        t.insert(InventoryTransactionsCompanion::insert(QStringLiteral("baseline-") + itemId(i), itemId(i), 0, 0,
                                                        kStart, clinic, kStart));
      }
      for (int k = 0; k < kHistory; ++k) {
        const DateTime at = kStart.add(std::chrono::seconds(k - kHistory));
        t.insert(InventoryTransactionsCompanion::insert(QStringLiteral("hist-%1").arg(k), itemId(k % kItems),
                                                        (k / kItems) % 2 == 0 ? 2 : -2, 0, at, clinic, at));
      }
    });
    return 0;
  });
}

void ledgerReplay() {
  // The replay and its baseline write to stores of their own, so that each
  // round of either meets the same ledger.
  BenchDevice device, plainDevice;
  // Registers the ledger's pulled-row handler with the engine, as the app does.
  const OfflineInventoryTransactionRepository ledger(*device.db, *device.engine, device.session);
  seedLedger(device);
  seedLedger(plainDevice);
  const std::vector<std::vector<Json>> pages = inPages(pulledMoves(device.session.clinicId));
  std::vector<std::vector<InventoryTransactionsCompanion>> plain;
  plain.reserve(pages.size());
  for (const auto& page : pages) {
    auto& rows = plain.emplace_back();
    for (const Json& r : page) rows.push_back(*InventoryTransactionsCompanion::fromPulled(r));
  }
  const QString table = QString::fromLatin1(OfflineInventoryTransactionRepository::kRemoteTable);
  const auto replay = [&] {
    const LargeCacheHold cache(*device.db, QStringLiteral("Bench"));
    for (const auto& page : pages) runTask(device.engine->applyPulledPage(table, page), std::chrono::minutes(10));
  };
  const auto inserts = [&] {
    const LargeCacheHold cache(*plainDevice.db, QStringLiteral("Bench"));
    for (const auto& page : plain)
      plainDevice.run([&page](Connection& c) {
        c.unsyncedTransaction([&page](Connection& t) {
          for (const auto& r : page) t.insert(r);
        });
        return 0;
      });
  };
  const auto clear = [](BenchDevice& d) {
    d.run([](Connection& c) {
      c.execute(QStringLiteral("DELETE FROM inventory_transactions WHERE id LIKE 'mv-%'"));
      c.execute(QStringLiteral("UPDATE inventory_items SET quantity = 0"));
      return 0;
    });
  };
  const Paired paired = interleave(9, replay, inserts, [&] {
    clear(device);
    clear(plainDevice);
  });
  // Each item got 50 receipts of 7 and 150 uses of 2: 50 on hand.
  replay();
  const qint64 wrong = device.run([](Connection& c) {
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM inventory_items WHERE quantity <> 50")).toInteger();
  });
  if (wrong != 0) qFatal("cached on-hand figures are wrong");
  report({QStringLiteral("stock ledger replay, 100,000 pulled moves over 500 items"), millis(paired.subject),
          millis(paired.baseline), ratioText(paired.ratio), QStringLiteral("< 8x the plain inserts"),
          paired.ratio.median < 8});
  // A round that meets pages the pass dropped, or a recount that reads the
  // whole ledger, stands out from the others.
  const double spread = paired.subject.max / paired.subject.median;
  report({QStringLiteral("stock ledger replay, worst round against the median"), millis(paired.subject),
          QStringLiteral("-"), QString::number(spread, 'f', 2), QStringLiteral("worst < 2x the median"), spread < 2});
}
QIV_BENCH_GOAL(ledgerReplay);

void runningBalance() {
  std::vector<InventoryTransaction> moves;
  moves.reserve(10000);
  qint64 total = 0;
  for (int i = 9999; i >= 0; --i) {
    moves.push_back({QStringLiteral("mv-%1").arg(i), QStringLiteral("item"), i % 3 == 0 ? 5 : -1, 0,
                     i == 0 ? QStringLiteral("baseline") : QStringLiteral("used"), std::nullopt,
                     kStart.add(std::chrono::seconds(i)), std::nullopt});
    total += moves.back().delta;
  }
  // Every round of each side gives the sheet's lines with the stock after the
  // newest move on top, and each side is checked on its own.
  int subjectRounds = 0, baselineRounds = 0;
  const Paired paired = interleave(
      31,
      [&] {
        const auto lines = inventory_stock::withRunningBalance(moves);
        if (qsizetype(lines.size()) != qsizetype(moves.size()) || lines.front().balance != total)
          qFatal("the running balance is wrong");
        ++subjectRounds;
      },
      // The same lines by hand: each move copied with the sum up to it, oldest
      // first (the baseline here is the oldest move), then turned newest first.
      [&] {
        std::vector<inventory_stock::BalancedMove> lines;
        lines.reserve(moves.size());
        qint64 running = 0;
        for (auto it = moves.rbegin(); it != moves.rend(); ++it) {
          running += it->delta;
          lines.push_back({running < 0 ? 0 : running, *it});
        }
        std::reverse(lines.begin(), lines.end());
        if (lines.front().balance != total) qFatal("the plain running sum is wrong");
        ++baselineRounds;
      });
  if (subjectRounds == 0 || baselineRounds == 0) qFatal("a side never ran");
  // Both sides copy 10,000 moves; the sheet's own order of the opening rows
  // costs one pass of pointers more.
  report({QStringLiteral("running balance of one item, 10,000 moves"), millis(paired.subject), millis(paired.baseline),
          ratioText(paired.ratio), QStringLiteral("< 1.5x the same lines summed by hand"), paired.ratio.median < 1.5});
}
QIV_BENCH_GOAL(runningBalance);

}  // namespace
}  // namespace qiv::bench
