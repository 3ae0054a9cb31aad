// One row pushed alone, and what its refusal does: taken as already there,
// the server's row taken and the member told, a value waiting for her choice,
// carried to the row that replaced it, or held with its cause.
//
// Logs name a refusal by its code and message only: the details of a
// database refusal can hold a whole row, and they stay in the encrypted
// store's `last_error`.

#include "data/sync/sync_engine.h"
#include "data/sync/sync_engine_push_parts.h"

#include "backend/backend_client.h"
#include "core/errors/backend_errors.h"
#include "core/utils/app_logger.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/sync/both_changed.h"
#include "data/sync/changed_columns.h"
#include "data/sync/fixed_rows.h"
#include "data/sync/outbox_store.h"
#include "data/sync/pulled_row_start.h"
#include "data/sync/pulled_rows.h"
#include "data/sync/signing_side_rows.h"

#include <QPointer>

namespace qiv {
namespace {

Json payloadObject(const OutboxEntry& row) {
  auto json = tryParseJson(row.payload.value_or(QStringLiteral("{}")));
  if (!json || !json->is_object()) throw push_parts::PayloadNotAnObject();
  return std::move(*json);
}

// The write's server row already holds what it sends (the same write from
// another device got there first): the write leaves the outbox, only as it
// was compared, and the server's row takes the local one's place unless a
// later change of the record still waits to be sent. False when the row
// holds anything else, or is not this clinic's (nothing changes then).
QCoro::Task<bool> dropAsAlreadyThere(Database& db, OutboxEntry row, Json copy,
                                     std::shared_ptr<SyncTableHandler> handler, QString clinic) {
  const auto sent = tryParseJson(row.payload.value_or(QString()));
  if (!sent || !serverRowHolds(copy, *sent)) co_return false;
  try {
    co_return co_await db.transaction([row, copy, handler, clinic](Connection& c) {
      if (pulledRowRefusal(row.remoteTable, copy, clinic)) return false;
      if (OutboxStore(c).acknowledge({row}) != 1) return false;
      // The server's row with its own stamps, over the local copy stamped
      // later on this device's clock.
      const PulledRowOverride takesIt(row.rowId);
      applyUnlessPending(c, *handler, copy);
      return true;
    });
  } catch (const std::exception& e) {
    AppLogger::error(SyncEngine::kTag,
                     QStringLiteral("the server's copy of %1 id=%2 not taken").arg(row.remoteTable, row.rowId), &e);
    co_return false;
  }
}

// A change that is itself a signature or a completion (a second copy of a
// completed intake, filed on two desks) stays shown and held when the server
// keeps another: what it says may be nowhere else, so it is never dropped.
bool completesItself(const OutboxEntry& row) {
  const std::optional<Json> payload = decodePayloadObject(row.payload);
  const Json status = payload ? payload->value("status", Json()) : Json();
  if (!status.is_string()) return false;
  const QString s = QString::fromStdString(status.get<std::string>()).trimmed().toLower();
  return s == u"signed" || s == u"completed";
}

}  // namespace

QCoro::Task<PushOutcome> SyncEngine::pushOne(OutboxEntry row, std::vector<ScopeRefusal>& scopeRefusals,
                                             HeldCause& heldFor) {
  QPointer<SyncEngine> self(this);
  std::exception_ptr failure;
  try {
    if (row.operation == u"delete") {
      co_await backend_.rest().remove(RestQuery(row.remoteTable).eq(QStringLiteral("id"), row.rowId), bounded(false));
    } else {
      UpsertOptions options;
      options.ignoreDuplicates = keepsExisting(row.remoteTable, row.operation);
      options.call = bounded(false);
      co_await backend_.rest().upsert(
          row.remoteTable, stampedForPush(payloadObject(row), push_parts::nextPushStamp(lastPushStamp_)), options);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return PushOutcome::waits;
  const qint64 id = row.id;
  if (!failure) {
    co_await db_.run([row](Connection& c) { OutboxStore(c).acknowledge({row}); });
    if (self) landed(row.remoteTable);
    co_return PushOutcome::landed;
  }

  std::optional<AppException> holder;
  const std::exception& error = push_parts::asException(failure, holder);
  const QString what = QStringLiteral("%1 %2 id=%3").arg(row.operation, row.remoteTable, row.rowId);
  const QString shown = describeSyncError(error);
  const QString stored = errorText(error);
  if (isTransientSyncError(error)) {
    std::vector<qint64> ids(1, id);
    co_await recordTransient(std::move(ids), shown);
    std::rethrow_exception(failure);
  }
  if (isMissingTable(error)) {
    learnServerLacks(row.remoteTable, syncErrorCode(error));
    co_return PushOutcome::waits;
  }
  // Another device's later write is on the server: its row is the one every
  // device keeps, so this one takes it and sends nothing of its own.
  // The server's row stands as it is (removed elsewhere): this device keeps
  // no version of its own, takes the server's row and tells the member.
  // So does a row made here new that another device made under the same id first.
  if (isStaleWrite(error) || isUnnamedWholeRow(error)) {
    // A line refused under a record another device removed is told as that removal.
    const bool underRemoved = isLineUnderRemovedRecord(error);
    const Json removedThere{{"deleted", true}};
    const bool taken = co_await takeServerRow(row, underRemoved ? std::optional<Json>(removedThere) : std::nullopt);
    if (!self) co_return PushOutcome::waits;
    if (taken) {
      AppLogger::info(kTag, QStringLiteral("%1 refused over the server's row as it stands: the server's row taken, "
                                           "and the member told")
                                .arg(what));
      co_return PushOutcome::landed;
    }
    // A line the server never held, added under a record removed there: it
    // can stand nowhere, so it leaves this device too, and the member is told.
    if (underRemoved && row.operation != u"delete") {
      auto [answered, copy] = co_await fetchedServerCopy(row.remoteTable, row.rowId);
      if (!self) co_return PushOutcome::waits;
      if (answered && !copy) {
        const bool left = co_await takeBackNeverHeld(row, removedThere);
        if (!self) co_return PushOutcome::waits;
        if (left) {
          AppLogger::info(kTag, QStringLiteral("%1 refused under a record removed on another device: removed here, "
                                               "and the member told")
                                    .arg(what));
          co_return PushOutcome::landed;
        }
      }
    }
  }
  // A value the member changed here that another device changed too while
  // this one could not send: the server's row is taken, and the member's
  // value waits beside it for the member's choice.
  if (const std::optional<QStringList> columns = both_changed::refusedColumns(error)) {
    // The row was replaced on the server by another (another desk moved a
    // finding to a new status): the change goes on in the row that replaced it.
    if (co_await carriedToSuccessor(row)) {
      if (!self) co_return PushOutcome::waits;
      AppLogger::info(kTag,
                      QStringLiteral("%1 refused: the row was replaced on another device; carried over").arg(what));
      co_return PushOutcome::landed;
    }
    if (!self) co_return PushOutcome::waits;
    // A signature or a completion made over content that moved since does
    // not stand: it leaves whole, the server's row is taken (and what its
    // signing wrote elsewhere is taken back), and the signer signs anew over
    // what the desk now shows.
    if (const std::optional<Json> refused = decodePayloadObject(row.payload); refused && signsOverContent(*refused)) {
      const bool taken = co_await takeServerRow(row);
      if (!self) co_return PushOutcome::waits;
      if (taken) {
        AppLogger::info(kTag, QStringLiteral("%1 refused: what it signs (%2) changed on another device; taken back")
                                  .arg(what, columns->join(QStringLiteral(", "))));
        co_return PushOutcome::landed;
      }
    }
    const bool kept = co_await keepBothValues(row, *columns);
    if (!self) co_return PushOutcome::waits;
    if (kept) {
      AppLogger::info(kTag, QStringLiteral("%1 refused: %2 changed on another device too, kept for a choice")
                                .arg(what, columns->join(QStringLiteral(", "))));
      co_return PushOutcome::landed;
    }
  }
  // One filing made on two devices offline writes the same rows under the
  // same ids, and the server keeps the first: a completed form, say, then
  // refuses the second copy for its content, although it already holds
  // that content. That copy is done, and leaves the outbox; one that says
  // anything else is held like any refused row, to be seen and decided.
  if (refusesChangeToFixedRow(error) && row.operation != u"delete") {
    auto handler = pullTableInScope(row.remoteTable, hooks_.labSeat()) ? handlers_.value(row.remoteTable) : nullptr;
    // Whether the server said what it holds of the row, if anything.
    AskedCopy asked;
    if (handler) {
      asked = co_await fetchedServerCopy(row.remoteTable, row.rowId);
      if (!self) co_return PushOutcome::waits;
    }
    const auto& [answered, copy] = asked;
    if (copy && co_await dropAsAlreadyThere(db_, row, *copy, handler, clinicId())) {
      if (!self) co_return PushOutcome::waits;
      heldProof_.remove(id);
      co_await refreshPending();
      AppLogger::info(kTag,
                      QStringLiteral("%1 refused, and the server already holds what it sends: dropped").arg(what));
      co_return PushOutcome::landed;
    }
    if (!self) co_return PushOutcome::waits;
    // Signed or completed on another device first: this device keeps, shows
    // and signs no version of its own, takes the server's row and tells the
    // member. A change that is itself a signature or completion stays held.
    // What the row is kept as: its own status, or its signed visit record's
    // (a line, or the note the signing wrote, that says nothing of it).
    const std::optional<Json> stands =
        refusesChangeToSignedRecord(error) ? std::optional<Json>(Json{{"status", "signed"}}) : std::nullopt;
    if (copy && !completesItself(row)) {
      const bool taken = co_await takeServerRow(row, stands);
      if (!self) co_return PushOutcome::waits;
      if (taken) {
        AppLogger::info(kTag, QStringLiteral("%1 refused over a row signed or completed on another device: the "
                                             "server's row taken, and the member told")
                                  .arg(what));
        co_return PushOutcome::landed;
      }
    }
    // A row the server never held, refused for what it belongs to (a line
    // added to a visit record another device signed first): it can stand
    // nowhere, so it leaves this device too, and the member is told.
    if (answered && !copy && !completesItself(row)) {
      const bool taken = co_await takeBackNeverHeld(row, Json{{"status", "signed"}});
      if (!self) co_return PushOutcome::waits;
      if (taken) {
        AppLogger::info(kTag, QStringLiteral("%1 refused under a record signed or completed on another device: "
                                             "removed here, and the member told")
                                  .arg(what));
        co_return PushOutcome::landed;
      }
    }
  }
  if (isRejection(error)) {
    heldFor = heldCauseOf(error);
    const qint64 a = row.attempts;
    const bool validation = isRowValidation(error);
    const bool scope = !validation && isScopeRefusal(error);
    const qint64 next = validation ? (a < 0 ? a - 1 : -1) : scope ? (a < 0 ? a : 0) : 0;
    co_await db_.run([id, next, stored](Connection& c) { OutboxStore(c).recordRefusal(id, next, stored); });
    if (!self) co_return PushOutcome::waits;
    if (next <= kParkedAt) {
      AppLogger::error(kTag, QStringLiteral("Parking outbox row %1 (%2): payload permanently refused by the server; "
                                            "preserved but no longer retried: %3")
                                 .arg(id)
                                 .arg(what, shown));
    } else {
      AppLogger::warning(
          kTag,
          QStringLiteral("push refused by server (%1): held for retry, not counted toward drop: %2").arg(what, shown));
    }
    if (scope) scopeRefusals.push_back(ScopeRefusal{int(next), id, row.remoteTable});
    if (validation) co_return PushOutcome::heldRow;
    heldProof_.prove(id, heldNow(), row.remoteTable);
    co_return PushOutcome::heldClinic;
  }

  const auto count =
      co_await db_.transaction([id, stored](Connection& c) { return OutboxStore(c).recordAttempt(id, stored); });
  if (!self || !count) co_return PushOutcome::failed;
  const qint64 n = *count;
  AppLogger::warning(kTag,
                     QStringLiteral("push rejected (%1, attempt %2/25): %3").arg(what).arg(std::abs(n)).arg(shown));
  if (n >= 25 || n <= kParkedAt) {
    AppLogger::error(kTag, QStringLiteral("Parking outbox row %1 (%2) after 25 failed attempts: preserved, no longer "
                                          "retried: %3")
                               .arg(id)
                               .arg(what, shown));
  }
  co_return PushOutcome::failed;
}

}  // namespace qiv
