/*
 * Keeps the stock ledger in inventory_transactions and, beside it, the cached quantity on each
 * item's row. Local moves go through appendLocked, which places them after the ledger's end,
 * builds their outbox payloads and writes them in the same unit that queues them. Pulled moves go
 * through applyRemoteRow, which merges them over the stored row. Both paths write the ledger first
 * and refresh the cached quantity afterwards, since that step reads the ledger back. An item
 * counts as held by the ledger once its live opening row, the baseline, is there.
 */
#include "data/stock/inventory_ledger_store.h"

#include "core/utils/app_logger.h"
#include "core/utils/sync_date.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/result_row.h"
#include "data/session/clinic_session.h"
#include "data/sync/pulled_row_start.h"
#include "data/sync/sync_clock.h"
#include "domain/entities/entity_json.h"
#include "domain/stock/inventory_stock.h"
#include "domain/stock/stock_errors.h"

#include <QHash>
#include <QUuid>

namespace qiv {
namespace {

const QString kMovesTable = QString::fromLatin1(InventoryTransactionsTable::sqlName);
const QString kInventoryLedgerStoreTag = QStringLiteral("Inventory");
const QString kQueueName = QStringLiteral("inventory stock writes");

// A move's id already stood in the ledger when the unit ran: the unit is
// rolled back whole, nothing queued.
struct MoveExists : std::exception {
  const char* what() const noexcept override { return "the stock move exists"; }
};

// The queue is a named direct child of the Database, so stores built over the same Database share
// one queue, and it is destroyed with its parent. The name must be set at creation, or the next
// lookup would miss it and make a second queue.
SerialTasks& queueOf(Database& db) {
  auto* queue = db.findChild<SerialTasks*>(kQueueName, Qt::FindDirectChildrenOnly);
  if (!queue) {
    queue = new SerialTasks(&db);
    queue->setObjectName(kQueueName);
  }
  return *queue;
}

}  // namespace

// A key the wire map lacks comes out as null, so the result holds every key asked for.
Json pickWireKeys(const Json& wire, std::initializer_list<const char*> keys) {
  Json out = Json::object();
  for (const char* k : keys) {
    const auto it = wire.find(k);
    out[k] = it == wire.end() ? Json(nullptr) : *it;
  }
  return out;
}

InventoryLedgerStore::InventoryLedgerStore(Database& db, SyncContract& sync, ClinicSession& session)
    : db_(db), sync_(sync), session_(session), queue_(queueOf(db)) {}

// Soft-deleted rows are found too; applyRemoteRow needs them to merge a later version of the same
// move.
std::optional<InventoryTransactionRow> InventoryLedgerStore::rowById(Connection& c, const QString& id) {
  return c.selectOne<InventoryTransactionsTable>(QStringLiteral("WHERE id = ?"), {id});
}

bool InventoryLedgerStore::hasRow(Connection& c, const QString& id) {
  // Deleted rows count as well: the id of a soft-deleted move is still taken.
  return c.scalar(QStringLiteral("SELECT COUNT(*) FROM inventory_transactions WHERE id = ?"), {id}).toInteger() > 0;
}

// The opening row has an id derived from the item's id, so one lookup by id answers whether the
// ledger holds the item. A soft-deleted baseline does not count.
bool InventoryLedgerStore::hasBaseline(Connection& c, const QString& itemId) {
  return c.scalar(QStringLiteral("SELECT COUNT(*) FROM inventory_transactions WHERE id = ? AND deleted = 0"),
                  {InventoryTxnReason::baselineId(itemId)})
             .toInteger() > 0;
}

namespace {

// The stock the live moves of an item leave, as inventory_stock reads them:
// the latest count (by time, then id) and the moves of later seconds, or all
// of them before any count.
qint64 stockOf(Connection& c, const QString& itemId) {
  // The comparison with the count's time is strict, so a move in the count's own second is taken
  // as already counted. With a count of 20 at 10:00:05, a move of -2 at 10:00:05 and one of -3 at
  // 10:00:06, the stock is 17. The result can be below 0; callers decide whether to clamp it.
  return c
      .scalar(QStringLiteral(
                  "WITH last AS (SELECT at, resulting_qty FROM inventory_transactions WHERE item_id = ?1 AND "
                  "deleted = 0 AND reason = 'count' ORDER BY at DESC, id DESC LIMIT 1) "
                  "SELECT COALESCE((SELECT resulting_qty FROM last), 0) + COALESCE((SELECT SUM(m.delta) FROM "
                  "inventory_transactions m WHERE m.item_id = ?1 AND m.deleted = 0 AND (NOT EXISTS (SELECT 1 FROM "
                  "last) OR m.at > (SELECT at FROM last))), 0)"),
              {itemId})
      .toInteger();
}

}  // namespace

// The figure for the item's row, never below 0: a ledger at -2 gives 0 here, while sumIfHeld
// returns the -2.
qint64 InventoryLedgerStore::ledgerOnHand(Connection& c, const QString& itemId) {
  const qint64 sum = stockOf(c, itemId);
  return sum < 0 ? 0 : sum;
}

std::optional<qint64> InventoryLedgerStore::sumIfHeld(Connection& c, const QString& itemId) {
  // Without the opening row the sum would cover only part of the item's stock, so there is no
  // answer rather than a wrong number.
  if (!hasBaseline(c, itemId)) return std::nullopt;
  return stockOf(c, itemId);
}

// Picks by the same order as stockOf, time and then id, so both agree on which count is the
// latest.
std::optional<InventoryTransactionRow> InventoryLedgerStore::lastCount(Connection& c, const QString& itemId) {
  return c.selectOne<InventoryTransactionsTable>(
      QStringLiteral("WHERE item_id = ? AND deleted = 0 AND reason = 'count' ORDER BY at DESC, id DESC LIMIT 1"),
      {itemId});
}

// Reads where each item's ledger ends, the last move and the last count, and hands that to
// placeAfter together with the new moves. The opening row is left out of both times.
void InventoryLedgerStore::placeAfterLedger(Connection& c, std::vector<InventoryTransaction>& moves) {
  QHash<QString, inventory_stock::LedgerEnd> ends;
  for (const auto& m : moves) {
    // Several moves of one item share one read.
    if (ends.contains(m.itemId)) continue;
    inventory_stock::LedgerEnd end;
    c.query(QStringLiteral("SELECT MAX(at), MAX(CASE WHEN reason = 'count' THEN at END) FROM inventory_transactions "
                           "WHERE item_id = ? AND deleted = 0 AND reason <> 'baseline'"),
            {m.itemId}, [&](const ResultRow& r) {
              // An aggregate without matching rows still returns one row, of nulls; an item
              // without moves or without a count leaves that end unset.
              if (!r.isNull(0)) end.move = ColumnTraits<DateTime>::read(r, 0);
              if (!r.isNull(1)) end.count = ColumnTraits<DateTime>::read(r, 1);
            });
    ends.insert(m.itemId, end);
  }
  inventory_stock::placeAfter(moves, std::move(ends));
}

InventoryTransaction InventoryLedgerStore::fromRow(const InventoryTransactionRow& row) {
  return InventoryTransaction{row.id,     row.itemId, row.delta, row.resultingQty,
                              row.reason, row.note,   row.at,    row.byUserId};
}

std::vector<InventoryTransaction> InventoryLedgerStore::liveRows(Connection& c, const QString& itemId) {
  std::vector<InventoryTransaction> out;
  for (const auto& row : c.selectRows<InventoryTransactionsTable>(
           QStringLiteral("WHERE item_id = ? AND deleted = 0 ORDER BY at DESC, id DESC"), {itemId}))
    out.push_back(fromRow(row));
  // Runs on the complete list, newest first, after the deleted rows have been left out.
  inventory_stock::setLevels(out);
  return out;
}

// Refreshes the cached quantity after the ledger was written. For a held item the ledger decides
// and `change` is not used. For an item without a live opening row `change` is added to the cached
// figure, but only when `unheld` allows it: local moves pass true, pulled ones false.
void InventoryLedgerStore::applyOnHand(Connection& c, const QString& itemId, qint64 change, bool unheld) {
  // The cached figure and whether the ledger holds the item, in one read: a
  // replay of pulled moves asks this of every row.
  std::optional<qint64> quantity;
  bool held = false;
  c.query(QStringLiteral("SELECT quantity, EXISTS (SELECT 1 FROM inventory_transactions WHERE id = ? AND "
                         "deleted = 0) FROM inventory_items WHERE id = ?"),
          {InventoryTxnReason::baselineId(itemId), itemId}, [&](const ResultRow& r) {
            quantity = r.integer(0);
            held = r.integer(1) != 0;
          });
  // No such item on this device, so there is no figure to refresh; the move itself stays in the
  // ledger.
  if (!quantity) return;
  qint64 figure = 0;
  if (!held) {
    if (!unheld) return;
    // Clamped like the ledger's figure: a quantity of 5 with a change of -8 becomes 0.
    figure = std::max<qint64>(0, *quantity + change);
  } else {
    // A count sets the stock, whenever it arrives: a move is added only
    // where it came after the latest count, so the ledger is read again.
    figure = ledgerOnHand(c, itemId);
  }
  if (figure == *quantity) return;
  // The cached figure only: the row's stamp stays and nothing is queued.
  InventoryItemsCompanion change_;
  change_.id = itemId;
  change_.quantity = figure;
  c.update(change_);
}

namespace {

// A new pulled move that is neither a count nor the opening row, just
// written. A replay meets this for nearly every row, so the ledger is summed
// again only where the cached figure cannot simply take the move: a live
// count of the move's second or later (the count has the last word), or a
// figure of 0, which may stand for a ledger below 0. Otherwise the cached
// figure is the ledger's stock and the move adds to it, as the sum would.
void addPulledMove(Connection& c, const QString& moveId, const QString& itemId, qint64 change) {
  // The move must already be in the ledger, because the query reads its time from there. The >=
  // mirrors the strict > in stockOf: a move in the count's second adds nothing.
  std::optional<qint64> quantity;
  bool held = false, countedSince = false;
  c.query(QStringLiteral("SELECT quantity, EXISTS (SELECT 1 FROM inventory_transactions WHERE id = ?1 AND "
                         "deleted = 0), EXISTS (SELECT 1 FROM inventory_transactions WHERE item_id = ?2 AND "
                         "deleted = 0 AND reason = 'count' AND at >= (SELECT at FROM inventory_transactions WHERE "
                         "id = ?3)) FROM inventory_items WHERE id = ?2"),
          {InventoryTxnReason::baselineId(itemId), itemId, moveId}, [&](const ResultRow& r) {
            quantity = r.integer(0);
            held = r.integer(1) != 0;
            countedSince = r.integer(2) != 0;
          });
  // A move that arrives before its item's opening row leaves the figure alone; the arrival of that
  // row sums the ledger, this move included.
  if (!quantity || !held) return;
  // Why 0 is summed again: an opening of 4 and a move of -6 leave the ledger at -2 and the figure
  // at 0. A further +3 must give 1, and adding to the cached 0 would give 3.
  const qint64 figure = countedSince || *quantity <= 0 ? InventoryLedgerStore::ledgerOnHand(c, itemId)
                                                       : std::max<qint64>(0, *quantity + change);
  if (figure == *quantity) return;
  InventoryItemsCompanion update;
  update.id = itemId;
  update.quantity = figure;
  c.update(update);
}

}  // namespace

// The payload carries no author, while writeMoves stores the session's user on the local row.
// Clinic and stamp are passed to both, so the queued and the stored row agree on them.
Json InventoryLedgerStore::payload(const InventoryTransaction& move, const QString& clinicId, const DateTime& stamp) {
  InventoryTransactionRow row{.id = move.id,
                              .itemId = move.itemId,
                              .delta = move.delta,
                              .resultingQty = move.resultingQty,
                              .reason = move.reason,
                              .note = move.note,
                              .at = move.at,
                              .byUserId = std::nullopt,
                              .clinicId = clinicId,
                              .updatedAt = stamp,
                              .deleted = false};
  return row.toWire();
}

std::vector<QueuedUpsert> InventoryLedgerStore::movePayloads(const std::vector<InventoryTransaction>& moves,
                                                             const QString& clinicId, const DateTime& stamp) {
  std::vector<QueuedUpsert> rows;
  rows.reserve(moves.size());
  for (const auto& m : moves) rows.push_back({payload(m, clinicId, stamp), m.id, kMovesTable});
  return rows;
}

// Returns false if the id of any move is already in the ledger. All moves are checked before the
// first insert, so in that case this method has written nothing.
bool InventoryLedgerStore::writeMoves(Connection& c, const std::vector<InventoryTransaction>& moves,
                                      const QString& clinicId, const std::optional<QString>& userId,
                                      const DateTime& stamp) {
  for (const auto& m : moves) {
    // Inside the unit, so a move out of the server column's range leaves nothing written.
    StockRangeError::checkInt4(m.delta, QStringLiteral("delta"));
    StockRangeError::checkInt4(m.resultingQty, QStringLiteral("resultingQty"));
    if (hasRow(c, m.id)) return false;
  }
  for (const auto& m : moves) {
    c.insert(InventoryTransactionRow{.id = m.id,
                                     .itemId = m.itemId,
                                     .delta = m.delta,
                                     .resultingQty = m.resultingQty,
                                     .reason = m.reason,
                                     .note = m.note,
                                     .at = m.at,
                                     .byUserId = userId,
                                     .clinicId = clinicId,
                                     .updatedAt = stamp,
                                     .deleted = false});
    // Called after each insert, so a held item's figure already includes the move just written.
    applyOnHand(c, m.itemId, m.delta, true);
  }
  return true;
}

// Appends the moves as one unit and returns false if one of them was already there. `before` runs
// ahead of them in the same transaction, and `extra` holds further rows to queue. Passing `sent`
// means the payloads are already built, so the moves are stored as they are. Failures other than
// MoveExists reach the caller.
QCoro::Task<bool> InventoryLedgerStore::appendLocked(std::vector<InventoryTransaction> moves,
                                                     std::vector<QueuedUpsert> extra, LocalWrite before,
                                                     std::optional<std::vector<QueuedUpsert>> sent) {
  sync_.assertCanWrite(kMovesTable);
  // Stamp, clinic and user are taken once, before the first suspension, so a session change in
  // between cannot split the payloads from the local rows.
  const DateTime stamp = SyncClock::now().truncatedToSeconds();
  const QString clinicId = session_.clinicId;
  const std::optional<QString> userId = session_.userId;
  if (!sent)
    moves = co_await db_.run([moves = std::move(moves)](Connection& c) mutable {
      // Skipped when `sent` is given: moving the times now would make the stored moves differ from
      // the payloads. Placing and writing are separate database steps, so another append for the
      // same item must not run between them.
      placeAfterLedger(c, moves);
      return std::move(moves);
    });
  std::vector<QueuedUpsert> rows = std::move(extra);
  // The extra rows stay ahead of the moves in the list.
  for (auto& row : sent ? std::move(*sent) : movePayloads(moves, clinicId, stamp)) rows.push_back(std::move(row));
  try {
    co_await sync_.enqueueUpserts(kMovesTable, std::move(rows),
                                  [moves, before, stamp, clinicId, userId](Connection& c) {
                                    if (before) before(c);
                                    // Returning false would not undo what `before` wrote; the
                                    // exception rolls it back together with the queued rows.
                                    if (!writeMoves(c, moves, clinicId, userId, stamp)) throw MoveExists();
                                  });
  } catch (const MoveExists&) {
    co_return false;
  }
  co_return true;
}

// Merges one pulled move into the ledger. A deletion removes the row outright, while a row flagged
// as deleted stays stored and stops counting. The stored row is read first, because the merge, the
// choice between insert and update, and the refresh of the quantity all depend on it.
void InventoryLedgerStore::applyRemoteRow(Connection& c, const Json& row) {
  static const PulledRowRules rules{kInventoryLedgerStoreTag, QStringLiteral("stock move"), {"at"}};
  const auto head = readPulledRowHead(row, rules);
  if (!head) return;
  const auto existing = rowById(c, head->id);
  if (head->deletion) {
    if (!existing) return;
    c.deleteWhere<InventoryTransactionsTable>(QStringLiteral("id = ?"), {head->id});
    // The item's id comes from the row read before the delete. If the deleted row was the opening
    // one, the item is no longer held and its figure stays as it is.
    applyOnHand(c, existing->itemId, existing->deleted ? 0 : -existing->delta, false);
    return;
  }
  // A new move without a time has no place in the ledger. The fallback to existing->at further
  // down relies on this return.
  if (head->missingTime && !existing) {
    logPulledRowWithoutTime(rules, head->id, *head->missingTime);
    return;
  }
  // Without a text in the pulled row the stored value stays, and a new row takes the fallback.
  const auto text = [&](const char* key, const QString& stored, const QString& fallback) {
    if (auto v = jsonOptString(row, key)) return *v;
    return existing ? stored : fallback;
  };
  const auto whole = [&](const char* key, qint64 stored) -> std::optional<qint64> {
    return pulledInt(row, key, existing ? stored : 0, rules, head->id);
  };
  const auto delta = whole("delta", existing ? existing->delta : 0);
  const auto resulting = whole("resulting_qty", existing ? existing->resultingQty : 0);
  // If either number has no usable value the whole row is skipped, so a half-read move is not
  // stored.
  if (!delta || !resulting) return;
  InventoryTransactionRow next;
  next.id = head->id;
  next.itemId = text("item_id", existing ? existing->itemId : QString(), QString());
  next.delta = *delta;
  next.resultingQty = *resulting;
  next.reason = text("reason", existing ? existing->reason : QString(), InventoryTxnReason::adjust);
  // Here a present null differs from a missing key: null clears the note, a missing key keeps the
  // stored one. The author below follows the same rule.
  if (row.contains("note")) next.note = jsonOptString(row, "note");
  else if (existing) next.note = existing->note;
  if (auto at = SyncDate::parse(row.contains("at") ? row["at"] : Json())) next.at = *at;
  else next.at = existing->at;  // a soft deletion of a stored row may lack it
  if (row.contains("by_user_id")) next.byUserId = jsonOptString(row, "by_user_id");
  else if (existing) next.byUserId = existing->byUserId;
  next.clinicId = text("clinic_id", existing ? existing->clinicId : QString(), QString());
  next.updatedAt = head->updatedAt;
  // A null flag is treated like a missing one: a stored row keeps its state and a new row is live.
  next.deleted =
      row.contains("deleted") && !row["deleted"].is_null() ? jsonFlag(row, "deleted") : (existing && existing->deleted);
  const qint64 oldContribution = existing && !existing->deleted ? existing->delta : 0;
  // A move that arrives already deleted adds nothing to the quantity.
  const qint64 newContribution = next.deleted ? 0 : next.delta;
  // Every column is written: a null note or author of the pulled row clears the stored one.
  InventoryTransactionsCompanion change = InventoryTransactionsCompanion::insert(
      next.id, next.itemId, next.delta, next.resultingQty, next.at, next.clinicId, next.updatedAt);
  change.reason = next.reason;
  change.note = next.note;
  change.byUserId = next.byUserId;
  change.deleted = next.deleted;
  // The stored row was read above: a new one is inserted without first trying an update.
  if (existing) c.insertOrUpdate(change);
  else c.insert(change);
  // The move changed items, so both quantities are refreshed: the old item loses the move and the
  // new one gains it, as the ledger now reads.
  if (existing && existing->itemId != next.itemId) {
    applyOnHand(c, existing->itemId, 0, false);
    applyOnHand(c, next.itemId, 0, false);
  } else if (!existing && next.reason != InventoryTxnReason::count &&
             next.id != InventoryTxnReason::baselineId(next.itemId)) {
    // Counts and opening rows do not come this way because they can change what the whole ledger
    // adds up to. An opening of 10 arriving after a move of -2, with no count, has to give 8.
    addPulledMove(c, next.id, next.itemId, newContribution);
  } else {
    applyOnHand(c, next.itemId, newContribution - oldContribution, false);
  }
}

}  // namespace qiv
