// The server's own copy of a row a refusal named, taken in place of the
// device's: after a stale write, and after a value both devices changed.

#include "data/sync/sync_engine.h"

#include "backend/backend_client.h"
#include "core/errors/backend_errors.h"
#include "core/utils/app_logger.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/sync/both_changed.h"
#include "data/sync/changed_columns.h"
#include "data/sync/outbox_batching.h"
#include "data/sync/outbox_store.h"
#include "data/sync/pulled_row_start.h"
#include "data/sync/pulled_rows.h"
#include "data/sync/signing_side_rows.h"
#include "data/sync/take_backs.h"

#include <QPointer>
#include <QSet>
#include <vector>

namespace qiv {
namespace {

// The server's row with its own stamp, over the local edit stamped later on
// this device's clock: later changes on the server are taken after it. The
// record's changes still queued (`kept`) re-base it: the columns they name
// keep their values here until those changes have landed.
void takeRebased(Connection& c, SyncTableHandler& handler, const QString& rowId, const Json& copy,
                 const std::vector<OutboxEntry>& kept) {
  const PulledRowOverride takesIt(rowId);
  if (kept.empty()) {
    applyUnlessPending(c, handler, copy);
    return;
  }
  Json rebased = copy;
  for (const OutboxEntry& later : kept) {
    const std::optional<Json> payload = decodePayloadObject(later.payload);
    if (!payload) continue;
    for (const Json& column : payload->value("changed_columns", Json::array())) {
      if (!column.is_string()) continue;
      const auto value = payload->find(column.get<std::string>());
      if (value != payload->end()) rebased[column.get<std::string>()] = *value;
    }
  }
  handler.applyRow(c, rebased);
}

// A signing refused over a row the server never held (its record's lines,
// there before it): nothing of it stands anywhere, and the row goes back to
// what this desk held before the signing, its bases.
std::optional<Json> heldBeforeTheSigning(const OutboxEntry& row) {
  std::optional<Json> payload = decodePayloadObject(row.payload);
  if (!payload || !signsOverContent(*payload)) return std::nullopt;
  const Json from = payload->value(kChangedFrom, Json::object());
  for (auto it = from.begin(); it != from.end(); ++it) (*payload)[it.key()] = it.value();
  for (const char* key : {"changed_columns", kChangedFrom}) payload->erase(key);
  return payload;
}

}  // namespace

QCoro::Task<std::optional<Json>> SyncEngine::serverCopy(QString table, QString rowId) {
  RestQuery query(table);
  query.select().eq(QStringLiteral("id"), rowId).limit(1);
  const Json rows = co_await backend_.rest().select(query, bounded(true));
  if (rows.is_array() && !rows.empty()) co_return rows.front();
  co_return std::nullopt;
}

QCoro::Task<SyncEngine::AskedCopy> SyncEngine::fetchedServerCopy(QString table, QString rowId) {
  try {
    co_return AskedCopy{true, co_await serverCopy(table, rowId)};
  } catch (const std::exception& e) {
    AppLogger::info(kTag, QStringLiteral("the server's copy of %1 id=%2 could not be fetched: %3")
                              .arg(table, rowId, describeSyncError(e)));
  }
  co_return AskedCopy{};
}

QCoro::Task<bool> SyncEngine::takeServerRow(OutboxEntry row, std::optional<Json> stands) {
  QPointer<SyncEngine> self(this);
  const QString table = row.remoteTable;
  const QString rowId = row.rowId;
  auto handler = pullTableInScope(table, hooks_.labSeat()) ? handlers_.value(table) : nullptr;
  if (!handler) co_return false;
  auto [answered, copy] = co_await fetchedServerCopy(table, rowId);
  if (self && answered && !copy) copy = heldBeforeTheSigning(row);
  if (!self || !copy) co_return false;
  const QString clinic = clinicId();
  const DateTime now = deviceNow();
  std::optional<QString> typed;
  try {
    typed =
        co_await db_.transaction([table, rowId, row, id = row.id, copy, stands, handler, clinic, now](Connection& c) {
          // A signature the server's row takes over takes back what its signing wrote into other features.
          signing_side_rows::takeBackIfLeaving(c, table, rowId, id, copy);
          // Only the refused change leaves, with what carries it: a later change
          // of other columns is still this member's, and the server takes it.
          const std::vector<OutboxEntry> kept = OutboxStore(c).takeStale(table, rowId, id);
          if (pulledRowRefusal(table, *copy, clinic)) throw AppException(QStringLiteral("not this clinic's row"));
          takeRebased(c, *handler, rowId, *copy, kept);
          // What she typed with it stays where it can stand (a refused
          // completion's answers, as a draft over the row as it stands now).
          const std::optional<QString> keptTyped =
              handler->keepTyped(c, decodePayloadObject(row.payload).value_or(Json::object()), copy);
          // The member's change is gone from every device: she is told until she has read it.
          Json told = *copy;
          if (stands)
            for (auto it = stands->begin(); it != stands->end(); ++it) told[it.key()] = it.value();
          take_backs::noteTakenBack(c, row, told, now, keptTyped);
          return keptTyped;
        });
  } catch (const std::exception& e) {
    if (self) AppLogger::error(kTag, QStringLiteral("the server's copy of %1 id=%2 not taken").arg(table, rowId), &e);
    co_return false;
  }
  if (!self) co_return true;
  heldProof_.remove(row.id);
  // What was kept of her typing goes with the next push.
  if (typed) pushWanted_ = true;
  co_await refreshPending();
  co_return true;
}

QCoro::Task<bool> SyncEngine::takeBackNeverHeld(OutboxEntry row, Json stands) {
  QPointer<SyncEngine> self(this);
  const QString table = row.remoteTable;
  const QString rowId = row.rowId;
  auto handler = pullTableInScope(table, hooks_.labSeat()) ? handlers_.value(table) : nullptr;
  std::optional<Json> removed = decodePayloadObject(row.payload);
  if (!handler || !removed) co_return false;
  for (const char* key : {"changed_columns", kChangedFrom}) removed->erase(key);
  (*removed)["deleted"] = true;
  const QString clinic = clinicId();
  const DateTime now = deviceNow();
  bool applied = false;
  try {
    applied = co_await db_.transaction([table, rowId, row, removed, stands, handler, clinic, now](Connection& c) {
      if (pulledRowRefusal(table, *removed, clinic)) throw AppException(QStringLiteral("not this clinic's row"));
      // Its every queued change goes with it: none can land on a row that never was.
      OutboxStore(c).takeRecord(table, rowId, row.id);
      takeRebased(c, *handler, rowId, *removed, {});
      // What she typed stays on this device where it can (a note's words,
      // set aside on its record to be filed again).
      const std::optional<QString> keptTyped =
          handler->keepTyped(c, decodePayloadObject(row.payload).value_or(Json::object()), std::nullopt);
      // Told as what she did, an addition, and what stands there: the record
      // it belongs to, signed or removed.
      OutboxEntry added = row;
      added.operation = QStringLiteral("insert");
      take_backs::noteTakenBack(c, added, stands, now, keptTyped);
      return true;
    });
  } catch (const std::exception& e) {
    if (self) AppLogger::error(kTag, QStringLiteral("%1 id=%2 not taken back").arg(table, rowId), &e);
    co_return false;
  }
  if (!self) co_return applied;
  heldProof_.remove(row.id);
  co_await refreshPending();
  co_return applied;
}

QCoro::Task<bool> SyncEngine::keepBothValues(OutboxEntry row, QStringList refused) {
  QPointer<SyncEngine> self(this);
  const QStringList columns = both_changed::withSiblings(refused, decodePayloadObject(row.payload).value_or(Json()));
  const QString table = row.remoteTable;
  const QString rowId = row.rowId;
  auto handler = pullTableInScope(table, hooks_.labSeat()) ? handlers_.value(table) : nullptr;
  if (!handler || columns.isEmpty()) co_return false;
  const std::optional<Json> copy = (co_await fetchedServerCopy(table, rowId)).row;
  if (!self || !copy) co_return false;
  const QString clinic = clinicId();

  // When the member made the change: what the sheet tells.
  const DateTime changedAt = row.createdAt;
  std::optional<int> waiting;
  try {
    waiting = co_await db_.transaction(
        [table, rowId, id = row.id, copy, handler, clinic, refused, columns, changedAt](Connection& c) {
          if (pulledRowRefusal(table, *copy, clinic)) throw AppException(QStringLiteral("not this clinic's row"));
          const int n = both_changed::keep(c, table, rowId, id, *copy, refused, columns, changedAt);
          // The member's other changes of the row still go; the columns they
          // name keep their values here.
          takeRebased(c, *handler, rowId, *copy, OutboxStore(c).upsertsOf(table, rowId));
          both_changed::noteLocalStamp(c, table, rowId);
          return n;
        });
  } catch (const std::exception& e) {
    if (self) AppLogger::error(kTag, QStringLiteral("the server's copy of %1 id=%2 not taken").arg(table, rowId), &e);
    co_return false;
  }
  if (!self) co_return true;
  heldProof_.remove(row.id);
  // What is left of the refused change goes with the next push.
  pushWanted_ = true;
  publishBothChanged(*waiting);
  co_await refreshPending();
  co_return true;
}

QCoro::Task<bool> SyncEngine::carriedToSuccessor(OutboxEntry row) {
  QPointer<SyncEngine> self(this);
  const QString table = row.remoteTable;
  const QString rowId = row.rowId;
  auto handler = pullTableInScope(table, hooks_.labSeat()) ? handlers_.value(table) : nullptr;
  if (!handler) co_return false;
  const std::optional<Json> copy = (co_await fetchedServerCopy(table, rowId)).row;
  if (!self || !copy) co_return false;
  std::optional<QString> next = handler->successorOf(*copy);
  if (!next) co_return false;
  const QString clinic = clinicId();
  if (pulledRowRefusal(table, *copy, clinic)) co_return false;
  // The row that replaced it may itself have been replaced since (a finding
  // moved on again): the change goes to the row that stands now, however
  // many moves lie between, and the rows passed on the way are taken with it.
  // A chain that ends in a plain removal ends on the row removed.
  constexpr int kMostMoves = 64;  // a bound against a chain that loops, not one a record reaches
  QSet<QString> passed{rowId};
  std::vector<Json> between;
  std::optional<Json> successor;
  while (next) {
    if (passed.contains(*next) || passed.size() > kMostMoves) co_return false;
    passed.insert(*next);
    auto [answered, found] = co_await fetchedServerCopy(table, *next);
    if (!answered) co_return false;
    if (!self) co_return false;
    if (!found) break;
    if (pulledRowRefusal(table, *found, clinic)) co_return false;
    if (successor) between.push_back(std::move(*successor));
    successor = std::move(found);
    next = handler->successorOf(*successor);
  }
  if (!successor) co_return false;
  bool carried = false;
  try {
    carried = co_await db_.transaction([handler, rowId, id = row.id, copy, successor, between](Connection& c) {
      for (const Json& passedRow : between) applyUnlessPending(c, *handler, passedRow);
      return handler->carryOver(c, rowId, id, *copy, *successor);
    });
  } catch (const std::exception& e) {
    if (self) AppLogger::error(kTag, QStringLiteral("%1 id=%2 not carried over").arg(table, rowId), &e);
  }
  if (!self || !carried) co_return carried;
  heldProof_.remove(row.id);
  // The change carried over goes with the next push.
  pushWanted_ = true;
  co_await refreshPending();
  co_return true;
}

}  // namespace qiv
