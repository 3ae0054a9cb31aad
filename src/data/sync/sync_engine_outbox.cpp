// The repository contract: the write guard, queuing changes with their audit
// entries, the push gather and the queries about queued changes.
//
// Work for the database thread is named before it is awaited: GCC 12
// destroys a closure temporary inside a co_await expression twice.

#include "data/sync/sync_engine.h"

#include "core/utils/app_logger.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/database_errors.h"
#include "data/sync/audit_note.h"
#include "data/local/tables/audit_log_table.h"
#include "data/local/tables/outbox_entries_table.h"
#include "data/sync/sync_clock.h"

#include <QUuid>

namespace qiv {
namespace {

OutboxEntriesCompanion outboxInsert(const QString& table, const QString& rowId, const QString& operation,
                                    const QString& payload, const DateTime& createdAt) {
  OutboxEntriesCompanion row;
  row.remoteTable = table;
  row.rowId = rowId;
  row.operation = operation;
  row.payload = payload;
  row.createdAt = createdAt;
  return row;
}

AuditLogsCompanion auditInsert(const AuditWrite& entry) {
  AuditLogsCompanion row;
  row.id = entry.id;
  row.entityTable = entry.entityTable;
  row.rowId = entry.rowId;
  row.operation = entry.operation;
  row.userId = entry.userId;
  row.at = entry.at;
  row.amount = entry.amount;
  row.summary = entry.summary;
  row.clinicId = entry.clinicId;
  row.updatedAt = entry.at;
  row.deleted = false;
  return row;
}

// The audit row and its own outbox row.
void writeAudit(Connection& c, const AuditWrite& entry, const DateTime& createdAt) {
  c.insert(auditInsert(entry));
  c.insert(outboxInsert(QStringLiteral("audit_log"), entry.id, QStringLiteral("upsert"),
                        toJsonText(entry.wirePayload()), createdAt));
}

const QString kBookkeeping = QStringLiteral("('audit_log', 'alerts', 'alert_receipts')");

}  // namespace

void SyncEngine::assertCanWrite(const QString&, const GenerationStamp& job) const {
  if (LocalDataGeneration::instance().jobIsStale(job)) throw LocalDataChangedException();
}

QCoro::Task<> SyncEngine::enqueueUpsert(QString remoteTable, QString rowId, Json payload,
                                        std::function<void(Connection&)> localWrite, GenerationStamp job) {
  co_await enqueue(std::move(remoteTable), std::move(rowId), QStringLiteral("upsert"), std::move(payload),
                   std::move(localWrite), true, job);
}

QCoro::Task<> SyncEngine::enqueueInsert(QString rowId, Json payload, GenerationStamp job) {
  co_await enqueue(QStringLiteral("visit_records"), std::move(rowId), QStringLiteral("insert"), std::move(payload),
                   {}, false, job);
}

QCoro::Task<> SyncEngine::enqueue(QString remoteTable, QString rowId, QString operation, Json payload,
                                  std::function<void(Connection&)> localWrite, bool audited, GenerationStamp job) {
  QPointer<SyncEngine> self(this);
  assertCanWrite(remoteTable, job);
  const QString payloadText = toJsonText(payload);
  const DateTime createdAt = deviceNow().truncatedToSeconds();
  std::optional<AuditWrite> audit;
  if (audited && !isBookkeepingTable(remoteTable)) {
    audit = makeAuditEntry(remoteTable, rowId, auditOperationFor(payload), payload, userId(), clinicId(),
                           SyncClock::now());
  }
  // The caller's write, its outbox row and its audit entry commit together;
  // the audit entry alone may fail (in its own savepoint) without refusing the change.
  auto work = [&, localWrite = std::move(localWrite)](Connection& c) -> std::optional<QString> {
        if (localWrite) localWrite(c);
        c.insert(outboxInsert(remoteTable, rowId, operation, payloadText, createdAt));
        if (!audit) return std::nullopt;
        try {
          c.transaction([&](Connection& inner) { writeAudit(inner, *audit, createdAt); });
        } catch (const std::exception& e) {
          return errorText(e);
        }
        return std::nullopt;
      };
  auto auditError = co_await db_.transaction(std::move(work));
  if (auditError) AppLogger::info(kTag, QStringLiteral("audit log skipped: ") + *auditError);
  if (!self) co_return;
  freshWrite();
  co_await refreshPending();
  if (!self) co_return;
  schedulePush();
}

QCoro::Task<> SyncEngine::enqueueUpserts(QString remoteTable, std::vector<QueuedUpsert> rows,
                                         std::function<void(Connection&)> localWrite, bool audited,
                                         GenerationStamp job) {
  if (rows.empty()) co_return;
  QPointer<SyncEngine> self(this);
  assertCanWrite(remoteTable, job);
  const bool withAudit = audited && !isBookkeepingTable(remoteTable);
  const DateTime createdAt = deviceNow().truncatedToSeconds();
  std::vector<OutboxEntriesCompanion> outbox;
  std::vector<AuditWrite> audits;
  outbox.reserve(rows.size() * (withAudit ? 2 : 1));
  for (const QueuedUpsert& row : rows) {
    outbox.push_back(outboxInsert(remoteTable, row.rowId, QStringLiteral("upsert"), toJsonText(row.json), createdAt));
    if (!withAudit) continue;
    audits.push_back(makeAuditEntry(remoteTable, row.rowId, auditOperationFor(row.json), row.json, userId(),
                                    clinicId(), SyncClock::now()));
    outbox.push_back(outboxInsert(QStringLiteral("audit_log"), audits.back().id, QStringLiteral("upsert"),
                                  toJsonText(audits.back().wirePayload()), createdAt));
  }
  auto work = [&, localWrite = std::move(localWrite)](Connection& c) {
    if (localWrite) localWrite(c);
    for (const auto& row : outbox) c.insert(row);
    for (const auto& entry : audits) c.insert(auditInsert(entry));
  };
  co_await db_.transaction(std::move(work));
  if (!self) co_return;
  freshWrite();
  co_await refreshPending();
  if (!self) co_return;
  schedulePush();
}

QCoro::Task<> SyncEngine::recordAuditNote(QString clinic, QString entityTable, QString rowId,
                                          std::optional<QString> user) {
  AuditWrite entry{QUuid::createUuid().toString(QUuid::WithoutBraces), entityTable, rowId, QStringLiteral("export"),
                   user, SyncClock::now(), std::nullopt, std::nullopt, clinic};
  std::function<void(Connection&)> localWrite = [entry](Connection& c) { c.insert(auditInsert(entry)); };
  co_await enqueueUpsert(QStringLiteral("audit_log"), entry.id, entry.wirePayload(), std::move(localWrite));
}

void SyncEngine::freshWrite() {
  ++freshWrites_;
  heldBackoff_.reset();
}

void SyncEngine::schedulePush() {
  if (stopped_) return;
  if (pushGatherTimer_ && pushGatherTimer_->isActive()) return;
  pushGatherTimer_ = timers_->start(hooks_.pushGather, false, [this] {
    startDetached(request(false, false), "push");
  });
}

QCoro::Task<bool> SyncEngine::hasPending(QString remoteTable, QString rowId) {
  auto work = [remoteTable, rowId](Connection& c) {
    return !c.scalar(QStringLiteral("SELECT 1 FROM outbox_entries WHERE remote_table = ? AND row_id = ? "
                                    "AND attempts > ? LIMIT 1"),
                     {remoteTable, rowId, qint64(kParkedAt)})
                .isNull();
  };
  co_return co_await db_.run(std::move(work));
}

QCoro::Task<bool> SyncEngine::hasQueued(QString remoteTable, QString rowId) {
  auto work = [remoteTable, rowId](Connection& c) {
    return !c.scalar(QStringLiteral("SELECT 1 FROM outbox_entries WHERE remote_table = ? AND row_id = ? LIMIT 1"),
                     {remoteTable, rowId})
                .isNull();
  };
  co_return co_await db_.run(std::move(work));
}

QCoro::Task<std::vector<Json>> SyncEngine::pendingUpserts(QString rowId) {
  auto work = [rowId](Connection& c) {
    return c.selectRows<OutboxEntriesTable>(
        QStringLiteral("WHERE remote_table = 'clinic_settings' AND operation = 'upsert' AND row_id = ? "
                       "AND attempts > ? ORDER BY id"),
        {rowId, qint64(kParkedAt)});
  };
  const auto rows = co_await db_.run(std::move(work));
  std::vector<Json> payloads;
  for (const auto& row : rows) {
    if (auto json = decodePayloadObject(row.payload)) payloads.push_back(std::move(*json));
  }
  co_return payloads;
}

QCoro::Task<QSet<QString>> SyncEngine::queuedRowIds(QString remoteTable) {
  auto work = [remoteTable](Connection& c) {
    QSet<QString> ids;
    c.query(QStringLiteral("SELECT DISTINCT row_id FROM outbox_entries WHERE remote_table = ?"), {remoteTable},
            [&ids](const ResultRow& r) { ids.insert(r.text(0)); });
    return ids;
  };
  co_return co_await db_.run(std::move(work));
}

QCoro::Task<int> SyncEngine::rewriteQueuedUpserts(QString rowId,
                                                  std::function<std::optional<Json>(const Json&)> rewrite) {
  auto read = [rowId](Connection& c) {
    return c.selectRows<OutboxEntriesTable>(
        QStringLiteral("WHERE remote_table = 'visit_records' AND operation = 'upsert' AND row_id = ? ORDER BY id"),
        {rowId});
  };
  const auto rows = co_await db_.run(std::move(read));
  std::vector<std::pair<qint64, QString>> updates;
  for (const auto& row : rows) {
    auto payload = decodePayloadObject(row.payload);
    if (!payload) continue;
    if (auto next = rewrite(*payload)) updates.push_back({row.id, toJsonText(*next)});
  }
  if (updates.empty()) co_return 0;
  auto work = [updates](Connection& c) {
    for (const auto& [id, payload] : updates)
      c.execute(QStringLiteral("UPDATE outbox_entries SET payload = ? WHERE id = ?"), {payload, id});
  };
  co_await db_.transaction(std::move(work));
  co_return int(updates.size());
}

void SyncEngine::onDiscarded(DiscardListener listener) {
  discardListeners_.insert(QStringLiteral("clinical_entries"), std::move(listener));
}

QCoro::Task<int> SyncEngine::parkedChangeCount() {
  auto work = [](Connection& c) {
    return int(c.scalar(QStringLiteral("SELECT count(*) FROM outbox_entries WHERE attempts <= ? "
                                       "AND remote_table NOT IN ") + kBookkeeping,
                        {qint64(kParkedAt)})
                   .toInteger());
  };
  co_return co_await db_.run(std::move(work));
}

QCoro::Task<> SyncEngine::refreshPending() {
  QPointer<SyncEngine> self(this);
  struct Counts {
    int pending = 0;
    int parked = 0;
    std::optional<qint64> oldest;
  };
  auto work = [](Connection& c) {
    Counts out;
    c.query(QStringLiteral("SELECT count(*), min(created_at) FROM outbox_entries WHERE attempts > ? "
                           "AND remote_table NOT IN ") + kBookkeeping,
            {qint64(kParkedAt)}, [&out](const ResultRow& r) {
              out.pending = int(r.integer(0));
              if (!r.isNull(1)) out.oldest = r.integer(1);
            });
    out.parked = int(c.scalar(QStringLiteral("SELECT count(*) FROM outbox_entries WHERE attempts <= ? "
                                             "AND remote_table NOT IN ") + kBookkeeping,
                              {qint64(kParkedAt)})
                         .toInteger());
    return out;
  };
  const Counts counts = co_await db_.run(std::move(work));
  if (!self) co_return;
  SyncSnapshot next = snapshot();
  next.pending = counts.pending;
  next.parked = counts.parked;
  if (counts.pending > 0 && counts.oldest)
    next.oldestPending = DateTime::fromMicrosecondsSinceEpoch(*counts.oldest * 1000000, false);
  else
    next.oldestPending.reset();
  publish(std::move(next));
}

}  // namespace qiv
