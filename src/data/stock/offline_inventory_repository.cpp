#include "data/stock/offline_inventory_repository.h"

#include "core/utils/new_uuid.h"
#include "core/utils/sync_date.h"
#include "core/utils/text_helpers.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/watched_query.h"
#include "data/session/clinic_session.h"
#include "data/sync/changed_columns.h"
#include "data/sync/edit_over_fresh.h"
#include "data/sync/pulled_row_start.h"
#include "data/sync/sync_clock.h"
#include "domain/entities/entity_json.h"
#include "domain/stock/inventory_stock.h"
#include "domain/stock/stock_errors.h"

#include <QUuid>
#include <algorithm>

namespace qiv {
namespace {

// The id of an item's count made after the count `previousId` (none: its
// first): the same on every desk that counts after the same count.
QString countIdAfter(const QString& itemId, const QString& previousId) {
  static const QUuid kNamespace = QUuid::createUuidV5(QUuid(), QByteArrayLiteral("qiv-desk/stock-count-after"));
  return QUuid::createUuidV5(kNamespace, (itemId + u'@' + previousId).toUtf8()).toString(QUuid::WithoutBraces);
}

const QString kInventoryItems = QString::fromLatin1(InventoryItemsTable::sqlName);
const QString kMoves = QString::fromLatin1(InventoryTransactionsTable::sqlName);
const QString kOfflineInventoryRepositoryTag = QStringLiteral("Inventory");

void checkName(const QString& name) {
  if (name.trimmed().isEmpty())
    throw StockArgumentError(QStringLiteral("name"), QStringLiteral("an item needs a name"), name);
}

std::optional<QString> stockNoteOf(const std::optional<QString>& text) {
  if (!text || text->trimmed().isEmpty()) return std::nullopt;
  return text;
}

std::optional<InventoryItemRow> itemRow(Connection& c, const QString& id) {
  return c.selectOne<InventoryItemsTable>(QStringLiteral("WHERE id = ?"), {id});
}

Json detailsPayload(const InventoryItemRow& row) {
  return pickWireKeys(row.toWire(), {"id", "name", "unit", "reorder_level", "note", "clinic_id", "updated_at"});
}

Json deletionPayload(const InventoryItemRow& row) {
  return pickWireKeys(row.toWire(), {"id", "name", "deleted", "clinic_id", "updated_at"});
}

}  // namespace

OfflineInventoryRepository::OfflineInventoryRepository(Database& db, SyncContract& sync, ClinicSession& session)
    : db_(db), sync_(sync), session_(session), store_(db, sync, session) {
  sync_.registerHandler(
      std::make_shared<FunctionSyncHandler>(kInventoryItems, &OfflineInventoryRepository::applyRemote));
}

InventoryItem OfflineInventoryRepository::toEntity(const InventoryItemRow& row) {
  return InventoryItem{row.id, row.name, int(row.quantity), int(row.reorderLevel), row.unit, row.note};
}

QList<InventoryItem> OfflineInventoryRepository::listed(Connection& c) {
  QList<InventoryItem> items;
  for (const auto& row : c.selectRows<InventoryItemsTable>(QStringLiteral("WHERE deleted = 0")))
    items.append(toEntity(row));
  std::sort(items.begin(), items.end(), [](const InventoryItem& a, const InventoryItem& b) {
    if (const int by = compareCollated(a.name, b.name)) return by < 0;
    return a.id < b.id;
  });
  return items;
}

std::unique_ptr<ValueWatch<QList<InventoryItem>>> OfflineInventoryRepository::watchItems() {
  return std::make_unique<WatchedQuery<QList<InventoryItem>>>(db_, QSet<QString>{kInventoryItems}, &listed);
}

QCoro::Task<QList<InventoryItem>> OfflineInventoryRepository::getAllItems() {
  co_return co_await db_.run([](Connection& c) { return listed(c); });
}

QCoro::Task<InventoryItem> OfflineInventoryRepository::createItem(QString name, qint64 quantity, QString unit,
                                                                  std::optional<QString> note, qint64 reorderLevel) {
  sync_.assertCanWrite(kInventoryItems);
  sync_.assertCanWrite(kMoves);
  checkName(name);
  StockRangeError::checkCount(quantity, QStringLiteral("quantity"));
  StockRangeError::checkCount(reorderLevel, QStringLiteral("reorderLevel"));
  note = stockNoteOf(note);
  co_return co_await store_.serial<InventoryItem>([=, this]() -> QCoro::Task<InventoryItem> {
    const QString id = newUuid();
    const DateTime stamp = SyncClock::now().truncatedToSeconds();
    InventoryItemRow row{.id = id,
                         .name = name,
                         .quantity = 0,
                         .reorderLevel = reorderLevel,
                         .unit = unit,
                         .note = note,
                         .clinicId = session_.clinicId,
                         .updatedAt = stamp,
                         .deleted = false};
    std::vector<InventoryTransaction> moves{{InventoryTxnReason::baselineId(id), id, 0, 0, InventoryTxnReason::baseline,
                                             std::nullopt, stamp, std::nullopt}};
    if (quantity > 0)
      moves.push_back(
          {newUuid(), id, quantity, quantity, InventoryTxnReason::received, std::nullopt, stamp, std::nullopt});
    co_await store_.appendLocked(std::move(moves), {{detailsPayload(row), id, kInventoryItems}},
                                 [row](Connection& c) { c.insert(row); });
    const auto stored = co_await db_.run([id](Connection& c) { return itemRow(c, id); });
    co_return toEntity(stored.value_or(row));
  });
}

QCoro::Task<qint64> OfflineInventoryRepository::adjust(QString itemId, qint64 delta, QString reason,
                                                       std::optional<QString> id, std::optional<QString> note) {
  sync_.assertCanWrite(kMoves);
  if (delta == 0) co_return 0;
  co_return co_await store_.serial<qint64>([=, this]() -> QCoro::Task<qint64> {
    struct Seen {
      std::optional<InventoryItemRow> item;
      bool idTaken = false;
      std::optional<qint64> heldSum;
    };
    const Seen seen = co_await db_.run([itemId, id](Connection& c) {
      Seen s;
      s.item = itemRow(c, itemId);
      s.idTaken = id && InventoryLedgerStore::hasRow(c, *id);
      s.heldSum = InventoryLedgerStore::sumIfHeld(c, itemId);
      return s;
    });
    if (!seen.item || seen.item->deleted || seen.idTaken) co_return 0;
    const qint64 onHand = seen.item->quantity;
    // A take never goes below what this device sees on hand.
    const qint64 applied = delta > 0 ? delta : -std::min(-delta, onHand);
    if (applied == 0) co_return 0;
    StockRangeError::checkCount(onHand + applied, QStringLiteral("on-hand after the change"));
    const DateTime stamp = SyncClock::now().truncatedToSeconds();
    std::vector<InventoryTransaction> moves;
    // Stock received over a ledger that went below zero (takes on two devices)
    // first brings the ledger back to zero, so the receipt shows in full.
    if (applied > 0 && onHand == 0 && seen.heldSum && *seen.heldSum < 0)
      moves.push_back({newUuid(), itemId, -*seen.heldSum, 0, InventoryTxnReason::count, std::nullopt,
                       stamp.subtract(std::chrono::seconds(1)), std::nullopt});
    moves.push_back(
        {id.value_or(newUuid()), itemId, applied, onHand + applied, reason, stockNoteOf(note), stamp, std::nullopt});
    const bool written = co_await store_.appendLocked(std::move(moves));
    co_return written ? applied : 0;
  });
}

QCoro::Task<std::optional<QString>> OfflineInventoryRepository::latestCountId(QString itemId) {
  co_return co_await db_.run([itemId](Connection& c) -> std::optional<QString> {
    const auto last = InventoryLedgerStore::lastCount(c, itemId);
    return last ? last->id : QString();
  });
}

QCoro::Task<qint64> OfflineInventoryRepository::count(QString itemId, qint64 counted, std::optional<QString> follows) {
  sync_.assertCanWrite(kMoves);
  StockRangeError::checkCount(counted, QStringLiteral("counted"));
  co_return co_await store_.serial<qint64>([=, this]() -> QCoro::Task<qint64> {
    struct Seen {
      std::optional<InventoryItemRow> item;
      std::optional<qint64> heldSum;
      QString countId;
      DateTime at;
      // Another desk's count of the stock the member was shown, pulled since.
      std::optional<InventoryTransactionRow> over;
    };
    const DateTime stamp = SyncClock::now().truncatedToSeconds();
    const Seen seen = co_await db_.run([itemId, stamp, follows](Connection& c) {
      // A count is named by the count it follows: two desks that count the
      // same stock, neither having seen the other's count, write one row,
      // and the desk that sends later is told and keeps one count.
      QString previous = follows.value_or(QString());
      if (!follows) {
        const auto last = InventoryLedgerStore::lastCount(c, itemId);
        previous = last ? last->id : QString();
      }
      QString id = countIdAfter(itemId, previous);
      auto over = follows ? InventoryLedgerStore::rowById(c, id) : std::nullopt;
      if (over && (over->deleted || over->itemId != itemId)) over.reset();
      if (!over && InventoryLedgerStore::hasRow(c, id)) id = newUuid();
      std::vector<InventoryTransaction> placed{
          {id, itemId, 0, 0, InventoryTxnReason::count, std::nullopt, stamp, std::nullopt}};
      if (over) placed.front().at = over->at;
      else InventoryLedgerStore::placeAfterLedger(c, placed);
      return Seen{itemRow(c, itemId), InventoryLedgerStore::sumIfHeld(c, itemId), id, placed.front().at, over};
    });
    if (!seen.item || seen.item->deleted) co_return 0;
    const qint64 base = seen.heldSum ? *seen.heldSum : seen.item->quantity;
    // A count that finds the stock as this desk shows it is recorded all the
    // same: another desk's count of that stock, made unseen, meets it and is
    // weighed against it, and the desk that sends later is asked.
    const qint64 change = counted - base;
    // The count in place of the other desk's: the change it makes over the
    // stock that count was made on.
    const qint64 delta = seen.over ? seen.over->delta + counted - seen.over->resultingQty : change;
    const InventoryTransaction move{seen.countId, itemId,  delta,       counted, InventoryTxnReason::count,
                                    std::nullopt, seen.at, std::nullopt};
    // What was counted is the count's own value, checked against another
    // desk's count of the same row: the rest of the row lands only with it.
    Json payload = InventoryLedgerStore::payload(move, session_.clinicId, stamp);
    payload["changed_columns"] = Json::array({"resulting_qty"});
    payload[kChangedFrom] = Json{{"resulting_qty", nullptr}};
    // Over another desk's count the local row stays that count, as the server
    // holds it, until the server refuses this one and the member keeps one.
    const bool written = co_await store_.appendLocked(
        seen.over ? std::vector<InventoryTransaction>{} : std::vector<InventoryTransaction>{move}, {}, {},
        std::vector<QueuedUpsert>{{std::move(payload), move.id}});
    co_return written ? change : 0;
  });
}

QCoro::Task<> OfflineInventoryRepository::updateDetails(InventoryItem item) {
  co_await writeDetails(std::move(item), std::nullopt);
}

QCoro::Task<> OfflineInventoryRepository::updateDetailsEdit(InventoryItem edited, InventoryItem opened) {
  co_await writeDetails(std::move(edited), std::move(opened));
}

QCoro::Task<> OfflineInventoryRepository::writeDetails(InventoryItem item, std::optional<InventoryItem> opened) {
  sync_.assertCanWrite(kInventoryItems);
  checkName(item.name);
  StockRangeError::checkCount(item.reorderLevel, QStringLiteral("reorderLevel"));
  item.note = stockNoteOf(item.note);
  if (opened) opened->note = stockNoteOf(opened->note);
  co_await store_.serial<bool>([=, this]() -> QCoro::Task<bool> {
    co_return co_await overFreshRow<InventoryItemsTable>(
        db_, item.id, [&](const FreshRow<InventoryItemsTable>& fresh) -> QCoro::Task<bool> {
          // An item another desk removed since its editor opened it stays
          // removed, and its member is told so, not left with a save that did nothing.
          if (opened && fresh.row && fresh.row->deleted) refuseAsRemovedElsewhere();
          if (!fresh.live()) co_return false;
          const auto withDetails = [&fresh](const InventoryItem& from) {
            InventoryItemRow row = *fresh.row;
            row.name = from.name;
            row.unit = from.unit;
            row.reorderLevel = from.reorderLevel;
            row.note = from.note;
            return row;
          };
          // The details the member changed go over the item as stored now.
          InventoryItemRow row = opened ? fresh.over(FreshRow<InventoryItemsTable>::edit(
                                              detailsPayload(withDetails(item)), detailsPayload(withDetails(*opened)),
                                              detailsPayload(*fresh.row)))
                                        : withDetails(item);
          if (row.name == fresh.row->name && row.unit == fresh.row->unit &&
              row.reorderLevel == fresh.row->reorderLevel && row.note == fresh.row->note)
            co_return false;
          row.updatedAt = SyncClock::now().truncatedToSeconds();
          // Named, with what the item held: a detail another desk changed
          // meanwhile, offline, is not written over unseen.
          Json upload = withChangedColumns(detailsPayload(row), detailsPayload(*fresh.row));
          // Made over the item standing: a removal this desk has not pulled
          // yet refuses it on the server, and its member is asked.
          if (opened) {
            upload["deleted"] = false;
            upload = withSignedContent(std::move(upload), {"deleted"});
          }
          co_await sync_.enqueueUpsert(kInventoryItems, row.id, std::move(upload), [row, fresh](Connection& c) {
            fresh.requireUnmoved(c);
            // The details only: the cached quantity is the ledger's.
            InventoryItemsCompanion change;
            change.id = row.id;
            change.name = row.name;
            change.unit = row.unit;
            change.reorderLevel = row.reorderLevel;
            change.note = row.note;
            change.updatedAt = row.updatedAt;
            c.update(change);
          });
          co_return true;
        });
  });
}

QCoro::Task<bool> OfflineInventoryRepository::deleteItem(QString id) { return setDeleted(std::move(id), true); }

QCoro::Task<bool> OfflineInventoryRepository::restoreItem(QString id) { return setDeleted(std::move(id), false); }

QCoro::Task<bool> OfflineInventoryRepository::setDeleted(QString id, bool deleted) {
  sync_.assertCanWrite(kInventoryItems);
  co_return co_await store_.serial<bool>([=, this]() -> QCoro::Task<bool> {
    const auto stored = co_await db_.run([id](Connection& c) { return itemRow(c, id); });
    if (!stored || stored->deleted == deleted) co_return false;
    InventoryItemRow row = *stored;
    row.deleted = deleted;
    row.updatedAt = SyncClock::now().truncatedToSeconds();
    co_await sync_.enqueueUpsert(
        kInventoryItems, id, withChangedColumns(deletionPayload(row), deletionPayload(*stored)), [row](Connection& c) {
          InventoryItemsCompanion change;
          change.id = row.id;
          change.deleted = row.deleted;
          change.updatedAt = row.updatedAt;
          c.update(change);
        });
    co_return true;
  });
}

void OfflineInventoryRepository::applyRemote(Connection& c, const Json& row) {
  const auto pulled =
      startPulledRow<InventoryItemsTable>(c, row, {kOfflineInventoryRepositoryTag, QStringLiteral("inventory item")});
  if (!pulled) return;
  const auto& stored = pulled->stored;
  const PulledRowRules rules{kOfflineInventoryRepositoryTag, QStringLiteral("inventory item")};
  const auto reorder = pulledInt(row, "reorder_level", stored ? stored->reorderLevel : 0, rules, pulled->id);
  if (!reorder) return;
  qint64 quantity = 0;
  if (InventoryLedgerStore::hasBaseline(c, pulled->id)) {
    // The ledger's figure, whatever an older row still carries.
    quantity = stored ? stored->quantity : InventoryLedgerStore::ledgerOnHand(c, pulled->id);
  } else {
    const auto q = pulledInt(row, "quantity", stored ? stored->quantity : 0, rules, pulled->id);
    if (!q) return;
    quantity = *q;
  }
  const auto text = [&](const char* key, const QString& storedValue) {
    if (auto v = jsonOptString(row, key)) return *v;
    return stored ? storedValue : QString();
  };
  InventoryItemsCompanion change =
      InventoryItemsCompanion::insert(pulled->id, text("name", stored ? stored->name : QString()),
                                      text("clinic_id", stored ? stored->clinicId : QString()), pulled->updatedAt);
  change.quantity = quantity;
  change.reorderLevel = *reorder;
  change.unit = text("unit", stored ? stored->unit : QString());
  if (row.contains("note")) change.note = jsonOptString(row, "note");
  else if (stored) change.note = stored->note;
  change.deleted = row.contains("deleted") && !row["deleted"].is_null() ? jsonFlag(row, "deleted") : false;
  pulled->write(c, change);
}

}  // namespace qiv
