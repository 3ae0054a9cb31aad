// Changes that do not reach the server: listing them, sending parked ones
// again, and discarding one in favour of the server's copy.

#include "backend/backend_client.h"
#include "core/utils/app_logger.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/tables/audit_log_table.h"
#include "data/sync/audit_note.h"
#include "data/sync/outbox_store.h"
#include "data/sync/pulled_row_start.h"
#include "data/sync/pulled_rows.h"
#include "data/sync/signing_side_rows.h"
#include "data/sync/sync_clock.h"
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

// Who made the record's changes from this queued one on: the members named by
// the record's audit entries written since it was queued (audit entries are
// this device's own; a change without a member counts as nobody's). An entry
// is stamped with the sync clock, the queue with the device clock truncated
// to seconds, so the window opens by the known skew and a second earlier.
QSet<QString> authorsSince(Connection& c, const OutboxEntry& row) {
  const Micros skew = std::max(SyncClock::offset().value_or(Micros(0)), Micros(0));
  const DateTime since = row.createdAt.subtract(skew + std::chrono::seconds(1));
  QSet<QString> authors;
  for (const AuditLogRow& entry : c.selectRows<AuditLogsTable>(QStringLiteral("WHERE entity_table = ? AND row_id = ?"),
                                                               {row.remoteTable, row.rowId}))
    if (!entry.at.isBefore(since)) authors.insert(entry.userId.value_or(QString()));
  return authors;
}

// Only the author may take back their own change; a member with the
// manager/owner right may take back anyone's. A change whose author is not
// known is nobody's own.
bool mayDiscardBy(const QSet<QString>& authors, const std::optional<QString>& user,
                  const std::function<bool()>& mayDiscardOthers) {
  if (user && !user->isEmpty() && !authors.isEmpty() && authors == QSet<QString>{*user}) return true;
  return mayDiscardOthers && mayDiscardOthers();
}

}  // namespace

QCoro::Task<std::vector<OutboxProblem>> SyncEngine::outboxProblems(int limit) {
  if (limit < 1) co_return std::vector<OutboxProblem>{};
  QPointer<SyncEngine> self(this);
  struct Listed {
    OutboxEntry row;
    QString state;
    std::optional<QSet<QString>> authors;
  };
  const auto listed = co_await db_.run([limit](Connection& c) {
    std::vector<Listed> out;
    for (OutboxEntry& row : OutboxStore(c).problemRows()) {
      if (int(out.size()) >= limit) break;
      const auto state = outboxProblemState(row.attempts, row.lastError);
      if (!state) continue;
      std::optional<QSet<QString>> authors;
      if (canDiscardOutboxRow(row.attempts, row.lastError, row.remoteTable)) authors = authorsSince(c, row);
      out.push_back(Listed{std::move(row), *state, std::move(authors)});
    }
    return out;
  });
  std::vector<OutboxProblem> problems;
  if (!self) co_return problems;
  for (const Listed& l : listed) {
    const OutboxEntry& row = l.row;
    const bool discard = l.authors && mayDiscardBy(*l.authors, userId(), mayDiscardOthers_);
    problems.push_back(OutboxProblem{row.remoteTable, row.rowId, l.state, row.attempts, row.createdAt, row.id, discard,
                                     payloadRemoves(row.payload)});
  }
  co_return problems;
}

QCoro::Task<OutboxDiscard> SyncEngine::discardOutboxRow(qint64 id) {
  QPointer<SyncEngine> self(this);
  if (stopped_) co_return OutboxDiscard::unreachable;
  const int epoch = epoch_;
  // The row with the authors of its record's changes from it on.
  struct Read {
    OutboxEntry row;
    QSet<QString> authors;
  };
  auto readRow = [this](qint64 id) {
    return db_.run([id](Connection& c) -> std::optional<Read> {
      auto row = OutboxStore(c).find(id);
      if (!row) return std::nullopt;
      QSet<QString> authors = authorsSince(c, *row);
      return Read{std::move(*row), std::move(authors)};
    });
  };
  // Whether this member may discard it at all; the sheet offers it on the same terms.
  const auto allowed = [this](const Read& read) {
    if (!canDiscardOutboxRow(read.row.attempts, read.row.lastError, read.row.remoteTable)) return false;
    if (mayDiscardBy(read.authors, userId(), mayDiscardOthers_)) return true;
    AppLogger::info(kTag, QStringLiteral("discard of outbox row %1 (%2) refused — the signed-in member neither made "
                                         "the change nor may discard others' changes")
                              .arg(read.row.id)
                              .arg(read.row.remoteTable));
    return false;
  };
  auto read = co_await readRow(id);
  if (!self) co_return OutboxDiscard::unreachable;
  if (!read) co_return OutboxDiscard::gone;
  if (!allowed(*read)) co_return OutboxDiscard::notRefused;

  // A waiting push goes out and a running cycle ends first, so the row is not in flight.
  co_await quiesce();
  if (!self || epoch != epoch_) co_return OutboxDiscard::unreachable;
  // Read again: later changes of the record, made meanwhile, go with it and count toward who made them.
  read = co_await readRow(id);
  if (!self) co_return OutboxDiscard::unreachable;
  if (!read) co_return OutboxDiscard::gone;
  if (!allowed(*read)) co_return OutboxDiscard::notRefused;

  const QString table = read->row.remoteTable;
  const QString rowId = read->row.rowId;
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
    copy = co_await serverCopy(table, rowId);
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
  struct NotAllowed {};
  const QString clinic = clinicId();
  // The right is asked here, on this thread; the record's authors are asked
  // again inside the unit, so a change made while the copy was fetched counts too.
  const std::optional<QString> user = userId();
  const bool mayDiscardOthers = mayDiscardOthers_ && mayDiscardOthers_();
  std::vector<OutboxEntry> removed;
  std::exception_ptr failure;
  try {
    removed =
        co_await db_.transaction([table, rowId, id, copy, handler, clinic, user, mayDiscardOthers](Connection& c) {
          if (auto row = OutboxStore(c).find(id))
            if (!mayDiscardBy(authorsSince(c, *row), user, [mayDiscardOthers] { return mayDiscardOthers; }))
              throw NotAllowed{};
          // A signature given up takes back what its signing wrote into other features.
          signing_side_rows::takeBackIfLeaving(c, table, rowId, id, copy);
          std::vector<OutboxEntry> taken = OutboxStore(c).takeRecord(table, rowId, id);
          if (taken.empty()) return taken;
          // The server's row as it stands, with its own stamp: the discarded
          // edits' stamps are this device's clock and order nothing.
          const Json serverRow = copy ? *copy : Json{{"id", rowId.toStdString()}, {"__deleted", true}};
          if (auto reason = pulledRowRefusal(table, serverRow, clinic)) throw Refused{*reason};
          const PulledRowOverride takesIt(rowId);
          applyUnlessPending(c, *handler, serverRow);
          return taken;
        });
  } catch (const NotAllowed&) {
    co_return OutboxDiscard::notRefused;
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
