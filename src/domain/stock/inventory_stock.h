#pragma once

// The stock of an item is the append-only ledger of its moves. These read a
// list of moves; they never touch storage.

#include "domain/entities/inventory_item.h"

#include <QHash>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace qiv {

// Ledger reasons and the one id with a meaning.
namespace InventoryTxnReason {
inline const QString baseline = QStringLiteral("baseline");
inline const QString received = QStringLiteral("received");
inline const QString used = QStringLiteral("used");
inline const QString returned = QStringLiteral("returned");
inline const QString adjust = QStringLiteral("adjust");
inline const QString count = QStringLiteral("count");
inline const QString correction = QStringLiteral("correction");
// The opening row that makes an item ledger-held.
QString baselineId(const QString& itemId);
}  // namespace InventoryTxnReason

namespace inventory_stock {

// A count states what is on hand: the stock after it is what was counted,
// whatever the moves before it added up to; the moves after it add to it.
// The moves are read in time order, the opening rows first; a count comes
// after the other moves of its own second, then by id.
// The stock after the moves, 0 when it is negative.
qint64 onHand(const std::vector<InventoryTransaction>& moves);
// The same, not clamped.
qint64 ledgerSum(const std::vector<InventoryTransaction>& moves);
bool hasBaseline(const QString& itemId, const std::vector<InventoryTransaction>& moves);

// Where an item's ledger ends: its latest move's time and its latest count's
// (the opening rows left out).
struct LedgerEnd {
  std::optional<DateTime> move;
  std::optional<DateTime> count;
};
LedgerEnd ledgerEnd(const std::vector<InventoryTransaction>& moves);
// Moves the time of each new move so the ledger reads it where it was made,
// over the ends of the ledgers it was made on (by item id; none: empty): a
// count no earlier than the item's latest move, since a count takes in the
// moves of its own second, and a move or a recount a second past the latest
// count at the least, or that count would take it in.
void placeAfter(std::vector<InventoryTransaction>& moves, QHash<QString, LedgerEnd> ends);

struct BalancedMove {
  qint64 balance = 0;  // never below 0
  InventoryTransaction txn;
};
// For moves newest first: each with the stock after it, newest first. The
// opening rows count first whatever their time; a count sets the stock; the
// running sum is not clamped, only the balance shown.
std::vector<BalancedMove> withRunningBalance(const std::vector<InventoryTransaction>& moves);
// Sets each move's resultingQty, but a count's (what was counted), to the
// balance it leaves over the moves as they stand: a move made on a desk that
// had not seen another's, or stamped before one, states the stock the
// clinic's ledger holds after it, not what its writer saw.
void setLevels(std::vector<InventoryTransaction>& moves);

// What was used of each item (uses minus returns), for the items with more
// than 0, in the order they first appear.
std::vector<std::pair<QString, qint64>> consumedByItem(const std::vector<InventoryTransaction>& moves);

}  // namespace inventory_stock
}  // namespace qiv
