// Changes that do not reach the server: listing them, sending parked ones
// again, and discarding one in favour of the server's copy.

#include "backend/backend_client.h"
#include "core/utils/app_logger.h"
#include "data/local/database.h"
#include "data/sync/audit_note.h"
#include "data/sync/outbox_store.h"
#include "data/sync/pulled_rows.h"
#include "data/sync/sync_engine.h"

#include <QPointer>
#include <algorithm>

namespace qiv {

namespace {

std::optional<Json> payloadOf(const OutboxEntry& row) {
  const auto json = tryParseJson(row.payload.value_or(QString()));
  if (!json || !json->is_object()) return std::nullopt;
  return *json;
}

}  // namespace

QCoro::Task<std::vector<OutboxProblem>> SyncEngine::outboxProblems(int limit) {
  if (limit < 1) co_return std::vector<OutboxProblem>{};
  const auto rows = co_await db_.run([](Connection& c) { return OutboxStore(c).problemRows(); });
  std::vector<OutboxProblem> problems;
  for (const OutboxEntry& row : rows) {
    if (int(problems.size()) >= limit) break;
    const auto state = outboxProblemState(row.attempts, row.lastError);
    if (!state) continue;
    problems.push_back(OutboxProblem{row.remoteTable, row.rowId, *state, row.attempts, row.createdAt, row.id,
                                     canDiscardOutboxRow(row.attempts, row.lastError, row.remoteTable)});
  }
  co_return problems;
}

QCoro::Task<OutboxDiscard> SyncEngine::discardOutboxRow(qint64 id) {
  QPointer<SyncEngine> self(this);
  if (stopped_) co_return OutboxDiscard::unreachable;
  const int epoch = epoch_;
  auto readRow = [this](qint64 id) { return db_.run([id](Connection& c) { return OutboxStore(c).find(id); }); };
  auto row = co_await readRow(id);
  if (!self) co_return OutboxDiscard::unreachable;
  if (!row) co_return OutboxDiscard::gone;
  if (!canDiscardOutboxRow(row->attempts, row->lastError, row->remoteTable)) co_return OutboxDiscard::notRefused;

  // A waiting push goes out and a running cycle ends first, so the row is not in flight.
  co_await quiesce();
  if (!self || epoch != epoch_) co_return OutboxDiscard::unreachable;
  row = co_await readRow(id);
  if (!self) co_return OutboxDiscard::unreachable;
  if (!row) co_return OutboxDiscard::gone;
  if (!canDiscardOutboxRow(row->attempts, row->lastError, row->remoteTable)) co_return OutboxDiscard::notRefused;

  const QString table = row->remoteTable;
  const QString rowId = row->rowId;
  // Without the table's handler (or outside a lab seat's scope) the server's
  // copy cannot be put back, and a discard would leave the local edit behind
  // with nothing to send it: nothing is removed then.
  auto handler = pullTableInScope(table, hooks_.labSeat()) ? handlers_.value(table) : nullptr;
  if (!handler) {
    AppLogger::info(kTag, QStringLiteral("discard of outbox row %1 (%2) not done — this device cannot take the "
                                         "server's copy of that table")
                              .arg(id)
                              .arg(table));
    co_return OutboxDiscard::notRestored;
  }
  std::optional<Json> copy;
  try {
    RestQuery query(table);
    query.select().eq(QStringLiteral("id"), rowId).limit(1);
    const Json rows = co_await backend_.rest().select(query, bounded(true));
    if (rows.is_array() && !rows.empty()) copy = rows.front();
  } catch (const std::exception& e) {
    if (!self || epoch != epoch_) co_return OutboxDiscard::unreachable;
    AppLogger::info(kTag, QStringLiteral("discard of outbox row %1 (%2) not done — the server's copy could not be "
                                         "fetched: %3")
                              .arg(id)
                              .arg(table, describeSyncError(e)));
    co_return OutboxDiscard::unreachable;
  }
  if (!self || epoch != epoch_) co_return OutboxDiscard::unreachable;

  // One unit: the queued writes go out of the outbox and the server's copy
  // comes in together, or neither does, so no local edit is ever left
  // behind with nothing queued to send it.
  struct Refused {
    QString reason;
  };
  const QString clinic = clinicId();
  std::vector<OutboxEntry> removed;
  std::exception_ptr failure;
  try {
    removed = co_await db_.transaction([table, rowId, id, copy, handler, clinic](Connection& c) {
      std::vector<OutboxEntry> taken = OutboxStore(c).takeRecord(table, rowId, id);
      if (taken.empty()) return taken;
      QList<DateTime> stamps;
      for (const auto& r : taken)
        if (auto stamp = payloadStamp(r.payload)) stamps.append(*stamp);
      const Json serverRow =
          copy ? serverCopyOverDiscarded(*copy, stamps) : Json{{"id", rowId.toStdString()}, {"__deleted", true}};
      if (auto reason = pulledRowRefusal(table, serverRow, clinic)) throw Refused{*reason};
      applyUnlessPending(c, *handler, serverRow);
      return taken;
    });
  } catch (const Refused& refused) {
    AppLogger::warning(kTag, QStringLiteral("discard of outbox row %1 (%2) not done — the server's copy is not one "
                                            "to put back here: %3")
                                 .arg(id)
                                 .arg(table, refused.reason));
    co_return OutboxDiscard::notRestored;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return OutboxDiscard::unreachable;
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      AppLogger::error(kTag,
                       QStringLiteral("discard: the server's copy of %1 id=%2 not applied; the queued writes stay")
                           .arg(table, rowId),
                       &e);
    } catch (...) {
    }
    co_return OutboxDiscard::notRestored;
  }
  if (removed.empty()) co_return OutboxDiscard::gone;
  for (const auto& r : removed) heldProof_.remove(r.id);
  AppLogger::warning(kTag, QStringLiteral("discarded %1 queued write(s) of %2 id=%3 at the person's request (outbox "
                                          "%4) — the server's copy is back")
                               .arg(removed.size())
                               .arg(table, rowId)
                               .arg(id));

  if (epoch != epoch_) co_return OutboxDiscard::discarded;
  if (auto listener = discardListeners_.value(table)) {
    std::vector<Json> payloads;
    for (const auto& r : removed)
      if (auto p = payloadOf(r)) payloads.push_back(*p);
    try {
      co_await listener(rowId, payloads);
    } catch (const std::exception& e) {
      if (self)
        AppLogger::error(kTag, QStringLiteral("discard: the %1 follow-up for id=%2 not done").arg(table, rowId), &e);
    }
    if (!self || epoch != epoch_) co_return OutboxDiscard::discarded;
  }
  int h = 0;
  for (const auto& r : removed)
    if (!isBookkeepingTable(r.remoteTable) && r.attempts >= -24 && outboxProblemState(r.attempts, r.lastError)) ++h;
  co_await refreshPending();
  if (!self) co_return OutboxDiscard::discarded;
  SyncSnapshot s = snapshot();
  s.held = std::clamp(s.held - h, 0, s.held);
  if (s.held == 0) s.heldCause = HeldCause::none;
  publish(std::move(s));
  co_return OutboxDiscard::discarded;
}

QCoro::Task<int> SyncEngine::retryParked() {
  QPointer<SyncEngine> self(this);
  if (stopped_) co_return 0;
  const int n = co_await db_.run([](Connection& c) { return OutboxStore(c).unpark(); });
  if (!self || n == 0) co_return 0;
  AppLogger::info(kTag, QStringLiteral("un-parked %1 refused change(s) at the person's request").arg(n));
  freshWrite();
  co_await refreshPending();
  if (!self) co_return n;
  co_await retrySync();
  co_return n;
}

QCoro::Task<> SyncEngine::retrySync() {
  resetHeld();
  probeNext_ = true;
  watchNext_ = true;
  if (running_ && !snapshot().watched) {
    SyncSnapshot s = snapshot();
    s.watched = true;
    publish(std::move(s));
  }
  ensureLive();
  return syncNow();
}

}  // namespace qiv
