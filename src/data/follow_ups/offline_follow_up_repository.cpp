/*
 * Keeps follow-ups in the local table and queues each local change for sync together with the row
 * it alters. Rows arrive by three routes: pulled from the backend through applyRemote, written by
 * the engine in chunks, and edited by staff, mostly through personal. Engine and staff updates
 * name the columns they change; merge lays those over the stored row, columnsChange limits the
 * local update to them, and payloadOf lists them for the backend. Staff writes need the permission
 * to contact patients as well as the sync layer's consent, engine writes only the latter. Whatever
 * leaves the table for a caller passes through toEntity.
 */
#include "data/follow_ups/offline_follow_up_repository.h"

#include "core/utils/clinic_clock.h"
#include "core/utils/new_uuid.h"
#include "core/utils/sync_date.h"
#include "data/access/permissions.h"
#include "data/appointments/stored_row_write.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/database_errors.h"
#include "data/local/watched_query.h"
#include "data/session/clinic_session.h"
#include "data/sync/changed_columns.h"
#include "data/sync/pulled_row_start.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_contract.h"
#include "domain/follow_ups/follow_up_catalog.h"
#include "domain/follow_ups/follow_up_reconciliation.h"
#include "domain/follow_ups/follow_up_vocabulary.h"

#include <QHash>
#include <QStringList>
#include <QUuid>
#include <algorithm>

namespace qiv {

namespace {

const QString kOfflineFollowUpRepositoryTag = QStringLiteral("FollowUps");

// Placeholders for an IN list: 3 gives "?,?,?". The values are bound separately, so their number
// must match n.
QString idMarks(qsizetype n) { return QStringList(n, QStringLiteral("?")).join(u','); }

std::vector<FollowUpRow> rowsWithIds(Connection& c, const QStringList& ids) {
  SqlParams params;
  for (const QString& id : ids) params.emplace_back(id);
  return c.selectRows<FollowUpsTable>(QStringLiteral("WHERE id IN (%1)").arg(idMarks(ids.size())), params);
}

// The lookup by ids has no ORDER BY, so both sides are sorted before writeEngineChunk compares
// them; otherwise a different row order would pass for a change.
std::vector<FollowUpRow> followUpRowsById(std::vector<FollowUpRow> rows) {
  std::sort(rows.begin(), rows.end(), [](const FollowUpRow& a, const FollowUpRow& b) { return a.id < b.id; });
  return rows;
}

// The update of the engine's columns only: a column it does not name stays
// as staff left it.
FollowUpsCompanion columnsChange(const FollowUp& f, const QSet<QString>& changed) {
  FollowUpsCompanion c;
  c.id = f.id;
  // The names must be spelled as in merge and in the sets the callers build. A name missing here
  // is ignored silently: the payload would announce the column while the local row kept its old
  // value.
  const auto has = [&changed](const char* column) { return changed.contains(QLatin1String(column)); };
  if (has("status")) c.status = f.status;
  if (has("anchor_on")) c.anchorOn = f.anchorOn;
  if (has("provider_id")) c.providerId = f.providerId;
  if (has("rules_version")) c.rulesVersion = qint64(f.rulesVersion);
  if (has("epoch")) c.epoch = qint64(f.epoch);
  if (has("priority")) c.priority = qint64(f.priority);
  if (has("reason_json")) c.reasonJson = canonicalReason(f.reason);
  if (has("assignee_id")) c.assigneeId = f.assigneeId;
  if (has("handler_role")) c.handlerRole = f.handlerRole;
  if (has("snoozed_until")) c.snoozedUntil = f.snoozedUntil;
  if (has("claimed_by")) c.claimedBy = f.claimedBy;
  if (has("claimed_at")) c.claimedAt = f.claimedAt;
  if (has("closed_reason")) c.closedReason = f.closedReason;
  if (has("note")) c.note = f.note;
  if (has("auto_paused")) c.autoPaused = f.autoPaused;
  if (has("closed_at")) c.closedAt = f.closedAt;
  if (has("reopened_at")) c.reopenedAt = f.reopenedAt;
  // Written with every change, without being named in the set.
  c.updatedAt = f.updatedAt;
  return c;
}

}  // namespace

OfflineFollowUpRepository::OfflineFollowUpRepository(Database& db, SyncContract& sync, ClinicSession& session,
                                                     Permissions* permissions)
    : db_(db), sync_(sync), session_(session), permissions_(permissions) {
  // The handler captures the session, not the repository, and reads the clinic id when a row
  // arrives. The session must therefore live as long as the handler stays registered.
  ClinicSession* s = &session_;
  sync_.registerHandler(std::make_shared<FunctionSyncHandler>(
      kRemoteTable, [s](Connection& c, const Json& row) { applyRemote(c, row, s->clinicId); }));
}

// More than a copy: status and priority are brought into their known range and the reason text is
// decoded. The clinic id and the deleted mark are not carried over, so a caller who needs them
// must look at the row itself.
FollowUp OfflineFollowUpRepository::toEntity(const FollowUpRow& row) {
  FollowUp f;
  f.id = row.id;
  f.patientId = row.patientId;
  f.kind = row.kind;
  f.sourceId = row.sourceId;
  f.providerId = row.providerId;
  f.rulesVersion = int(row.rulesVersion);
  f.status = FollowUpStatus::normalize(row.status);
  f.epoch = int(row.epoch);
  f.priority = FollowUpPriority::clamp(row.priority);
  f.anchorOn = row.anchorOn;
  f.reason = decodeFollowUpReason(row.reasonJson);
  f.assigneeId = row.assigneeId;
  f.handlerRole = row.handlerRole;
  f.snoozedUntil = row.snoozedUntil;
  f.claimedBy = row.claimedBy;
  f.claimedAt = row.claimedAt;
  f.closedReason = row.closedReason;
  f.note = row.note;
  f.autoPaused = row.autoPaused;
  f.closedAt = row.closedAt;
  f.reopenedAt = row.reopenedAt;
  f.createdBy = row.createdBy;
  f.createdAt = row.createdAt;
  f.updatedAt = row.updatedAt;
  return f;
}

// Counterpart of toEntity. The result is always marked live, so code that updates an existing row
// has to check its deleted mark first, and it must supply the clinic id the entity lacks.
FollowUpRow OfflineFollowUpRepository::rowOf(const FollowUp& f, const QString& clinicId) {
  FollowUpRow r;
  r.id = f.id;
  r.patientId = f.patientId;
  r.kind = f.kind;
  r.sourceId = f.sourceId;
  r.providerId = f.providerId;
  r.rulesVersion = f.rulesVersion;
  r.status = f.status;
  r.epoch = f.epoch;
  r.priority = f.priority;
  r.anchorOn = f.anchorOn;
  // A reason that is not a JSON object, such as null, is stored as an empty object.
  r.reasonJson = canonicalReason(f.reason.is_object() ? f.reason : Json::object());
  r.assigneeId = f.assigneeId;
  r.handlerRole = f.handlerRole;
  r.snoozedUntil = f.snoozedUntil;
  r.claimedBy = f.claimedBy;
  r.claimedAt = f.claimedAt;
  r.closedReason = f.closedReason;
  r.note = f.note;
  r.autoPaused = f.autoPaused;
  r.closedAt = f.closedAt;
  r.reopenedAt = f.reopenedAt;
  r.createdBy = f.createdBy;
  r.createdAt = f.createdAt;
  r.clinicId = clinicId;
  r.updatedAt = f.updatedAt;
  r.deleted = false;
  return r;
}

// Sends the full row and, for an update, the list of columns that really changed. An edit of the
// note alone carries all columns plus changed_columns ["note"]; without a set the list is absent
// and the row stands as a whole.
Json OfflineFollowUpRepository::payloadOf(const FollowUpRow& row, const std::optional<QSet<QString>>& changed) {
  Json j = row.toWire();
  j.erase("created_by");
  if (changed) {
    QStringList names(changed->begin(), changed->end());
    // A QSet has no fixed order, so sorting makes the same change give the same payload.
    std::sort(names.begin(), names.end());
    Json list = Json::array();
    for (const QString& name : names) list.push_back(name);
    j["changed_columns"] = std::move(list);
  }
  return j;
}

// Starts from the stored follow-up and takes over only the named columns. If staff set priority 2
// and the engine names only anchor_on, the result has the new day and still priority 2. Patient,
// kind, source, creator and creation time are never taken from the other side.
FollowUp OfflineFollowUpRepository::merge(const FollowUp& stored, const FollowUp& engine,
                                          const QSet<QString>& changed) {
  FollowUp m = stored;
  const auto take = [&changed](const char* column) { return changed.contains(QLatin1String(column)); };
  if (take("status")) m.status = engine.status;
  if (take("anchor_on")) m.anchorOn = engine.anchorOn;
  if (take("provider_id")) m.providerId = engine.providerId;
  if (take("rules_version")) m.rulesVersion = engine.rulesVersion;
  if (take("epoch")) m.epoch = engine.epoch;
  if (take("priority")) m.priority = engine.priority;
  if (take("reason_json")) m.reason = engine.reason;
  if (take("assignee_id")) m.assigneeId = engine.assigneeId;
  if (take("handler_role")) m.handlerRole = engine.handlerRole;
  if (take("snoozed_until")) m.snoozedUntil = engine.snoozedUntil;
  if (take("claimed_by")) m.claimedBy = engine.claimedBy;
  if (take("claimed_at")) m.claimedAt = engine.claimedAt;
  if (take("closed_reason")) m.closedReason = engine.closedReason;
  if (take("note")) m.note = engine.note;
  if (take("auto_paused")) m.autoPaused = engine.autoPaused;
  if (take("closed_at")) m.closedAt = engine.closedAt;
  if (take("reopened_at")) m.reopenedAt = engine.reopenedAt;
  m.updatedAt = engine.updatedAt;
  return m;
}

// A pulled row sets every column, so a key the backend leaves out resets that column to its
// default instead of keeping the local value: a missing epoch becomes 1, a missing snoozed_until
// clears the snooze. The creator is the one exception.
void OfflineFollowUpRepository::applyRemote(Connection& c, const Json& row, const QString& sessionClinicId) {
  const auto pulled =
      startPulledRow<FollowUpsTable>(c, row, {kOfflineFollowUpRepositoryTag, QStringLiteral("follow-up")});
  // Without a result there is nothing to apply and the local row stays as it is.
  if (!pulled) return;
  const auto text = [&row](const char* key) { return jsonOptString(row, key); };
  const auto integer = [&row](const char* key) -> std::optional<qint64> {
    auto it = row.find(key);
    return it == row.end() ? std::nullopt : jsonNumberAsInt(*it);
  };
  // Gives JSON null for a missing key, so the date parsers below meet one case for both absent and
  // null.
  const auto value = [&row](const char* key) { return row.contains(key) ? row[key] : Json(); };
  FollowUpsCompanion change;
  change.id = pulled->id;
  change.kind = text("kind").value_or(QString());
  change.patientId = text("patient_id");
  change.sourceId = text("source_id");
  change.providerId = text("provider_id");
  change.assigneeId = text("assignee_id");
  change.handlerRole = text("handler_role");
  change.claimedBy = text("claimed_by");
  change.closedReason = text("closed_reason");
  change.rulesVersion = integer("rules_version").value_or(1);
  change.epoch = integer("epoch").value_or(1);
  change.priority = qint64(FollowUpPriority::clamp(integer("priority")));
  change.status = FollowUpStatus::normalize(text("status"));
  // The day must have a value, so a missing or unreadable one becomes today in the clinic's
  // calendar.
  change.anchorOn = SyncDate::parseDay(value("anchor_on")).value_or(ClinicClock::today(SyncClock::now()));
  change.snoozedUntil = SyncDate::parseDay(value("snoozed_until"));
  change.claimedAt = SyncDate::parse(value("claimed_at"));
  change.closedAt = SyncDate::parse(value("closed_at"));
  change.reopenedAt = SyncDate::parse(value("reopened_at"));
  // Kept as it came: the other device's canonical text is already the stored form.
  change.reasonJson = text("reason_json").value_or(QStringLiteral("{}"));
  change.note = text("note").value_or(QString());
  change.autoPaused = jsonBool(row, "auto_paused");
  change.deleted = jsonBool(row, "deleted");
  // The backend may leave the creator out; the one this device knows stays.
  if (row.contains("created_by")) change.createdBy = text("created_by");
  else change.createdBy = pulled->stored ? pulled->stored->createdBy : std::nullopt;
  change.createdAt = SyncDate::parse(value("created_at")).value_or(pulled->updatedAt);
  // A row without a clinic is filed under the session's, since the reads here that filter by
  // clinic would otherwise not find it.
  change.clinicId = text("clinic_id").value_or(sessionClinicId);
  change.updatedAt = pulled->updatedAt;
  pulled->write(c, change);
}

// Two lookups in one job, so both see the same state of the table. The first finds the open and
// waiting rows by kind within the clinic; the second finds the remaining ids without any filter,
// which is how closed and removed rows come back too.
QCoro::Task<QList<FollowUp>> OfflineFollowUpRepository::getForEngine(QSet<QString> ids, QSet<QString> kinds) {
  const QString clinicId = session_.clinicId;
  co_return co_await db_.run([ids = std::move(ids), kinds = std::move(kinds), clinicId](Connection& c) {
    QList<FollowUp> out;
    QSet<QString> found;
    if (!kinds.isEmpty()) {
      SqlParams params{clinicId};
      for (const QString& k : kinds) params.emplace_back(k);
      for (const FollowUpRow& r : c.selectRows<FollowUpsTable>(
               QStringLiteral("WHERE deleted = 0 AND clinic_id = ? AND kind IN (%1) AND status IN ('open', 'waiting')")
                   .arg(idMarks(kinds.size())),
               params)) {
        // Remembered so that a row matching both its kind and one of the ids is returned once.
        found.insert(r.id);
        out.append(toEntity(r));
      }
    }
    QStringList rest;
    for (const QString& id : ids)
      if (!found.contains(id)) rest.append(id);
    // Sets iterate in no fixed order; sorting gives the same slices and the same result order for
    // the same ids.
    std::sort(rest.begin(), rest.end());
    for (qsizetype at = 0; at < rest.size(); at += kChunk)
      for (const FollowUpRow& r : rowsWithIds(c, rest.mid(at, kChunk))) out.append(toEntity(r));
    return out;
  });
}

// Each chunk is stored on its own, so if a later one fails the earlier ones remain. An empty list
// returns before the write check, so a pass that changes nothing does not depend on being allowed
// to write.
QCoro::Task<> OfflineFollowUpRepository::applyEngineWrites(std::vector<FollowUpWrite> writes) {
  if (writes.empty()) co_return;
  sync_.assertCanWrite(kRemoteTable);
  for (size_t at = 0; at < writes.size(); at += kChunk) {
    // The last chunk ends at the end of the list and may be shorter than the others.
    const size_t end = std::min(writes.size(), at + kChunk);
    // A pull can store a row of one of these ids between the read and the
    // write; the write then finds the rows moved, and the chunk is derived
    // again from them as they stand.
    co_await whileStoredRowHolds([this, &writes, at, end] { return writeEngineChunk(writes, at, end); });
  }
}

// Derives the rows and payloads of one chunk from what is stored now, then writes them only if
// that is still what is stored. It may run again for the same range, so it reads writes without
// moving anything out of it.
QCoro::Task<> OfflineFollowUpRepository::writeEngineChunk(const std::vector<FollowUpWrite>& writes, size_t at,
                                                          size_t end) {
  const QString clinicId = session_.clinicId;
  QStringList ids;
  for (size_t i = at; i < end; ++i) ids.append(writes[i].after.id);
  auto storedRows = co_await db_.run([ids](Connection& c) { return rowsWithIds(c, ids); });
  QHash<QString, FollowUpRow> stored;
  // A working picture of the chunk's rows. The loop also records its own results here, so a later
  // write of the same id builds on the earlier one.
  for (const FollowUpRow& r : storedRows) stored.insert(r.id, r);

  std::vector<QueuedUpsert> payloads;
  std::vector<FollowUpRow> inserts;
  std::vector<FollowUpsCompanion> updates;
  for (size_t i = at; i < end; ++i) {
    const FollowUpWrite& w = writes[i];
    auto current = stored.constFind(w.after.id);
    if (w.isInsert()) {
      if (current != stored.cend()) continue;  // any row of that id, whatever its state
      FollowUpRow row = rowOf(w.after, clinicId);
      // Kept on this device only, because payloadOf leaves the creator out.
      if (!row.createdBy) row.createdBy = session_.userId;
      payloads.push_back({payloadOf(row), row.id});
      stored.insert(row.id, row);  // a second insert of the id in the chunk is dropped too
      inserts.push_back(std::move(row));
      continue;
    }
    // An update is dropped when its row is gone, removed or already finished, so a case staff
    // closed meanwhile is not touched. The same goes for results of older rules: version 3 does
    // not overwrite a row of version 4, while an equal version does go through.
    if (current == stored.cend() || current->deleted || FollowUpStatus::isTerminal(current->status) ||
        w.after.rulesVersion < current->rulesVersion)
      continue;
    // Laid over the row as it is now, not as the engine saw it, so a note written since the
    // engine's read survives.
    const FollowUp merged = merge(toEntity(*current), w.after, w.changed);
    const FollowUpRow row = rowOf(merged, clinicId);
    payloads.push_back({payloadOf(row, w.changed), row.id});
    updates.push_back(columnsChange(merged, w.changed));
    stored.insert(row.id, row);
  }
  // Every write of the chunk was dropped, so there is nothing to queue.
  if (payloads.empty()) co_return;
  co_await sync_.enqueueUpserts(
      kRemoteTable, std::move(payloads),
      [ids = std::move(ids), read = followUpRowsById(std::move(storedRows)), inserts = std::move(inserts),
       updates = std::move(updates)](Connection& c) {
        // Runs in the same unit as the writes. Any difference, including a row that has appeared
        // or gone, throws before the first write; the caller's whileStoredRowHolds then has the
        // chunk derived again.
        if (followUpRowsById(rowsWithIds(c, ids)) != read) throw StoredRowChanged();
        for (const FollowUpRow& r : inserts) c.insert(r);
        for (const FollowUpsCompanion& u : updates) c.update(u);
      },
      /*audited=*/false);
}

// Without a permissions object the answer is no: such a repository can still serve reads and the
// engine, but refuses every staff write.
bool OfflineFollowUpRepository::mayContact() const {
  return permissions_ && permissions_->can(Capability::contactPatients);
}

// The gate for all staff changes. It throws before anything is read or queued, so a refused change
// leaves neither a row nor an outbox entry.
void OfflineFollowUpRepository::checkStaffWrite() const {
  sync_.assertCanWrite(kRemoteTable);
  if (!mayContact()) throw FollowUpWriteRefused();
}

// Creates a follow-up by hand, with a chosen id or a new one. A chosen id may belong to a removed
// row, which is then replaced; if it belongs to a live row the call fails and nothing is stored.
QCoro::Task<FollowUp> OfflineFollowUpRepository::addManual(DateTime due, QString note, std::optional<QString> patientId,
                                                           std::optional<QString> providerId,
                                                           ManualFollowUpOptions options) {
  checkStaffWrite();
  FollowUp f;
  f.id = options.id.value_or(newUuid());
  f.kind = code(FollowUpKind::manual);
  f.status = QStringLiteral("open");
  // Only the day is kept; the time of day in due is dropped.
  f.anchorOn = dayOf(due);
  f.createdAt = SyncClock::now();
  f.updatedAt = f.createdAt;
  f.patientId = std::move(patientId);
  f.sourceId = std::move(options.sourceId);
  f.providerId = std::move(providerId);
  f.assigneeId = std::move(options.assigneeId);
  f.handlerRole = std::move(options.handlerRole);
  f.rulesVersion = kFollowUpRulesVersion;
  f.note = note.trimmed();
  f.createdBy = session_.userId;
  const FollowUpRow row = rowOf(f, session_.clinicId);
  // A removed follow-up of the chosen id this device holds comes back naming
  // what it changes of that row; a new one goes whole.
  const auto held = co_await db_.run([id = row.id](Connection& c) {
    // Looks only for a removed row. A live one is left for the insert below to run into.
    return c.selectOne<FollowUpsTable>(QStringLiteral("WHERE id = ? AND deleted = 1"), {id});
  });
  co_await sync_.enqueueUpsert(
      kRemoteTable, row.id, withChangedColumns(payloadOf(row), held ? std::optional(payloadOf(*held)) : std::nullopt),
      [row](Connection& c) {
        // A deleted follow-up of a chosen id comes back; a live one makes the
        // insert fail, and with it the whole unit.
        c.deleteWhere<FollowUpsTable>(QStringLiteral("id = ? AND deleted = 1"), {row.id});
        // Comes after the delete, because the removed row still occupies the id.
        c.insert(row);
      });
  co_return f;
}

// The shared path of staff edits: check, read, transform, merge, write. The transform returns
// nothing when there is no change to make, which ends the call without a new timestamp or an
// outbox entry. Whatever it sets takes effect only if its column is named in changed, as merge
// drops the rest.
QCoro::Task<> OfflineFollowUpRepository::personal(QString id, QSet<QString> changed,
                                                  std::function<std::optional<FollowUp>(const FollowUp&)> transform) {
  checkStaffWrite();
  const std::optional<FollowUpRow> stored = co_await db_.run(
      [id](Connection& c) { return c.selectOne<FollowUpsTable>(QStringLiteral("WHERE id = ?"), {id}); });
  // A missing or removed follow-up ends the edit quietly, without an error to the caller.
  if (!stored || stored->deleted) co_return;
  std::optional<FollowUp> next = transform(toEntity(*stored));
  if (!next) co_return;
  // Stamped after the transform, so transforms need not set it.
  next->updatedAt = SyncClock::now();
  const FollowUp merged = merge(toEntity(*stored), *next, changed);
  // The clinic comes from the stored row, not from the session, so an edit cannot move a follow-up
  // to another clinic.
  FollowUpRow row = rowOf(merged, stored->clinicId);
  row.createdBy = stored->createdBy;
  co_await sync_.enqueueUpsert(kRemoteTable, id, payloadOf(row, changed),
                               [update = columnsChange(merged, changed)](Connection& c) { c.update(update); });
}

// Ends a follow-up with the given status. The reason is kept only when that status is "closed";
// with any other it is dropped, even if one was passed.
QCoro::Task<> OfflineFollowUpRepository::finish(QString id, QString status, std::optional<QString> reason) {
  const QString closing = status;
  co_await personal(
      std::move(id), {QStringLiteral("status"), QStringLiteral("closed_at"), QStringLiteral("closed_reason")},
      [closing, reason](const FollowUp& f) -> std::optional<FollowUp> {
        // One that is already finished keeps its first closing time and reason.
        if (f.isTerminal()) return std::nullopt;
        const FollowUpTerminalFields proposal{followUpStampAfter(SyncClock::now(), f.reopenedAt),
                                              closing == u"closed" ? reason : std::nullopt, f.reopenedAt, closing};
        // The stored fields and the proposal are settled by this rule, and its answer is what gets
        // written, so the status is not set directly from the request.
        const FollowUpTerminalFields after =
            followUpAfterWrite({f.closedAt, f.closedReason, f.reopenedAt, f.status}, proposal);
        FollowUp next = f;
        next.status = after.status;
        next.closedAt = after.closedAt;
        next.closedReason = after.closedReason;
        // Not among the changed columns above, so merge keeps the stored reopening time whatever
        // is set here.
        next.reopenedAt = after.reopenedAt;
        return next;
      });
}

// Opens a finished follow-up again through the same settling rule as finish. closed_at is not
// among the changed columns, so the earlier closing time stays on the row beside the new reopening
// time.
QCoro::Task<> OfflineFollowUpRepository::reopen(QString id) {
  co_await personal(std::move(id),
                    {QStringLiteral("status"), QStringLiteral("reopened_at"), QStringLiteral("closed_reason"),
                     QStringLiteral("epoch")},
                    [](const FollowUp& f) -> std::optional<FollowUp> {
                      // One that is open or waiting is left alone, so a repeated call does not
                      // raise the epoch twice.
                      if (!f.isTerminal()) return std::nullopt;
                      const FollowUpTerminalFields proposal{f.closedAt, std::nullopt,
                                                            followUpStampAfter(SyncClock::now(), f.closedAt),
                                                            QStringLiteral("open")};
                      const FollowUpTerminalFields after =
                          followUpAfterWrite({f.closedAt, f.closedReason, f.reopenedAt, f.status}, proposal);
                      FollowUp next = f;
                      next.status = after.status;
                      next.closedAt = after.closedAt;
                      next.closedReason = after.closedReason;
                      next.reopenedAt = after.reopenedAt;
                      // Counts a new round only if the settled status really is unfinished: epoch
                      // 1 becomes 2 on a successful reopening and stays 1 if the row remains
                      // finished.
                      if (!FollowUpStatus::isTerminal(next.status)) ++next.epoch;
                      return next;
                    });
}

QCoro::Task<> OfflineFollowUpRepository::markUrgent(QString id, std::optional<QString> assigneeId) {
  QSet<QString> changed{QStringLiteral("priority")};
  // Named only when an assignee is given; otherwise the present one stays.
  if (assigneeId) changed.insert(QStringLiteral("assignee_id"));
  co_await personal(std::move(id), changed, [assigneeId](const FollowUp& f) -> std::optional<FollowUp> {
    // Nothing to do if the priority is already 2 and the assignee, if given, is the same. At
    // priority 2 with assignee a, a call for b still writes.
    if (f.priority == 2 && (!assigneeId || f.assigneeId == assigneeId)) return std::nullopt;
    FollowUp next = f;
    next.priority = 2;
    if (assigneeId) next.assigneeId = assigneeId;
    return next;
  });
}

QCoro::Task<> OfflineFollowUpRepository::snooze(QString id, std::optional<DateTime> until) {
  // Reduced to a day before comparing, so snoozing to 09:00 and then to 14:30 of the same day
  // counts as no change. No value at all lifts the snooze.
  const std::optional<DateTime> day = until ? std::optional<DateTime>(dayOf(*until)) : std::nullopt;
  co_await personal(std::move(id), {QStringLiteral("snoozed_until")},
                    [day](const FollowUp& f) -> std::optional<FollowUp> {
                      if (f.snoozedUntil == day) return std::nullopt;
                      FollowUp next = f;
                      next.snoozedUntil = day;
                      return next;
                    });
}

QCoro::Task<> OfflineFollowUpRepository::claim(QString id, bool release) {
  // Taken from the session at the time of the call; a release writes null to both claim columns.
  const std::optional<QString> user = release ? std::nullopt : session_.userId;
  co_await personal(std::move(id), {QStringLiteral("claimed_by"), QStringLiteral("claimed_at")},
                    [user, release](const FollowUp& f) -> std::optional<FollowUp> {
                      // Releasing what nobody holds writes nothing. A claim has no such check: it
                      // replaces the claim that is there and sets a new time.
                      if (release && !f.claimedBy && !f.claimedAt) return std::nullopt;
                      FollowUp next = f;
                      next.claimedBy = user;
                      next.claimedAt = release ? std::nullopt : std::optional<DateTime>(SyncClock::now());
                      return next;
                    });
}

QCoro::Task<> OfflineFollowUpRepository::setNote(QString id, QString note) {
  // Trimmed before the comparison, so a note that differs only by spaces around it is not written
  // again.
  const QString text = note.trimmed();
  co_await personal(std::move(id), {QStringLiteral("note")}, [text](const FollowUp& f) -> std::optional<FollowUp> {
    if (f.note == text) return std::nullopt;
    FollowUp next = f;
    next.note = text;
    return next;
  });
}

// User and role are set as a pair: passing only a user clears the role, passing only a role clears
// the user, and passing neither unassigns the follow-up.
QCoro::Task<> OfflineFollowUpRepository::assign(QString id, std::optional<QString> userId,
                                                std::optional<QString> role) {
  co_await personal(std::move(id), {QStringLiteral("assignee_id"), QStringLiteral("handler_role")},
                    [userId, role](const FollowUp& f) -> std::optional<FollowUp> {
                      if (f.assigneeId == userId && f.handlerRole == role) return std::nullopt;
                      FollowUp next = f;
                      next.assigneeId = userId;
                      next.handlerRole = role;
                      return next;
                    });
}

// Removes by marking the row, which stays in the table so that the removal can be synced;
// addManual may later reuse its id.
QCoro::Task<> OfflineFollowUpRepository::deleteManual(QString id) {
  checkStaffWrite();
  const std::optional<FollowUpRow> stored = co_await db_.run(
      [id](Connection& c) { return c.selectOne<FollowUpsTable>(QStringLiteral("WHERE id = ?"), {id}); });
  // Automatic follow-ups are refused here without an error, like missing and already removed ones.
  if (!stored || stored->deleted || stored->kind != code(FollowUpKind::manual)) co_return;
  FollowUpRow row = *stored;
  row.updatedAt = SyncClock::now();
  row.deleted = true;
  // The local update touches just the mark and the time, matching the single column named in the
  // payload below.
  FollowUpsCompanion change;
  change.id = row.id;
  change.deleted = true;
  change.updatedAt = row.updatedAt;
  co_await sync_.enqueueUpsert(kRemoteTable, id, payloadOf(row, QSet<QString>{QStringLiteral("deleted")}),
                               [change](Connection& c) { c.update(change); });
}

// The start is fixed when the watch is made, so later reads keep the same window however long it
// runs. Unlike the clinic worklist of FollowUpListSource, this list has no filter for demo
// patients.
std::unique_ptr<ValueWatch<QList<FollowUp>>> OfflineFollowUpRepository::watchListed(DateTime since) {
  const QString clinicId = session_.clinicId;
  // Converted once to the form the columns hold, so the SQL comparison works on like values.
  const SqlValue from = ColumnTraits<DateTime>::toSql(since);
  return std::make_unique<WatchedQuery<QList<FollowUp>>>(
      db_, QSet<QString>{kRemoteTable}, [clinicId, from](Connection& c) {
        QList<FollowUp> out;
        for (const FollowUpRow& r : c.selectRows<FollowUpsTable>(
                 QStringLiteral(
                     "WHERE deleted = 0 AND clinic_id = ? AND (status IN ('open', 'waiting') OR closed_at >= ? "
                     "OR (closed_at IS NULL AND updated_at >= ?))"),
                 {clinicId, from, from}))
          out.append(toEntity(r));
        return out;
      });
}

namespace {

// Shared by the watch and the single read below, so both give the same list: every status, newest
// first, with the id settling equal creation times to keep the order steady.
QList<FollowUp> followUpsOfPatient(Connection& c, const QString& clinicId, const QString& patientId) {
  QList<FollowUp> out;
  for (const FollowUpRow& r : c.selectRows<FollowUpsTable>(
           QStringLiteral("WHERE deleted = 0 AND clinic_id = ? AND patient_id = ? ORDER BY created_at DESC, id"),
           {clinicId, patientId}))
    out.append(OfflineFollowUpRepository::toEntity(r));
  return out;
}

}  // namespace

std::unique_ptr<ValueWatch<QList<FollowUp>>> OfflineFollowUpRepository::watchForPatient(QString patientId) {
  // Copied before the watch is built: its reads stay with this clinic even if the session's clinic
  // changes later.
  const QString clinicId = session_.clinicId;
  return std::make_unique<WatchedQuery<QList<FollowUp>>>(
      db_, QSet<QString>{kRemoteTable},
      [clinicId, patientId](Connection& c) { return followUpsOfPatient(c, clinicId, patientId); });
}

QCoro::Task<QList<FollowUp>> OfflineFollowUpRepository::forPatient(QString patientId) {
  // Taken as a value here, so the database job does not reach into the session.
  const QString clinicId = session_.clinicId;
  co_return co_await db_.run(
      [clinicId, patientId](Connection& c) { return followUpsOfPatient(c, clinicId, patientId); });
}

}  // namespace qiv
