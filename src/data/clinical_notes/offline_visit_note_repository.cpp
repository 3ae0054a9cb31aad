/*
 * Stores the notes written under visit records: lists and watches them by record, saves them, and
 * takes in the rows sync pulls. saveNote caps the note, checks the chart right and builds an
 * upload against the stored row; its callback then checks the record, the stored note and the
 * patient again before writing. Reads go through toEntity, which gives nothing for a kind it does
 * not know, so a list can be shorter than the table. Deleted and set-aside notes are listed with
 * their flags, and callers have to look at those. keepTyped handles a refused upload whose words
 * exist only here.
 */
#include "data/clinical_notes/offline_visit_note_repository.h"

#include "core/errors/app_error_kind.h"
#include "core/utils/app_logger.h"
#include "core/utils/sync_date.h"
#include "data/access/clinical_refusal.h"
#include "data/access/permissions.h"
#include "data/appointments/stored_row_write.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/tables/visit_notes_table.h"
#include "data/local/tables/visit_records_table.h"
#include "data/local/watched_query.h"
#include "data/session/clinic_session.h"
#include "data/sync/changed_columns.h"
#include "data/sync/pulled_row_start.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_contract.h"
#include "domain/access/access_refused.h"
#include "domain/clinical_notes/clinical_note_repository.h"
#include "domain/entities/clinical_entry.h"
#include "domain/entities/entity_json.h"
#include "domain/wrapup/wrapup_caps.h"

#include <algorithm>

namespace qiv {
namespace {

const QString kVisitNotesTable = QString::fromLatin1(VisitNoteRepository::kRemoteTable);
const QString kOfflineVisitNoteRepositoryTag = QStringLiteral("VisitNotes");
// Begins with a space because it is appended straight to a WHERE clause. notesForRecords sorts by
// the same two keys in code, so a change here has to be made there too.
const QString kOrder = QStringLiteral(" ORDER BY written_at, id");
// Record ids per query: well under SQLite's limit of bound values.
constexpr qsizetype kRecordIdsPerQuery = 500;

// A row of an unknown kind is left out of the list but stays in the table.
QList<VisitNote> known(const std::vector<VisitNoteRow>& rows) {
  QList<VisitNote> out;
  for (const auto& row : rows)
    if (auto note = OfflineVisitNoteRepository::toEntity(row)) out.append(std::move(*note));
  return out;
}

QList<VisitNote> notesOf(Connection& c, const QString& recordId) {
  return known(c.selectRows<VisitNotesTable>(QStringLiteral("WHERE record_id = ?") + kOrder, {recordId}));
}

std::optional<VisitNoteRow> storedVisitNote(Connection& c, const QString& id) {
  return c.selectOne<VisitNotesTable>(QStringLiteral("WHERE id = ?"), {id});
}

}  // namespace

OfflineVisitNoteRepository::OfflineVisitNoteRepository(Database& db, SyncContract& sync, ClinicSession& session,
                                                       Permissions& permissions)
    : db_(db), sync_(sync), session_(session), permissions_(permissions) {
  auto handler = std::make_shared<FunctionSyncHandler>(kVisitNotesTable, &OfflineVisitNoteRepository::applyRemote);
  // Attached before the handler is moved into the contract, since the local pointer is empty after
  // that.
  handler->keepTypedBy(&OfflineVisitNoteRepository::keepTyped);
  sync_.registerHandler(std::move(handler));
}

std::optional<QString> OfflineVisitNoteRepository::keepTyped(Connection& c, const Json& refused,
                                                             const std::optional<Json>& serverRow) {
  // A note the server never held, refused under its record signed elsewhere
  // first: it is withdrawn here, and its words wait to be filed again.
  if (serverRow || jsonFlag(refused, "deleted") || jsonString(refused, "body").trimmed().isEmpty()) return std::nullopt;
  std::optional<VisitNoteRow> note = storedVisitNote(c, jsonString(refused, "id"));
  // The local note must already be deleted: this method marks a withdrawn note and does not
  // withdraw one itself. A live note, or one whose stored body is blank, is left as it is.
  if (!note || !note->deleted || note->body.trimmed().isEmpty()) return std::nullopt;
  // The note stays deleted; this flag is what sets it apart from other deleted notes.
  note->setAside = true;
  c.insertOrUpdate(*note);
  return QStringLiteral("set_aside");
}

std::optional<VisitNote> OfflineVisitNoteRepository::toEntity(const VisitNoteRow& row) {
  const auto kind = tryFromCode<VisitNoteKind>(row.kind);
  if (!kind) return std::nullopt;
  return VisitNote{.id = row.id,
                   .patientId = row.patientId,
                   .recordId = row.recordId,
                   .kind = *kind,
                   .writtenAt = row.writtenAt,
                   .body = row.body,
                   .requestId = row.requestId,
                   .answerKey = row.answerKey,
                   .teeth = VisitNote::decodeTeeth(row.teethJson),
                   .replaces = VisitNote::decodeIds(row.replacesJson),
                   .bySigner = row.bySigner,
                   .createdBy = row.createdBy,
                   .createdAt = row.createdAt,
                   .updatedAt = row.updatedAt,
                   .deleted = row.deleted,
                   .setAside = row.setAside};
}

VisitNoteRow OfflineVisitNoteRepository::rowOf(const VisitNote& given) {
  // Applied here as well as in saveNote, so a row is capped whoever builds it.
  const VisitNote note = NoteCaps::note(given);
  // The clinic is not part of a note and is left unset; saveNote fills it in, and also replaces
  // the author, the signer flag and the created and updated times.
  return VisitNoteRow{.id = note.id,
                      .patientId = note.patientId,
                      .recordId = note.recordId,
                      .kind = code(note.kind),
                      .body = note.body,
                      .requestId = note.requestId,
                      .answerKey = note.answerKey,
                      .teethJson = ClinicalSubject::encodeTeeth(note.teeth),
                      .replacesJson = encodeStringList(note.replaces),
                      .writtenAt = note.writtenAt,
                      .bySigner = note.bySigner,
                      .createdBy = note.createdBy,
                      .createdAt = note.createdAt,
                      .updatedAt = note.updatedAt,
                      .deleted = note.deleted,
                      .setAside = note.setAside};
}

Json OfflineVisitNoteRepository::payloadOf(const VisitNoteRow& row) {
  Json p = row.toWire();
  // Who wrote it, and whether they may sign, is the server's to keep.
  p.erase("created_by");
  // Both sides of saveNote's comparison pass through here, so neither field can show up as a
  // change.
  p.erase("by_signer");
  return p;
}

std::unique_ptr<ValueWatch<QList<VisitNote>>> OfflineVisitNoteRepository::watchNotes(QString recordId) {
  // The watch covers the notes table alone, so signing the visit record does not by itself refresh
  // the list.
  return std::make_unique<WatchedQuery<QList<VisitNote>>>(db_, QSet<QString>{kVisitNotesTable},
                                                          [recordId](Connection& c) { return notesOf(c, recordId); });
}

QCoro::Task<QList<VisitNote>> OfflineVisitNoteRepository::notesFor(QString recordId) {
  co_return co_await db_.run([recordId](Connection& c) { return notesOf(c, recordId); });
}

QCoro::Task<QList<VisitNote>> OfflineVisitNoteRepository::notesForRecords(QList<QString> recordIds) {
  // Sorted first because std::unique only drops equal neighbours: b, a, b becomes a, b, b and then
  // a, b. A repeated id that fell into two batches would otherwise list its notes twice.
  std::sort(recordIds.begin(), recordIds.end());
  recordIds.erase(std::unique(recordIds.begin(), recordIds.end()), recordIds.end());
  // No ids, no query: the database is not touched.
  if (recordIds.isEmpty()) co_return QList<VisitNote>{};
  co_return co_await db_.run([recordIds](Connection& c) {
    std::vector<VisitNoteRow> rows;
    // 1200 ids make batches of 500, 500 and 200; mid cuts the last one short by itself.
    for (qsizetype from = 0; from < recordIds.size(); from += kRecordIdsPerQuery) {
      const QList<QString> ids = recordIds.mid(from, kRecordIdsPerQuery);
      SqlParams params;
      for (const QString& id : ids) params.push_back(id);
      // One mark per id, so three ids give IN (?,?,?), and the ids themselves are bound as values.
      QStringList marks(ids.size(), QStringLiteral("?"));
      auto some =
          c.selectRows<VisitNotesTable>(QStringLiteral("WHERE record_id IN (%1)").arg(marks.join(u',')), params);
      rows.insert(rows.end(), std::make_move_iterator(some.begin()), std::make_move_iterator(some.end()));
    }
    // The batches come back without an order and their notes interleave in time, so the sort waits
    // until all rows are gathered. Times equal in both directions fall through to the id, as in
    // kOrder.
    std::sort(rows.begin(), rows.end(), [](const VisitNoteRow& a, const VisitNoteRow& b) {
      if (a.writtenAt.isBefore(b.writtenAt)) return true;
      if (b.writtenAt.isBefore(a.writtenAt)) return false;
      return a.id < b.id;
    });
    return known(rows);
  });
}

// Refuses a member without the chart right before the store is read. The returned check is asked
// again inside the unit, where the patient is known.
WriteCheck OfflineVisitNoteRepository::mayChart() const {
  if (!permissions_.can(Capability::clinicalChartWrite, {.ignoreScope = true}))
    throw ChartWriteRefused(ChartWriteRefusal::noPermission);
  return permissions_.writeCheck();
}

QCoro::Task<> OfflineVisitNoteRepository::saveNote(VisitNote note) {
  sync_.assertCanWrite(kVisitNotesTable);
  const WriteCheck check = mayChart();
  // Read before the first suspension, so a new note records what the member could do when the save
  // began.
  const bool canSign = permissions_.can(Capability::visitSign);
  // Capped once before the body, which reads note but does not change it and so can be run again.
  note = NoteCaps::note(note);
  // A note this desk holds already goes up naming the columns the save
  // changes, each over what it held: a colleague's correction of the same
  // note that reached the server first is asked about, never written over.
  co_await whileStoredRowHolds([&]() -> QCoro::Task<> {
    const auto stored = co_await db_.run([id = note.id](Connection& c) { return storedVisitNote(c, id); });
    const DateTime now = SyncClock::now().truncatedToSeconds();
    VisitNoteRow row = rowOf(note);
    // A stored note keeps its signer flag, author and created time, so a colleague who corrects it
    // does not become its author.
    row.bySigner = stored ? stored->bySigner : canSign;
    row.createdBy = stored ? stored->createdBy : session_.userId;
    // A created time of zero counts as not given. A new note with zero gets now, a new note with
    // its own time keeps it, and a stored time wins over both.
    row.createdAt = stored ? stored->createdAt : note.createdAt.microsecondsSinceEpoch() != 0 ? note.createdAt : now;
    row.clinicId = session_.clinicId;
    row.updatedAt = now;
    // A new note has nothing to compare with and goes up whole.
    Json upload = stored ? withChangedColumns(payloadOf(row), payloadOf(*stored)) : payloadOf(row);
    co_await inClinicalTerms(
        sync_.enqueueUpsert(kVisitNotesTable, row.id, std::move(upload), [check, row, stored](Connection& c) {
          // The record and the stored note are read inside the unit: a pull may
          // have signed the record or stored the note meanwhile.
          const auto record = c.selectOne<VisitRecordsTable>(QStringLiteral("WHERE id = ?"), {row.recordId});
          // The record has to be in the local store, because the checks below need its status and
          // its patient.
          if (!record) throw VisitRecordMissing(row.recordId);
          if (record->status == u"signed") throw VisitRecordSignedException(row.recordId);
          const auto now = storedVisitNote(c, row.id);
          // The author, the created time and the upload were all derived from stored. If the row
          // differs now, or has appeared or vanished, they no longer fit it.
          if (now != stored) throw StoredRowChanged();
          // The right is checked for the record's patient, so a note can only stay
          // on it; a stored note keeps its record.
          if (record->patientId != row.patientId ||
              (now && (now->recordId != row.recordId || now->patientId != row.patientId)))
            throw NoteMovedRefused();
          check.require(c, Capability::clinicalChartWrite, row.patientId);
          c.insertOrUpdate(row);
        }));
  });
}

void OfflineVisitNoteRepository::applyRemote(Connection& c, const Json& row) {
  const auto pulled =
      startPulledRow<VisitNotesTable>(c, row, {kOfflineVisitNoteRepositoryTag, QStringLiteral("visit note")});
  if (!pulled) return;
  // A row without teeth_json reads as an empty list.
  const QString teeth = jsonString(row, "teeth_json", QStringLiteral("[]"));
  // Tested before anything is written, so such a row is skipped whole and a note already stored
  // stays as it was. The log names the note's id and none of its text.
  if (!VisitNote::teethFit(teeth)) {
    AppLogger::warning(kOfflineVisitNoteRepositoryTag,
                       QStringLiteral("pulled visit note %1 with a tooth past the integers skipped").arg(pulled->id));
    return;
  }
  const auto& stored = pulled->stored;
  const DateTime& updatedAt = pulled->updatedAt;
  // An absent column is parsed as a null value; when no time comes out, the fallbacks below take
  // over.
  const auto createdAt = SyncDate::parse(row.contains("created_at") ? row["created_at"] : Json());
  const auto writtenAt = SyncDate::parse(row.contains("written_at") ? row["written_at"] : Json());
  // Missing times come from the note itself, never from this device's clock:
  // every device then orders the note the same way.
  const DateTime created = createdAt.value_or(stored ? stored->createdAt : updatedAt);
  // The written time falls back to the pulled created time, then the stored written time, then the
  // update time. With created_at 09:00 and no written_at, the note sorts at 09:00 even if the
  // stored one said 08:50. A row without a kind is taken as a message.
  VisitNotesCompanion change = VisitNotesCompanion::insert(
      pulled->id, jsonString(row, "patient_id"), jsonString(row, "record_id"),
      jsonString(row, "kind", code(VisitNoteKind::message)),
      writtenAt   ? *writtenAt
      : createdAt ? *createdAt
      : stored    ? stored->writtenAt
                  : updatedAt,
      created, jsonOptString(row, "clinic_id").value_or(stored ? stored->clinicId : QString()), updatedAt);
  change.body = jsonString(row, "body");
  change.requestId = jsonString(row, "request_id");
  change.answerKey = jsonString(row, "answer_key");
  change.teethJson = teeth;
  change.replacesJson = jsonString(row, "replaces_json", QStringLiteral("[]"));
  // Only a row that carries the author or the signer flag changes them.
  if (row.contains("by_signer")) change.bySigner = jsonFlag(row, "by_signer");
  if (row.contains("created_by")) change.createdBy = jsonOptString(row, "created_by");
  change.deleted = jsonFlag(row, "deleted");
  // The change never sets setAside, so a pulled row brings no value for that mark.
  pulled->write(c, change);
}

}  // namespace qiv
