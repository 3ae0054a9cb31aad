/*
 * Keeps lab cases in the local table, queues their changes for the server and takes in pulled
 * rows. Saving, status changes, removal and restoring each give write a function that derives the
 * new row from the stored one; write then checks the rights, chooses how much of the row to send,
 * and stores the row in the callback of the enqueue. The derive function may run again on a later
 * attempt, so it has to work from the row it is given. Pulled rows come in through applyRemote,
 * which does not pass through write. The lists and watches leave out deleted cases.
 */
#include "data/lab_cases/offline_lab_case_repository.h"

#include "core/utils/app_logger.h"
#include "core/utils/clock.h"
#include "core/utils/sync_date.h"
#include "data/access/permissions.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/watched_query.h"
#include "data/session/clinic_session.h"
#include "data/sync/changed_columns.h"
#include "data/sync/edit_over_fresh.h"
#include "data/sync/outbox_store.h"
#include "data/sync/pulled_row_start.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_contract.h"
#include "domain/entities/entity_json.h"
#include "domain/lab_cases/lab_case_rules.h"
#include "domain/lab_cases/lab_case_status.h"
#include "domain/lab_cases/lab_queue.h"

namespace qiv {

namespace {

const QString kOfflineLabCaseRepositoryTag = QStringLiteral("LabCases");
constexpr Capability kRight = Capability::labWork;

// Must match the keys that payload writes. A key listed here but missing there would make
// isWholeRow take a full payload for a partial one.
constexpr const char* kWholeRowKeys[] = {"id",     "patient_id", "lab_name",   "sent_date", "expected_return_date",
                                         "status", "notes",      "created_at", "clinic_id", "updated_at",
                                         "deleted"};
// Columns that columnPayload sends even when they did not change. Status, notes, created_at and
// deleted are the ones that go only when named.
constexpr const char* kFixedKeys[] = {
    "id", "clinic_id", "patient_id", "lab_name", "sent_date", "expected_return_date", "updated_at"};

// Whether a payload with every column of the row still waits in the outbox,
// parked or refused ones included: a change of some columns must not overtake it.
bool wholeRowQueued(Connection& c, const QString& id) {
  OutboxStore outbox(c);
  if (!outbox.hasQueued(OfflineLabCaseRepository::kRemoteTable, id)) return false;
  for (const OutboxEntry& e : outbox.upsertsOf(OfflineLabCaseRepository::kRemoteTable, id))
    if (OfflineLabCaseRepository::isWholeRow(e.payload)) return true;
  return false;
}

// A note is kept as written when it holds anything but blanks.
std::optional<QString> noteOf(const std::optional<QString>& note) {
  // A note of two blanks becomes no note, while " call lab " keeps its outer blanks.
  if (!note || note->trimmed().isEmpty()) return std::nullopt;
  return note;
}

// Carries created_by as well, which payload leaves out: the author is stored on the row but is not
// among the keys sent.
LabCasesCompanion asChange(const LabCaseRow& r) {
  LabCasesCompanion c = LabCasesCompanion::insert(r.id, r.patientId, r.labName, r.sentDate, r.expectedReturnDate,
                                                  r.createdAt, r.clinicId, r.updatedAt);
  c.status = r.status;
  c.notes = r.notes;
  c.createdBy = r.createdBy;
  c.deleted = r.deleted;
  return c;
}

// `row` with the fields a member edits as `l` holds them.
LabCaseRow withEditedFields(LabCaseRow row, const LabCase& l) {
  // The id, creation data, clinic, stamp and deleted flag stay as the given row has them, so an
  // edit cannot change them.
  row.patientId = l.patientId;
  row.labName = l.labName;
  row.sentDate = l.sentDate;
  row.expectedReturnDate = l.expectedReturnDate;
  row.status = l.status;
  row.notes = noteOf(l.notes);
  return row;
}

// The whole stamp as the store keeps it, so that the payload and the row agree.
DateTime writeStamp() { return SyncClock::now().truncatedToSeconds(); }

void refuseLab() { throw AccessRefused(kRight, AccessRefusal::notHeld); }

}  // namespace

OfflineLabCaseRepository::OfflineLabCaseRepository(Database& db, SyncContract& sync, ClinicSession& session,
                                                   Permissions& permissions, QObject* parent)
    : QObject(parent), db_(db), sync_(sync), session_(session), permissions_(permissions) {
  // The handler is a static function, so it holds no pointer to this repository.
  sync_.registerHandler(std::make_shared<FunctionSyncHandler>(kRemoteTable, &OfflineLabCaseRepository::applyRemote));
}

// The clinic, the stamp and the deleted flag are dropped here, so a caller who needs to know of a
// removal must look at the row first.
LabCase OfflineLabCaseRepository::toEntity(const LabCaseRow& row) {
  LabCase l;
  l.id = row.id;
  l.patientId = row.patientId;
  l.labName = row.labName;
  l.sentDate = row.sentDate;
  l.expectedReturnDate = row.expectedReturnDate;
  l.status = row.status;
  l.notes = row.notes;
  l.createdAt = row.createdAt;
  l.createdBy = row.createdBy;
  return l;
}

Json OfflineLabCaseRepository::payload(const LabCaseRow& row) {
  Json j = Json::object();
  j["id"] = row.id;
  j["patient_id"] = row.patientId;
  j["lab_name"] = row.labName;
  // The two dates go out as days, while the stamps below keep their time.
  j["sent_date"] = SyncDate::toDay(row.sentDate);
  j["expected_return_date"] = SyncDate::toDay(row.expectedReturnDate);
  j["status"] = row.status;
  j["notes"] = jsonOpt(row.notes);
  j["created_at"] = SyncDate::toIso(row.createdAt);
  j["clinic_id"] = row.clinicId;
  j["updated_at"] = SyncDate::toIso(row.updatedAt);
  j["deleted"] = row.deleted;
  return j;
}

// Builds the payload for a change of some columns. For {"status"} it holds the new status, the
// seven fixed keys with their current values, and "changed_columns": ["status"]; the fixed keys
// are not named as changed.
Json OfflineLabCaseRepository::columnPayload(const LabCaseRow& row, const QStringList& changed) {
  const Json whole = payload(row);
  Json j = Json::object();
  for (const QString& column : changed) {
    const std::string key = column.toStdString();
    if (whole.contains(key)) j[key] = whole[key];
  }
  for (const char* key : kFixedKeys)
    if (!j.contains(key)) j[key] = whole[key];
  Json names = Json::array();
  for (const QString& column : changed) names.push_back(column);
  j["changed_columns"] = names;
  return j;
}

bool OfflineLabCaseRepository::isWholeRow(const std::optional<QString>& payloadText) {
  const std::optional<Json> parsed = tryParseJson(payloadText.value_or(QString()));
  // Text that cannot be read as an object counts as whole. That is the careful answer: write then
  // sends every column and not just a few.
  if (!parsed || !parsed->is_object()) return true;
  for (const char* key : kWholeRowKeys)
    if (!parsed->contains(key)) return false;
  return true;
}

// Lists what saving l would change, keyed by the column names of the payload; an empty object
// means there is nothing to save. The deleted flag and the creation data are not compared.
Json OfflineLabCaseRepository::savedChanges(const LabCaseRow& stored, const LabCase& l) {
  Json changes = Json::object();
  if (stored.patientId != l.patientId) changes["patient_id"] = l.patientId;
  if (stored.labName != l.labName) changes["lab_name"] = l.labName;
  // Compared by day, since only the day is sent: two times within one day are no change.
  if (SyncDate::toDay(stored.sentDate) != SyncDate::toDay(l.sentDate))
    changes["sent_date"] = SyncDate::toDay(l.sentDate);
  if (SyncDate::toDay(stored.expectedReturnDate) != SyncDate::toDay(l.expectedReturnDate))
    changes["expected_return_date"] = SyncDate::toDay(l.expectedReturnDate);
  if (stored.status != l.status) changes["status"] = l.status;
  const std::optional<QString> note = noteOf(l.notes);
  // Compared after noteOf, so a blank note over a stored case without one is no change.
  if (stored.notes != note) changes["notes"] = jsonOpt(note);
  return changes;
}

// The common path of the local changes. An empty changed list means the columns are found by
// comparison. mayCreate tells whether a missing row may be made, and labMayWrite whether the lab
// role may do this at all. The result is the row as it was read before the change, not the one
// written, and the callers work out their answers from that.
QCoro::Task<std::optional<LabCaseRow>> OfflineLabCaseRepository::write(QString id, QStringList changed, bool mayCreate,
                                                                       bool labMayWrite, Derive derive) {
  sync_.assertCanWrite(kRemoteTable);
  const WriteCheck check = permissions_.writeCheck();
  const bool lab = session_.role == UserRole::lab;
  co_return co_await overFreshRow<LabCasesTable>(
      db_, id, [&](const FreshRow<LabCasesTable>& fresh) -> QCoro::Task<std::optional<LabCaseRow>> {
        // Read before the payload is built, because it decides the payload's form; the callback
        // below checks that it still holds.
        const bool wholeQueued = co_await db_.run([id](Connection& c) { return wholeRowQueued(c, id); });
        std::optional<LabCaseRow> after = derive(fresh.row);
        if (!after) {
          // Nothing to write; the right is still asked, so a refused member learns it.
          if (lab && !labMayWrite) refuseLab();
          co_return fresh.row;
        }
        // Set after derive has decided, so a new stamp alone does not count as a change.
        after->updatedAt = writeStamp();
        QStringList columns = changed;
        // Only a save over a stored case gets here without names. Removal and restoring have to
        // name "deleted" themselves, since savedChanges does not look at that flag and would find
        // nothing.
        if (fresh.row && columns.isEmpty()) {
          const Json changes = savedChanges(*fresh.row, toEntity(*after));
          for (const auto& item : changes.items()) columns.append(QString::fromStdString(item.key()));
        }
        // A case the server may hold already goes naming what changes; one
        // whose whole row still waits goes whole with it, naming its change
        // over what that row carries.
        Json wire = !fresh.row    ? payload(*after)
                    : wholeQueued ? withChangedColumns(payload(*after), payload(*fresh.row))
                                  : withBasesFrom(columnPayload(*after, columns), payload(*fresh.row));
        // Made over the case standing: a removal this desk has not pulled yet
        // refuses it on the server, and its member is asked.
        if (fresh.row && !wholeQueued && !fresh.row->deleted && !after->deleted) {
          // A payload of some columns leaves "deleted" out, so it is added before it is named as
          // signed content. A removal or a restore skips this, as one of its two rows is deleted.
          wire["deleted"] = false;
          wire = withSignedContent(std::move(wire), {"deleted"});
        }
        const LabCaseRow row = *after;
        co_await sync_.enqueueUpsert(kRemoteTable, id, std::move(wire),
                                     [check, lab, labMayWrite, mayCreate, fresh, wholeQueued, row](Connection& c) {
                                       // The rights are asked on the connection that writes, ahead
                                       // of insertOrUpdate, so a refusal leaves the stored row as
                                       // it was.
                                       check.require(c, kRight);
                                       // The lab role may change a standing case but not create
                                       // one: a save under an unknown id is refused, and so is
                                       // each removal or restore, which pass labMayWrite as false.
                                       if (lab && (!labMayWrite || (!fresh.row && mayCreate))) refuseLab();
                                       // Derived from what was read: the row and the outbox must still stand so.
                                       fresh.requireUnmoved(c);
                                       // If the waiting whole row has left the outbox since it was
                                       // read, or one has joined it, the payload was built in the
                                       // wrong form and this attempt must not be stored.
                                       if (wholeRowQueued(c, row.id) != wholeQueued) throw StoredRowChanged();
                                       c.insertOrUpdate(asChange(row));
                                     });
        // Callers compare this earlier row with what they asked for; returning the new row would
        // break updateStatusFrom and make deleteLabCase answer false after a removal.
        co_return fresh.row;
      });
}

QCoro::Task<> OfflineLabCaseRepository::saveLabCase(LabCase labCase) {
  // Read once before the first attempt, so a repeated attempt stamps the same clinic and author.
  const QString clinicId = session_.clinicId;
  const std::optional<QString> author = session_.userId;
  co_await write(labCase.id, {}, true, true, [&](const std::optional<LabCaseRow>& stored) -> std::optional<LabCaseRow> {
    LabCaseRow row;
    if (!stored) {
      row.id = labCase.id;
      // Cut to whole seconds, as the write stamp is.
      row.createdAt = labCase.createdAt.truncatedToSeconds();
      row.createdBy = author;
      row.clinicId = clinicId;
      row.deleted = false;
    } else {
      // A save does not bring back a deleted case; that takes restoreLabCase. An unchanged save
      // writes nothing, so the stamp does not move.
      if (stored->deleted || savedChanges(*stored, labCase).empty()) return std::nullopt;
      row = *stored;
    }
    return withEditedFields(std::move(row), labCase);
  });
}

// Saves an editor's result, given the case as the editor first showed it. The answer is true when
// the case still stood, even if nothing was left to write, and false when it is missing or
// deleted; it creates nothing.
QCoro::Task<bool> OfflineLabCaseRepository::saveLabCaseEdit(LabCase edited, LabCase shown) {
  const auto read = co_await write(
      edited.id, {}, false, true, [&](const std::optional<LabCaseRow>& stored) -> std::optional<LabCaseRow> {
        if (!stored || stored->deleted) return std::nullopt;
        // Merged over the case as this attempt reads it: a field another
        // device changed since the editor showed the case keeps that change,
        // and one the member changed too is refused, not written over.
        FreshRow<LabCasesTable>::edit(payload(withEditedFields(*stored, edited)),
                                      payload(withEditedFields(*stored, shown)), payload(*stored));
        // The call above is made for its refusal only, and its result is not used. Past it, the
        // merge starts from the stored case: if the editor showed "Sent", the member left it so
        // and the store now holds another status, that other status stays.
        const LabCase merged = labCaseEdited(edited, shown, toEntity(*stored));
        // The stored case may already hold what the member entered, for example when another
        // device made the same change.
        if (savedChanges(*stored, merged).empty()) return std::nullopt;
        return withEditedFields(*stored, merged);
      });
  co_return read && !read->deleted;
}

// True means the case stands, which includes one that already had this status and was not written
// again.
QCoro::Task<bool> OfflineLabCaseRepository::updateStatus(QString id, QString status) {
  const auto read = co_await write(id, {QStringLiteral("status")}, false, true,
                                   [&](const std::optional<LabCaseRow>& stored) -> std::optional<LabCaseRow> {
                                     if (!stored || stored->deleted || stored->status == status) return std::nullopt;
                                     LabCaseRow row = *stored;
                                     row.status = status;
                                     return row;
                                   });
  co_return read && !read->deleted;
}

// Moves the status only if it is still the expected one, so a step chosen on an outdated screen
// does not overwrite a newer status. The result is the status after the call, or nothing when the
// case is missing or deleted.
QCoro::Task<std::optional<QString>> OfflineLabCaseRepository::updateStatusFrom(QString id, QString from, QString to) {
  const auto read = co_await write(id, {QStringLiteral("status")}, false, true,
                                   [&](const std::optional<LabCaseRow>& stored) -> std::optional<LabCaseRow> {
                                     if (!stored || stored->deleted || stored->status == to || stored->status != from)
                                       return std::nullopt;
                                     LabCaseRow row = *stored;
                                     row.status = to;
                                     return row;
                                   });
  if (!read || read->deleted) co_return std::nullopt;
  // Moved from `from`: the answer is the new status; otherwise what it holds.
  co_return read->status == from ? to : read->status;
}

// Marks the row and keeps it, so that it can be restored. The answer is true only for a case that
// stood until now; a second removal answers false.
QCoro::Task<bool> OfflineLabCaseRepository::deleteLabCase(QString id) {
  const auto read = co_await write(id, {QStringLiteral("deleted")}, false, false,
                                   [](const std::optional<LabCaseRow>& stored) -> std::optional<LabCaseRow> {
                                     if (!stored || stored->deleted) return std::nullopt;
                                     LabCaseRow row = *stored;
                                     row.deleted = true;
                                     return row;
                                   });
  co_return read && !read->deleted;
}

QCoro::Task<bool> OfflineLabCaseRepository::restoreLabCase(QString id) {
  const auto read = co_await write(id, {QStringLiteral("deleted")}, false, false,
                                   [](const std::optional<LabCaseRow>& stored) -> std::optional<LabCaseRow> {
                                     if (!stored || !stored->deleted) return std::nullopt;
                                     LabCaseRow row = *stored;
                                     row.deleted = false;
                                     return row;
                                   });
  // True for a case that was not deleted as well, since it stands either way; false only when no
  // row is stored.
  co_return read.has_value();
}

std::unique_ptr<ValueWatch<QList<LabCase>>> OfflineLabCaseRepository::watchActiveLabCases() {
  auto rows = std::make_unique<WatchedQuery<QList<LabCase>>>(db_, QSet<QString>{kRemoteTable}, [](Connection& c) {
    QList<LabCase> out;
    // The SQL only narrows the read, and isDone has the last word. A further finished status is
    // caught by isDone alone, but one that should count as open again must also leave this list.
    for (const LabCaseRow& r :
         c.selectRows<LabCasesTable>(QStringLiteral("WHERE deleted = 0 AND status NOT IN ('Seated', 'Completed')")))
      if (!LabCaseStatus::isDone(r.status)) out.append(toEntity(r));
    return out;
  });
  // Ordered on the event loop, at the time of each emission: the clinic's day turns there.
  return ValueWatch<QList<LabCase>>::mapped(
      std::unique_ptr<ValueWatch<QList<LabCase>>>(std::move(rows)),
      [](const QList<LabCase>& cases) { return labWorkQueue(cases, Clock::now()); });
}

std::unique_ptr<ValueWatch<QList<LabCase>>> OfflineLabCaseRepository::watchFinishedLabCases(DateTime since) {
  // The bound is cut to whole seconds to match the stored stamp: with a since of 10:00:05.7, a
  // case stamped 10:00:05 is still included. The stamp is that of the last change, so a later edit
  // of a finished case brings it to the top again.
  return std::make_unique<WatchedQuery<QList<LabCase>>>(db_, QSet<QString>{kRemoteTable}, [since](Connection& c) {
    QList<LabCase> out;
    for (const LabCaseRow& r : c.selectRows<LabCasesTable>(
             QStringLiteral("WHERE deleted = 0 AND updated_at >= ? ORDER BY updated_at DESC, id ASC"),
             {since.truncatedToSeconds().secondsSinceEpoch()}))
      if (LabCaseStatus::isDone(r.status)) out.append(toEntity(r));
    return out;
  });
}

// Finished cases are included. Creation time and then the id settle cases sent at the same time,
// which keeps the order stable between reads.
QCoro::Task<QList<LabCase>> OfflineLabCaseRepository::getLabCasesForPatient(QString patientId) {
  co_return co_await db_.run([patientId](Connection& c) {
    QList<LabCase> out;
    for (const LabCaseRow& r : c.selectRows<LabCasesTable>(
             QStringLiteral("WHERE patient_id = ? AND deleted = 0 ORDER BY sent_date DESC, created_at DESC, id ASC"),
             {patientId}))
      out.append(toEntity(r));
    return out;
  });
}

void OfflineLabCaseRepository::applyRemote(Connection& c, const Json& row) {
  // Days and the creation time are the case's own: a row without them is
  // not dated with this device's day or time.
  const auto pulled = startPulledRow<LabCasesTable>(
      c, row,
      {kOfflineLabCaseRepositoryTag, QStringLiteral("lab case"), {"sent_date", "expected_return_date", "created_at"}});
  // Nothing is written for a row that was turned away, and the stored one stays as it is.
  if (!pulled) return;
  const QString clinicId = jsonString(row, "clinic_id");
  // The engine drops another clinic's rows; a row naming none is not taken either.
  if (clinicId.isEmpty()) return;
  const auto& before = pulled->stored;
  const auto day = [&](const char* key, DateTime LabCaseRow::*field) {
    if (auto own = SyncDate::parseDay(row.contains(key) ? row[key] : Json())) return *own;
    // Needs a stored row. The required keys given to startPulledRow are what keeps a new case
    // without its days from getting this far.
    return (*before).*field;  // a soft deletion without it, over the stored row
  };
  LabCaseRow after;
  after.id = pulled->id;
  // A key the row lacks keeps what this device holds (a soft deletion may
  // carry little more than its id), else the column's default.
  const auto text = [&](const char* key, QString LabCaseRow::*field, const QString& fallback) {
    if (auto own = jsonOptString(row, key)) return *own;
    return before ? (*before).*field : fallback;
  };
  after.patientId = text("patient_id", &LabCaseRow::patientId, QString());
  after.labName = text("lab_name", &LabCaseRow::labName, QString());
  after.sentDate = day("sent_date", &LabCaseRow::sentDate);
  after.expectedReturnDate = day("expected_return_date", &LabCaseRow::expectedReturnDate);
  // The default serves only a case new to this device; over a stored one, a missing status keeps
  // the stored value.
  after.status = text("status", &LabCaseRow::status, QStringLiteral("Sent"));
  // Unlike the text columns above, notes may be empty, so the test is whether the key is there: a
  // null sent by the server clears the note, and a missing key keeps it.
  after.notes = row.contains("notes") || !before ? jsonOptString(row, "notes") : before->notes;
  after.createdAt = pulledTime(row, "created_at", before, &LabCaseRow::createdAt);
  // The author set on this device is not part of the payload, so a pulled row without the key must
  // not wipe it.
  if (row.contains("created_by")) after.createdBy = jsonOptString(row, "created_by");
  else if (before) after.createdBy = before->createdBy;
  after.clinicId = clinicId;
  after.updatedAt = pulled->updatedAt;
  after.deleted = jsonFlag(row, "deleted");
  pulled->write(c, asChange(after));
}

}  // namespace qiv
