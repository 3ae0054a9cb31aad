/*
 * Reads, watches, saves, deletes and restores a patient's notes in the local table, and stores the
 * rows sync pulls. A write first passes the sync gate and the member's chart right, then reads the
 * stored row, builds an upload from it and hands enqueueUpsert a callback that makes the local
 * change. The callback checks again, because the row may change between that first read and the
 * commit. Lists match notes with the signed visit records that name them, and the same lookup
 * stops a save or a delete of such a note.
 */
#include "data/clinical_notes/offline_clinical_note_repository.h"

#include "core/errors/app_error_kind.h"
#include "core/utils/sync_date.h"
#include "data/access/clinical_refusal.h"
#include "data/access/permissions.h"
#include "data/appointments/stored_row_write.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/tables/clinical_notes_table.h"
#include "data/local/watched_query.h"
#include "data/session/clinic_session.h"
#include "data/sync/changed_columns.h"
#include "data/sync/edit_over_fresh.h"
#include "data/sync/pulled_row_start.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_contract.h"
#include "domain/access/access_refused.h"
#include "domain/clinical_notes/visit_note_repository.h"
#include "domain/entities/entity_json.h"
#include "domain/wrapup/visit_wrapup_repository.h"

#include <QHash>

namespace qiv {
namespace {

const QString kNotesTable = QString::fromLatin1(ClinicalNoteRepository::kRemoteTable);
const QString kOfflineClinicalNoteRepositoryTag = QStringLiteral("ClinicalNotes");

const QString kSignedRecordsTable = QString::fromLatin1(VisitWrapupRepository::kRecordsTable);

// The patient's signed, live visit records that name the note their signing
// wrote, by the note's id. A store without the wrap-up's records has none.
QHash<QString, QString> signedRecordsByNote(Connection& c, const QString& patientId,
                                            const std::optional<QString>& noteId = std::nullopt) {
  QHash<QString, QString> out;
  if (!c.holdsTable(kSignedRecordsTable)) return out;
  QString sql = QStringLiteral(
      "SELECT soap_note_id, id FROM visit_records WHERE patient_id = ? AND status = 'signed' AND deleted = 0 AND "
      "soap_note_id IS NOT NULL");
  SqlParams params{patientId};
  // The write checks ask about one note; liveNotes asks for the whole patient, so a list costs one
  // lookup and not one per note.
  if (noteId) {
    sql += QStringLiteral(" AND soap_note_id = ?");
    params.push_back(*noteId);
  }
  // Keyed by note id: if two signed records name the same note, the one read last is kept.
  c.query(sql, params, [&out](const ResultRow& r) { out.insert(r.value(0).toText(), r.value(1).toText()); });
  return out;
}

// A note signed with its visit changes only by an addendum of that visit.
void requireNotSignedWithItsVisit(Connection& c, const QString& patientId, const QString& noteId) {
  const QHash<QString, QString> records = signedRecordsByNote(c, patientId, noteId);
  // One record is enough to refuse the write. The exception carries the id of the visit record,
  // not of the note.
  if (!records.isEmpty()) throw VisitRecordSignedException(records.constBegin().value());
}

QList<ClinicalNote> liveNotes(Connection& c, const QString& patientId) {
  QList<ClinicalNote> out;
  const QHash<QString, QString> signedWith = signedRecordsByNote(c, patientId);
  for (const auto& row : c.selectRows<ClinicalNotesTable>(
           QStringLiteral("WHERE patient_id = ? AND deleted = 0 ORDER BY date DESC"), {patientId})) {
    ClinicalNote note = OfflineClinicalNoteRepository::toEntity(row);
    // toEntity leaves signedRecordId unset; it is filled here, and a note without a signed record
    // keeps the default.
    if (const auto it = signedWith.constFind(note.id); it != signedWith.constEnd()) note.signedRecordId = *it;
    out.append(std::move(note));
  }
  return out;
}

// Finds deleted notes too, as there is no filter on the flag. saveNote relies on this to compare
// with whatever row holds the id.
std::optional<ClinicalNoteRow> storedNote(Connection& c, const QString& id) {
  return c.selectOne<ClinicalNotesTable>(QStringLiteral("WHERE id = ?"), {id});
}

}  // namespace

OfflineClinicalNoteRepository::OfflineClinicalNoteRepository(Database& db, SyncContract& sync, ClinicSession& session,
                                                             Permissions& permissions)
    : db_(db), sync_(sync), session_(session), permissions_(permissions) {
  // applyRemote is static, so the handler is given no pointer to this object.
  sync_.registerHandler(
      std::make_shared<FunctionSyncHandler>(kNotesTable, &OfflineClinicalNoteRepository::applyRemote));
}

// The clinic, the update time and the deleted flag stay behind in the row. An entity that is
// edited and saved cannot carry old values of them back; saveNote sets all three itself.
ClinicalNote OfflineClinicalNoteRepository::toEntity(const ClinicalNoteRow& row) {
  return ClinicalNote{.id = row.id,
                      .patientId = row.patientId,
                      .date = row.date,
                      .subjective = row.subjective,
                      .objective = row.objective,
                      .assessment = row.assessment,
                      .plan = row.plan,
                      .createdBy = row.createdBy};
}

// Used for both sides of a comparison, the new row and the stored one, so a differing author never
// counts as a changed column.
Json OfflineClinicalNoteRepository::payloadOf(const ClinicalNoteRow& row) {
  Json p = row.toWire();
  p.erase("created_by");  // the author is the server's to keep
  return p;
}

QCoro::Task<QList<ClinicalNote>> OfflineClinicalNoteRepository::getNotesForPatient(QString patientId) {
  co_return co_await db_.run([patientId](Connection& c) { return liveNotes(c, patientId); });
}

std::unique_ptr<ValueWatch<QList<ClinicalNote>>> OfflineClinicalNoteRepository::watchNotesForPatient(
    QString patientId) {
  // The visit records are watched as well: signing a visit can change a note's signedRecordId
  // while the note's own row stays as it was.
  return std::make_unique<WatchedQuery<QList<ClinicalNote>>>(
      db_, QSet<QString>{kNotesTable, kSignedRecordsTable},
      [patientId](Connection& c) { return liveNotes(c, patientId); });
}

// The early gate, run before a write suspends. No patient is named, so the right held for any
// patient passes here; the returned check is then asked about the actual patient inside the
// write's unit.
WriteCheck OfflineClinicalNoteRepository::mayChart() const {
  if (!permissions_.can(Capability::clinicalChartWrite, {.ignoreScope = true}))
    throw ChartWriteRefused(ChartWriteRefusal::noPermission);
  return permissions_.writeCheck();
}

QCoro::Task<> OfflineClinicalNoteRepository::saveNote(ClinicalNote note) {
  sync_.assertCanWrite(kNotesTable);
  const WriteCheck check = mayChart();
  // Copied before the first co_await, so the fallback author is the member signed in when the save
  // began.
  const std::optional<QString> signedIn = session_.userId;
  // The body reads the stored note itself and copies from note without moving out of it, so it can
  // be run again from the start.
  co_await inClinicalTerms(whileStoredRowHolds([&]() -> QCoro::Task<> {
    const auto stored = co_await db_.run([id = note.id](Connection& c) { return storedNote(c, id); });
    // A note id belongs to one patient for good; the same id under another patient is refused
    // before an upload is built.
    if (stored && stored->patientId != note.patientId) throw NoteMovedRefused();
    ClinicalNoteRow row{.id = note.id,
                        .patientId = note.patientId,
                        .date = note.date,
                        .subjective = note.subjective,
                        .objective = note.objective,
                        .assessment = note.assessment,
                        .plan = note.plan,
                        .createdBy = note.createdBy,
                        .clinicId = session_.clinicId,
                        .updatedAt = SyncClock::now().truncatedToSeconds(),
                        .deleted = false};
    // The author is the note's own if given, else the stored one, else the member signed in. A
    // blank author over a row stored with "u1" keeps "u1"; on a new note it becomes signedIn.
    if (!row.createdBy || row.createdBy->isEmpty())
      row.createdBy = stored && stored->createdBy ? stored->createdBy : signedIn;
    // Over a stored note only the columns this save changes go up: a section
    // another device wrote is not put back from this device's copy.
    Json upload = withChangedColumns(payloadOf(row), stored ? std::optional(payloadOf(*stored)) : std::nullopt);
    // The callback holds copies of check, row and stored, so it does not reach into this
    // coroutine's frame.
    co_await sync_.enqueueUpsert(kNotesTable, row.id, std::move(upload), [check, row, stored](Connection& c) {
      // Read again inside the unit: a pull may have stored the note meanwhile.
      const auto now = storedNote(c, row.id);
      // Tested ahead of the general comparison, so a move to another patient is reported as a move
      // and not as StoredRowChanged.
      if (now && now->patientId != row.patientId) throw NoteMovedRefused();
      // Both sides are optional, so this also catches a row that appeared or vanished. The author
      // and the upload's columns were worked out from stored and would be wrong over any other
      // row.
      if (now != stored) throw StoredRowChanged();
      check.require(c, Capability::clinicalChartWrite, row.patientId);
      // With no stored row this save creates the note, and the lookup for a signed visit is
      // skipped.
      if (now) requireNotSignedWithItsVisit(c, row.patientId, row.id);
      c.insertOrUpdate(row);
    });
  }));
}

QCoro::Task<> OfflineClinicalNoteRepository::deleteNote(QString id) {
  sync_.assertCanWrite(kNotesTable);
  const WriteCheck check = mayChart();
  const auto stored = co_await db_.run([id](Connection& c) { return storedNote(c, id); });
  // An unknown id ends quietly with nothing queued. A note that is already deleted goes on and
  // gets a new update time.
  if (!stored) co_return;
  ClinicalNoteRow removed = *stored;
  removed.deleted = true;
  removed.updatedAt = SyncClock::now().truncatedToSeconds();
  // Both payloads come from the same row and differ only in the deleted flag and the update time,
  // so the note's sections are not sent as changes.
  co_await inClinicalTerms(sync_.enqueueUpsert(
      kNotesTable, id, withChangedColumns(payloadOf(removed), payloadOf(*stored)), [check, removed](Connection& c) {
        check.require(c, Capability::clinicalChartWrite, removed.patientId);
        requireNotSignedWithItsVisit(c, removed.patientId, removed.id);
        // Only two columns are set, so sections a pull stored since the read above stay in the
        // row.
        ClinicalNotesCompanion change;
        change.deleted = true;
        change.updatedAt = removed.updatedAt;
        // The scope was checked for this patient: a note moved by a pull meanwhile is not touched.
        if (c.updateWhere(change, QStringLiteral("id = ? AND patient_id = ?"), {removed.id, removed.patientId}) == 0)
          throw NoteMovedRefused();
      }));
}

QCoro::Task<bool> OfflineClinicalNoteRepository::restoreNote(QString id) {
  sync_.assertCanWrite(kNotesTable);
  const WriteCheck check = mayChart();
  const DateTime at = SyncClock::now().truncatedToSeconds();
  SyncContract* sync = &sync_;
  bool restored = false;
  // Adapts a task that returns bool to one that returns nothing, leaving the answer in restored.
  // The lambda captures nothing; its arguments live in its own coroutine frame, and restored
  // outlives it because this method awaits the whole chain.
  const auto write = [](QCoro::Task<bool> unit, bool* out) -> QCoro::Task<> { *out = co_await std::move(unit); };
  co_await inClinicalTerms(
      write(overFreshRow<ClinicalNotesTable>(
                db_, id,
                [sync, check, id, at](const FreshRow<ClinicalNotesTable>& fresh) -> QCoro::Task<bool> {
                  const auto back = fresh.restored(at);
                  // With nothing to bring back, no upload is queued and the caller gets false.
                  if (!back) co_return false;
                  co_await sync->enqueueUpsert(kNotesTable, id, back->upload,
                                               [check, fresh, after = back->row](Connection& c) {
                                                 check.require(c, Capability::clinicalChartWrite, after.patientId);
                                                 // Must come before the write: after was built from
                                                 // the fresh read, and would overwrite whatever was
                                                 // stored since.
                                                 fresh.requireUnmoved(c);
                                                 c.insertOrUpdate(after);
                                               });
                  co_return true;
                }),
            &restored));
  co_return restored;
}

void OfflineClinicalNoteRepository::applyRemote(Connection& c, const Json& row) {
  const auto pulled =
      startPulledRow<ClinicalNotesTable>(c, row, {kOfflineClinicalNoteRepositoryTag, QStringLiteral("note"), {"date"}});
  if (!pulled) return;
  const auto& stored = pulled->stored;
  // A row without a clinic keeps the stored one; with no stored row either, the clinic is an empty
  // string.
  ClinicalNotesCompanion change = ClinicalNotesCompanion::insert(
      pulled->id, jsonString(row, "patient_id"), pulledTime(row, "date", stored, &ClinicalNoteRow::date),
      jsonOptString(row, "clinic_id").value_or(stored ? stored->clinicId : QString()), pulled->updatedAt);
  change.subjective = jsonString(row, "subjective");
  change.objective = jsonString(row, "objective");
  change.assessment = jsonString(row, "assessment");
  change.plan = jsonString(row, "plan");
  // Only a row that carries the author changes it.
  if (row.contains("created_by")) change.createdBy = jsonOptString(row, "created_by");
  // A pulled delete is stored as a flag and the row is kept; liveNotes then filters it out.
  change.deleted = jsonFlag(row, "deleted");
  pulled->write(c, change);
}

}  // namespace qiv
