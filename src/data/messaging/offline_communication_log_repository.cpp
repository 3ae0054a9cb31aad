/*
 * Keeps the log of patient messages in a local table, queues new entries for the server and merges
 * the rows pulled from it. log() stores its row inside the callback it gives to enqueueUpsert, so
 * the row and its queue entry belong to one write. The constructor registers applyRemote as the
 * table's sync handler. The list reads skip deleted rows, return the newest entries first and
 * build their results with toEntity.
 */
#include "data/messaging/offline_communication_log_repository.h"

#include "data/access/permissions.h"
#include "data/appointments/stored_row_write.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/watched_query.h"
#include "data/session/clinic_session.h"
#include "data/sync/changed_columns.h"
#include "data/sync/pulled_row_start.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_contract.h"
#include "domain/entities/entity_json.h"

namespace qiv {

namespace {

// The id settles the order of entries with the same sent_at, so equal times don't change places
// between reads.
const QString kNewestFirst = QStringLiteral(" ORDER BY sent_at DESC, id DESC");

std::optional<CommunicationLogRow> storedLogRow(Connection& c, const QString& id) {
  return c.selectOne<CommunicationLogTable>(QStringLiteral("WHERE id = ?"), {id});
}

// insert() takes the required columns alone; a column not set below would stay absent from the
// change set, so a new optional column needs its line here.
CommunicationLogCompanion asLogChange(const CommunicationLogRow& r) {
  CommunicationLogCompanion c =
      CommunicationLogCompanion::insert(r.id, r.patientId, r.channel, r.sentAt, r.clinicId, r.updatedAt);
  c.subject = r.subject;
  c.body = r.body;
  c.status = r.status;
  c.createdBy = r.createdBy;
  c.followUpId = r.followUpId;
  c.epoch = r.epoch;
  c.step = r.step;
  c.direction = r.direction;
  c.outcome = r.outcome;
  c.deleted = r.deleted;
  return c;
}

// Shared by getForPatient and watchForPatient, so the one-time list and the watched one follow the
// same filter and order.
QList<CommunicationEntry> patientEntries(Connection& c, const QString& patientId) {
  QList<CommunicationEntry> out;
  for (const CommunicationLogRow& r : c.selectRows<CommunicationLogTable>(
           QStringLiteral("WHERE patient_id = ? AND deleted = 0") + kNewestFirst, {patientId}))
    out.append(OfflineCommunicationLogRepository::toEntity(r));
  return out;
}

// A whole number of a pulled row; none when absent, null or no number.
std::optional<qint64> pulledWhole(const Json& row, const char* key) {
  // The value passes through a double and loses its fraction: 2.7 becomes 2.
  if (!row.contains(key) || !row[key].is_number()) return std::nullopt;
  return qint64(row[key].get<double>());
}

}  // namespace

OfflineCommunicationLogRepository::OfflineCommunicationLogRepository(Database& db, SyncContract& sync,
                                                                     ClinicSession& session, Permissions& permissions,
                                                                     QObject* parent)
    : QObject(parent), db_(db), sync_(sync), session_(session), permissions_(permissions) {
  // applyRemote is static and works on the connection it is given, so the handler holds no pointer
  // to this repository.
  sync_.registerHandler(std::make_shared<FunctionSyncHandler>(kRemoteTable, &applyRemote));
}

CommunicationEntry OfflineCommunicationLogRepository::toEntity(const CommunicationLogRow& row) {
  CommunicationEntry e;
  e.id = row.id;
  e.patientId = row.patientId;
  e.channel = row.channel;
  e.subject = row.subject;
  e.body = row.body;
  e.status = row.status;
  e.sentAt = row.sentAt;
  e.createdBy = row.createdBy;
  e.followUpId = row.followUpId;
  // An epoch or step that is null in the row stays unset in the entry, which keeps "none" apart
  // from 0.
  if (row.epoch) e.epoch = int(*row.epoch);
  if (row.step) e.step = int(*row.step);
  e.direction = row.direction;
  e.outcome = row.outcome;
  return e;
}

QCoro::Task<> OfflineCommunicationLogRepository::log(CommunicationEntry entry) {
  sync_.assertCanWrite(kRemoteTable);
  // Taken before the first co_await, but applied inside the write's callback below.
  const WriteCheck check = permissions_.writeCheck();
  CommunicationLogRow fresh;
  fresh.id = entry.id;
  fresh.patientId = entry.patientId;
  fresh.channel = entry.channel;
  fresh.subject = entry.subject;
  fresh.body = entry.body;
  fresh.status = entry.status;
  fresh.sentAt = entry.sentAt;
  // Author and clinic come from the session, not from the entry. They are copied before the first
  // co_await, so a session that changes during the write doesn't alter them.
  fresh.createdBy = session_.userId;
  fresh.followUpId = entry.followUpId;
  if (entry.epoch) fresh.epoch = *entry.epoch;
  if (entry.step) fresh.step = *entry.step;
  fresh.direction = entry.direction;
  fresh.outcome = entry.outcome;
  fresh.clinicId = session_.clinicId;
  fresh.updatedAt = SyncClock::now();
  fresh.deleted = false;
  // The lambda refers to locals of this coroutine; they stay alive because it is awaited here and
  // not started on its own.
  co_await whileStoredRowHolds([&]() -> QCoro::Task<> {
    const QString id = fresh.id;
    // An id already stored keeps its row; that row is what is queued again.
    const std::optional<CommunicationLogRow> stored =
        co_await db_.run([id](Connection& c) { return storedLogRow(c, id); });
    const CommunicationLogRow queued = stored.value_or(fresh);
    // Queued again over the row as held it names nothing: a server that holds
    // the entry keeps it as it stands, one that does not takes it whole.
    co_await sync_.enqueueUpsert(
        kRemoteTable, id, withChangedColumns(queued.toWire(), stored ? std::optional(stored->toWire()) : std::nullopt),
        [check, stored, queued](Connection& c) {
          // For an id already stored, this is the patient of the stored row, not the one named by
          // the entry passed in.
          check.require(c, Capability::contactPatients, queued.patientId);
          // The row was read in an earlier database run and may have changed since. If none was
          // stored then and another write has added the id meanwhile, the two differ and this
          // write stops before it can replace that row.
          if (storedLogRow(c, queued.id) != stored) throw StoredRowChanged();
          if (!stored) c.insertOrUpdate(asLogChange(queued));
        });
  });
}

QCoro::Task<QList<CommunicationEntry>> OfflineCommunicationLogRepository::getRecent(std::optional<DateTime> before,
                                                                                    std::optional<QString> beforeId,
                                                                                    bool failedOnly, int limit) {
  co_return co_await db_.run([before, beforeId, failedOnly, limit](Connection& c) {
    QString sql = QStringLiteral(
        "SELECT l.*, p.id AS joined_patient_id, p.first_name AS joined_first_name, p.last_name AS joined_last_name "
        "FROM communication_log l LEFT JOIN patients p ON p.id = l.patient_id WHERE l.deleted = 0");
    SqlParams params;
    if (failedOnly) sql += QStringLiteral(" AND l.status = 'failed'");
    if (before) {
      const qint64 at = before->secondsSinceEpoch();
      // Written so that the (sent_at, id) index starts its range at the cursor.
      sql += QStringLiteral(" AND l.sent_at <= ? AND (l.sent_at < ? OR l.id < ?)");
      // Assigned before the limit is appended, since the values bind in the order of the
      // placeholders. With a cursor at second 100 and id "m5", the page holds rows before 100 and
      // those at 100 whose id sorts below "m5". Without a beforeId, no row at second 100 passes.
      params = {at, at, beforeId.value_or(QString())};
    }
    sql += QStringLiteral(" ORDER BY l.sent_at DESC, l.id DESC LIMIT ?");
    // SQLite reads a negative LIMIT as no limit at all; raised to 0, it gives an empty list
    // instead.
    params.push_back(qint64(std::max(0, limit)));
    QList<CommunicationEntry> out;
    c.query(sql, params, [&out](const ResultRow& r) {
      CommunicationEntry e = toEntity(CommunicationLogTable::map(r));
      // The left join keeps an entry whose patient isn't stored here; its patientName is then left
      // unset. Trimming covers a patient with one name: an empty first name and "Lee" give "Lee".
      if (!r.value(u"joined_patient_id").isNull()) {
        const QString first = r.value(u"joined_first_name").toText();
        const QString last = r.value(u"joined_last_name").toText();
        e.patientName = (first + u' ' + last).trimmed();
      }
      out.append(std::move(e));
    });
    return out;
  });
}

QCoro::Task<QList<CommunicationEntry>> OfflineCommunicationLogRepository::getForPatient(QString patientId) {
  co_return co_await db_.run([patientId](Connection& c) { return patientEntries(c, patientId); });
}

std::unique_ptr<ValueWatch<QList<CommunicationEntry>>> OfflineCommunicationLogRepository::watchForPatient(
    QString patientId) {
  // Watching the log table is enough, because patientEntries joins no patient names. The watch has
  // no parent, so the caller owns it and ends it by destroying it.
  return std::make_unique<WatchedQuery<QList<CommunicationEntry>>>(
      db_, QSet<QString>{kRemoteTable}, [patientId](Connection& c) { return patientEntries(c, patientId); });
}

void OfflineCommunicationLogRepository::applyRemote(Connection& c, const Json& row) {
  // The result also carries the row stored before, which the sent_at and created_by steps below
  // rely on. Without a result the pulled row is skipped.
  const auto pulled = startPulledRow<CommunicationLogTable>(c, row, {kTag, QStringLiteral("message"), {"sent_at"}});
  if (!pulled) return;
  const QString clinicId = jsonString(row, "clinic_id");
  // The engine drops another clinic's rows; a row naming none is not taken either.
  if (clinicId.isEmpty()) return;
  const auto& before = pulled->stored;
  const auto text = [&row](const char* key) { return jsonOptString(row, key); };
  CommunicationLogRow after;
  after.id = pulled->id;
  after.patientId = text("patient_id").value_or(QString());
  after.channel = text("channel").value_or(QStringLiteral("email"));
  after.subject = text("subject").value_or(QString());
  after.body = text("body").value_or(QString());
  after.status = text("status").value_or(QStringLiteral("sent"));
  after.sentAt = pulledTime(row, "sent_at", before, &CommunicationLogRow::sentAt);
  // The backend records the author; a row without the key keeps the one this device knows.
  if (row.contains("created_by")) after.createdBy = text("created_by");
  else if (before) after.createdBy = before->createdBy;
  // Unlike created_by, these optional columns don't fall back to the stored row: a missing key
  // gives none, even where this device held a value.
  after.followUpId = text("follow_up_id");
  after.epoch = pulledWhole(row, "epoch");
  after.step = pulledWhole(row, "step");
  after.direction = text("direction");
  after.outcome = text("outcome");
  after.clinicId = clinicId;
  after.updatedAt = pulled->updatedAt;
  // A deletion arrives as a flag on the row and is written like any other column; the list queries
  // then leave the row out.
  after.deleted = jsonFlag(row, "deleted");
  pulled->write(c, asLogChange(after));
}

}  // namespace qiv
