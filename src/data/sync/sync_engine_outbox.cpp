// The repository contract: the write guard, queuing changes with their audit
// entries, the push gather and the queries about queued changes.

#include "data/sync/sync_engine.h"
#include "data/sync/take_backs.h"

#include "core/errors/app_exception.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/time_ordered_uuid.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/database_errors.h"
#include "data/sync/audit_note.h"
#include "data/sync/outbox_batching.h"
#include "data/sync/outbox_store.h"
#include "data/sync/pulled_row_start.h"
#include "data/sync/signing_side_rows.h"
#include "data/sync/sync_clock.h"

#include <algorithm>

namespace qiv {
namespace {

// The audit row and its own outbox row.
void writeAudit(Connection& c, const AuditWrite& entry, const DateTime& createdAt) {
  // The local row and its outbox row carry the same entry id, so the entry that is sent is the one
  // shown here. Both inserts use the caller's connection and stand or fall with the transaction or
  // savepoint around them.
  c.insert(entry.row());
  OutboxStore(c).append(QStringLiteral("audit_log"), entry.id, QStringLiteral("upsert"),
                        toJsonText(entry.wirePayload()), createdAt);
}

}  // namespace

// Refuses by throwing, so callers ask before their first write. The table name is not looked at:
// the answer rests on the state of the local data and on the stamp the job carries.
void SyncEngine::assertCanWrite(const QString&, const GenerationStamp& job) const {
  // While the local data changes hands the wipe has gathered the changes it
  // keeps and is about to clear the tables: a write now would be lost.
  const LocalDataGeneration& generation = LocalDataGeneration::instance();
  if (generation.changing() || generation.jobIsStale(job)) throw LocalDataChangedException();
}

QCoro::Task<> SyncEngine::enqueueUpsert(QString remoteTable, QString rowId, Json payload, LocalWrite localWrite,
                                        GenerationStamp job) {
  co_await enqueue(std::move(remoteTable), std::move(rowId), QStringLiteral("upsert"), std::move(payload),
                   std::move(localWrite), true, job);
}

// Bound to visit_records, with no local write and no audit entry. As the operation is "insert",
// enqueue also skips its laterChange step, which is for upserts.
QCoro::Task<> SyncEngine::enqueueInsert(QString rowId, Json payload, GenerationStamp job) {
  co_await enqueue(QStringLiteral("visit_records"), std::move(rowId), QStringLiteral("insert"), std::move(payload), {},
                   false, job);
}

// What depends on the engine (user, clinic, clock, held side writes) is read before the first
// suspension. The transaction body then works on locals of this coroutine, which stay alive while
// it is awaited, and does not touch the engine.
QCoro::Task<> SyncEngine::enqueue(QString remoteTable, QString rowId, QString operation, Json payload,
                                  LocalWrite localWrite, bool audited, GenerationStamp job) {
  QPointer<SyncEngine> self(this);
  assertCanWrite(remoteTable, job);
  const QString payloadText = toJsonText(payload);
  // Whole seconds of the device clock, while the audit entry below is stamped by the sync clock: a
  // change made at 10:00:05.7 is queued as 10:00:05. Code that compares the two stamps has to
  // allow for both differences, as authorsSince does.
  const DateTime createdAt = deviceNow().truncatedToSeconds();
  std::optional<AuditWrite> audit;
  if (audited && !isBookkeepingTable(remoteTable)) {
    audit =
        makeAuditEntry(remoteTable, rowId, auditOperationFor(payload), payload, userId(), clinicId(), SyncClock::now());
  }
  // Settled before the transaction is awaited, so a hold released in the meantime does not change
  // which signing this write belongs to.
  const std::optional<QString> signing = sideWriteOf(remoteTable, payload);
  // The caller's write, its outbox row and its audit entry commit together;
  // the audit entry alone may fail (in its own savepoint) without refusing the change.
  auto auditError = co_await db_.transaction([&](Connection& c) -> std::optional<QString> {
    // The order matters: note sees the store before the caller's write, noteQueued sees it with
    // the outbox row already appended.
    if (signing) signing_side_rows::note(c, *signing, remoteTable, rowId);
    // An exception from the caller's write leaves the transaction and nothing is queued.
    // keepBothChanged relies on this to call off its upsert.
    if (localWrite) localWrite(c);
    OutboxStore(c).append(remoteTable, rowId, operation, payloadText, createdAt);
    if (signing) signing_side_rows::noteQueued(c, *signing, remoteTable, rowId);
    if (operation == u"upsert")
      signing_side_rows::laterChange(c, remoteTable, rowId, payload, signing ? QStringList{*signing} : QStringList{});
    if (!audit) return std::nullopt;
    try {
      // The nested transaction is the savepoint: if the second of the two audit inserts fails, the
      // first is undone too, while the change queued above stays. The error goes out as a return
      // value, because throwing it further would roll back the change itself.
      c.transaction([&](Connection& inner) { writeAudit(inner, *audit, createdAt); });
    } catch (const std::exception& e) {
      return errorLogText(e);
    }
    return std::nullopt;
  });
  if (!self) co_return;
  if (auditError) {
    // The change is queued; its trail is not. Support sees how often that happened.
    AppLogger::warning(kTag,
                       QStringLiteral("audit entry not written for %1 id=%2: %3").arg(remoteTable, rowId, *auditError));
    SyncSnapshot next = snapshot();
    ++next.auditSkipped;
    publish(std::move(next));
  }
  co_await afterCommit();
}

// The batch form of enqueue, for rows that may name their own tables. An empty batch returns at
// once, without running the local write. Unlike in enqueue, a failing audit insert is not caught
// here, so it takes the whole batch back.
QCoro::Task<> SyncEngine::enqueueUpserts(QString remoteTable, std::vector<QueuedUpsert> rows, LocalWrite localWrite,
                                         bool audited, GenerationStamp job) {
  if (rows.empty()) co_return;
  QPointer<SyncEngine> self(this);
  // Returns a reference into the row or to the parameter, both of which outlive the transaction
  // below because they belong to this coroutine.
  const auto tableOf = [&](const QueuedUpsert& row) -> const QString& {
    return row.remoteTable.isEmpty() ? remoteTable : row.remoteTable;
  };
  // Every table is checked before anything is written: a write that spans
  // tables happens whole or not at all.
  assertCanWrite(remoteTable, job);
  for (const QueuedUpsert& row : rows)
    if (!row.remoteTable.isEmpty() && row.remoteTable != remoteTable) assertCanWrite(row.remoteTable, job);
  const DateTime createdAt = deviceNow().truncatedToSeconds();
  // Outbox rows interleave: a row, its audit entry, the next row, its entry.
  std::vector<OutboxStore::Upsert> outbox;
  AuditBatch audits(userId(), clinicId(), SyncClock::now());
  // An upper bound: three audited rows reserve six places, and rows of bookkeeping tables leave
  // theirs unused.
  outbox.reserve(rows.size() * (audited ? 2 : 1));
  for (const QueuedUpsert& row : rows) {
    const QString& table = tableOf(row);
    // A row brings its payload as text or as JSON; text wins when it is not empty. The check below
    // throws before the transaction starts, so a refused batch has written nothing.
    const bool written = !row.text.isEmpty();
    if (written && table == u"ledger_entries")
      throw AppException(QStringLiteral("A ledger entry is queued with its payload, which its audit entry reads"));
    outbox.push_back({table, row.rowId, written ? row.text : toJsonText(row.json)});
    // The add call must come before entries().back() is read, since that is the entry it has just
    // made. Rows A and B, both audited, give the outbox order A, audit of A, B, audit of B.
    if (!audited || isBookkeepingTable(table)) continue;
    // A payload written as text is an upsert's: its audit entry reads nothing of it.
    QString auditText = audits.add(table, row.rowId, written ? Json() : row.json);
    outbox.push_back({QStringLiteral("audit_log"), audits.entries().back().id, std::move(auditText)});
  }
  // Pairs of a signing record and a row it wrote. The pointers lead into rows, which must not grow
  // or be moved from here on. One row can stand under two records: with a hold for R1 that covers
  // rows a and b, and b completing as R2, the pairs are R1-a, R1-b, R2-a and R2-b.
  std::vector<std::pair<QString, const QueuedUpsert*>> signing;
  if (sideWrites_)
    for (const QueuedUpsert& row : rows) {
      const auto of = sideWriteOf(tableOf(row), row.text.isEmpty() ? row.json : jsonObjectOrEmpty(row.text));
      if (of) signing.emplace_back(*of, &row);
    }
  // A completing unit's rows, its own included, are noted under its row.
  for (const QueuedUpsert& completing : rows)
    if (completing.completes)
      for (const QueuedUpsert& row : rows) signing.emplace_back(completing.rowId, &row);
  co_await db_.transaction([&](Connection& c) {
    for (const auto& [record, row] : signing) signing_side_rows::note(c, record, tableOf(*row), row->rowId);
    if (localWrite) localWrite(c);
    OutboxStore(c).appendUpserts(outbox, createdAt);
    for (const auto& [record, row] : signing) signing_side_rows::noteQueued(c, record, tableOf(*row), row->rowId);
    // A change of a row a signing wrote, made once that signing is over.
    if (signing_side_rows::anyNoted(c))
      for (const QueuedUpsert& row : rows) {
        // The records this same call noted for the row, so its own signing can be told from a
        // later change. Rows are matched by address, not by id, as a batch may name the same row
        // twice.
        QStringList own;
        for (const auto& [record, noted] : signing)
          if (noted == &row) own.append(record);
        signing_side_rows::laterChange(c, tableOf(row), row.rowId,
                                       row.text.isEmpty() ? row.json : jsonObjectOrEmpty(row.text), own);
      }
    // Inserts the local audit rows only; their outbox rows went in with the others above.
    audits.insertRows(c);
  });
  if (!self) co_return;
  co_await afterCommit();
}

// Marks side-table writes as part of one record's signing for as long as the returned handle
// lives. The handle wraps a null pointer and exists for its deleter, so it tests false even while
// the hold is on: keep it, don't test it.
std::shared_ptr<void> SyncEngine::holdSideWrites(QString recordId, QString patientId) {
  auto writes = std::make_shared<const SideWrites>(SideWrites{std::move(recordId), std::move(patientId)});
  sideWrites_ = writes;
  QPointer<SyncEngine> self(this);
  return std::shared_ptr<void>(nullptr, [self, writes](void*) {
    // A newer hold replaces an older one, so the older handle may be released later and must not
    // clear its successor. Comparing the pointers ensures that, and the deleter's own copy keeps
    // the address from being reused.
    if (self && self->sideWrites_ == writes) self->sideWrites_.reset();
  });
}

std::optional<QString> SyncEngine::sideWriteOf(const QString& remoteTable, const Json& payload) const {
  if (!sideWrites_ || !signing_side_rows::isSideTable(remoteTable)) return std::nullopt;
  // Rows of another patient are another feature's work going on meanwhile.
  const auto patient = payload.is_object() ? payload.find("patient_id") : payload.end();
  // Only a patient_id that is a string and differs rules the row out. With a hold for p1, a
  // payload for p2 gives no record, while one with a null patient_id, or none, counts as the
  // signing's.
  if (payload.is_object() && patient != payload.end() && patient->is_string() &&
      QString::fromStdString(patient->get<std::string>()) != sideWrites_->patientId)
    return std::nullopt;
  return sideWrites_->recordId;
}

QCoro::Task<> SyncEngine::recordAuditNote(QString clinic, QString entityTable, QString rowId,
                                          std::optional<QString> user, QString operation,
                                          std::optional<QString> summary) {
  AuditWrite entry{timeOrderedUuid(), entityTable,        rowId, std::move(operation), user, SyncClock::now(),
                   std::nullopt,      std::move(summary), clinic};
  // Here the audit row is the change itself, inserted as the local write: if that insert fails,
  // nothing is queued, unlike an entry that merely accompanies a change.
  co_await enqueueUpsert(QStringLiteral("audit_log"), entry.id, entry.wirePayload(),
                         [entry](Connection& c) { c.insert(entry.row()); });
}

// The write is already committed, so a failed count must not reach the caller as a failed write.
// It is logged, and the push is still scheduled.
QCoro::Task<> SyncEngine::afterCommit() {
  QPointer<SyncEngine> self(this);
  freshWrite();
  std::exception_ptr failure;
  try {
    co_await refreshPending();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) AppLogger::failure(kTag, QStringLiteral("pending count not refreshed after a committed write"), failure);
  schedulePush();
}

void SyncEngine::freshWrite() {
  ++freshWrites_;
  heldBackoff_.reset();
}

void SyncEngine::schedulePush() {
  if (stopped_) return;
  // A running timer is left alone rather than restarted, so a steady stream of writes cannot put
  // the push off. If the gather time were 2 s, writes at 0, 1 and 1.9 s would all go with the push
  // at 2 s.
  if (pushGatherTimer_ && pushGatherTimer_->isActive()) return;
  pushGatherTimer_ = timers_->start(hooks_.pushGather, false,
                                    [this] { startDetached(request(false, false), kTag, QStringLiteral("push")); });
}

QCoro::Task<bool> SyncEngine::hasPending(QString remoteTable, QString rowId) {
  co_return co_await db_.run(
      [remoteTable, rowId](Connection& c) { return OutboxStore(c).hasPending(remoteTable, rowId); });
}

QCoro::Task<bool> SyncEngine::hasQueued(QString remoteTable, QString rowId) {
  co_return co_await db_.run(
      [remoteTable, rowId](Connection& c) { return OutboxStore(c).hasQueued(remoteTable, rowId); });
}

QCoro::Task<std::vector<Json>> SyncEngine::pendingUpserts(QString rowId) {
  QPointer<SyncEngine> self(this);
  const auto rows = co_await db_.run([rowId](Connection& c) {
    return OutboxStore(c).pendingOf(QStringLiteral("clinic_settings"), rowId, QStringLiteral("upsert"));
  });
  std::vector<Json> payloads;
  if (!self) co_return payloads;
  for (const auto& row : rows) {
    // Payloads that do not decode to an object are left out, so the list can be shorter than the
    // number of queued rows.
    if (auto json = decodePayloadObject(row.payload)) payloads.push_back(std::move(*json));
  }
  co_return payloads;
}

QCoro::Task<QSet<QString>> SyncEngine::queuedRowIds(QString remoteTable) {
  co_return co_await db_.run([remoteTable](Connection& c) { return OutboxStore(c).queuedRowIds(remoteTable); });
}

QCoro::Task<int> SyncEngine::rewriteQueuedUpserts(QString rowId,
                                                  std::function<std::optional<Json>(const Json&)> rewrite) {
  // The rewrite is the caller's pure function of a payload; it runs where the rows are read.
  co_return co_await db_.transaction([rowId, rewrite](Connection& c) {
    return OutboxStore(c).rewriteUpserts(QStringLiteral("visit_records"), rowId, rewrite);
  });
}

// Kept under clinical_entries: discardOutboxRow looks the listener up by the discarded row's table
// and awaits it with the row id and the removed payloads.
void SyncEngine::onDiscarded(DiscardListener listener) {
  discardListeners_.insert(QStringLiteral("clinical_entries"), std::move(listener));
}

QCoro::Task<int> SyncEngine::parkedChangeCount() {
  co_return co_await db_.run([](Connection& c) { return OutboxStore(c).counts().parked; });
}

QCoro::Task<> SyncEngine::refreshPending() {
  QPointer<SyncEngine> self(this);
  const auto [counts, bothChanged, takenBack] = co_await db_.run(
      [](Connection& c) { return std::tuple(OutboxStore(c).counts(), both_changed::count(c), take_backs::unseen(c)); });
  if (!self) co_return;
  // The snapshot is taken after the wait, so fields that others published meanwhile are carried
  // over and not overwritten with old values.
  SyncSnapshot next = snapshot();
  next.bothChanged = bothChanged;
  next.takenBack = takenBack;
  next.pending = counts.pending;
  next.parked = counts.parked;
  // The time belongs to pending changes alone: with none pending and two parked, it is cleared.
  if (counts.pending > 0 && counts.oldestPending) next.oldestPending = counts.oldestPending;
  else next.oldestPending.reset();
  publish(std::move(next));
}

}  // namespace qiv

namespace qiv {
namespace {

// The value was kept or let go already (by a second press, or another sheet).
class AlreadyChosen : public AppException {
 public:
  AlreadyChosen() : AppException(QStringLiteral("the value was chosen already")) {}
};

}  // namespace

void SyncEngine::publishBothChanged(int waiting) {
  if (snapshot().bothChanged == waiting) return;
  SyncSnapshot next = snapshot();
  next.bothChanged = waiting;
  publish(std::move(next));
}

QCoro::Task<std::vector<take_backs::TakenBack>> SyncEngine::takenBackChanges() {
  co_return co_await db_.run([](Connection& c) { return take_backs::recent(c); });
}

QCoro::Task<> SyncEngine::markTakenBackSeen() {
  QPointer<SyncEngine> self(this);
  co_await db_.transaction([](Connection& c) { take_backs::markSeen(c); });
  if (!self || snapshot().takenBack == 0) co_return;
  SyncSnapshot next = snapshot();
  next.takenBack = 0;
  publish(std::move(next));
}

QCoro::Task<std::vector<both_changed::WaitingValue>> SyncEngine::bothChangedValues() {
  co_return co_await db_.run([](Connection& c) { return both_changed::waiting(c); });
}

// Settles a value changed on both sides. Letting it go only forgets the held values; keeping it
// queues a new upsert stamped now and forgets them in that same transaction. An id no longer held
// ends quietly.
QCoro::Task<> SyncEngine::keepBothChanged(QString id, bool mine) {
  QPointer<SyncEngine> self(this);
  const std::optional<BothChangedValueRow> value =
      co_await db_.run([id](Connection& c) { return both_changed::find(c, id); });
  if (!self || !value) co_return;
  // The values of one refused change are kept or forgotten together.
  const std::vector<BothChangedValueRow> values =
      co_await db_.run([held = *value](Connection& c) { return both_changed::together(c, held); });
  if (!self) co_return;
  if (!mine) {
    // Counted in the transaction that forgets the values, so the published number already reflects
    // this choice.
    const int left = co_await db_.transaction([values](Connection& c) {
      for (const BothChangedValueRow& v : values) both_changed::forget(c, v.id);
      return both_changed::count(c);
    });
    if (self) publishBothChanged(left);
    co_return;
  }
  const Json payload = both_changed::keepMinePayload(values, SyncClock::now());
  const std::shared_ptr<SyncTableHandler> handler = handlers_.value(value->remoteTable);
  try {
    co_await enqueueUpsert(value->remoteTable, value->rowId, payload,
                           [id, held = *value, values, payload, handler](Connection& c) {
                             // The value was read in an earlier visit to the store, so it is
                             // looked up again here. If two presses both read it, the first
                             // commits and forgets it; the second finds nothing and throws, which
                             // rolls back its transaction, so one upsert is queued, not two.
                             if (!both_changed::find(c, id)) throw AlreadyChosen();
                             // The member's value here at once, where the row still stands as the
                             // server's was taken; else it comes back with the next pull.
                             if (handler)
                               if (const std::optional<Json> local = both_changed::keepMineLocally(c, held, payload)) {
                                 // Has to stay in scope until applyRow returns.
                                 const PulledRowOverride takesIt(held.rowId);
                                 handler->applyRow(c, *local);
                               }
                             for (const BothChangedValueRow& v : values) both_changed::forget(c, v.id);
                           });
  } catch (const AlreadyChosen&) {
  }
  if (!self) co_return;
  // After AlreadyChosen, enqueue never reached afterCommit, so this refresh is what brings the
  // counts up to date in that case.
  co_await refreshPending();
}

}  // namespace qiv
