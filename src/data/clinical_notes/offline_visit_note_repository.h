#pragma once

#include "core/utils/json.h"
#include "domain/clinical_notes/visit_note_repository.h"

namespace qiv {

class ClinicSession;
class Connection;
class Database;
class Permissions;
class SyncContract;
class WriteCheck;
struct VisitNoteRow;

// Visit notes in the local store (`visit_notes`), replicated through sync.
// Building it registers the table's pull handler.
//
// A save reads the note's visit record, checks that it is not signed and that
// the member may write the chart of the record's patient, and commits the
// row, its outbox entry and its audit entry, all in one transaction: a refused
// or failed save leaves nothing behind. The author and the signer flag never
// leave the device; they are taken from pulled rows that carry them.
class OfflineVisitNoteRepository : public VisitNoteRepository {
 public:
  OfflineVisitNoteRepository(Database& db, SyncContract& sync, ClinicSession& session, Permissions& permissions);

  std::unique_ptr<ValueWatch<QList<VisitNote>>> watchNotes(QString recordId) override;
  QCoro::Task<QList<VisitNote>> notesFor(QString recordId) override;
  QCoro::Task<QList<VisitNote>> notesForRecords(QList<QString> recordIds) override;
  QCoro::Task<> saveNote(VisitNote note) override;

  // A pulled row, on the database thread inside the page's transaction.
  static void applyRemote(Connection& c, const Json& row);
  // A note the server refused under its record, signed on another device
  // first, in the unit that takes it back (SyncTableHandler::keepTyped): the
  // server never held it, so it stays on this device withdrawn and set aside
  // (`setAside`), its words listed on the signed record to be filed again as
  // an addendum. "set_aside" when it was.
  static std::optional<QString> keepTyped(Connection& c, const Json& refused, const std::optional<Json>& serverRow);
  // None for a row of a kind this build does not know.
  static std::optional<VisitNote> toEntity(const VisitNoteRow& row);
  // The row the store writes for a note, its caps applied: every side that
  // reads what a note says reads it from the same columns.
  static VisitNoteRow rowOf(const VisitNote& note);
  static Json payloadOf(const VisitNoteRow& row);

 private:
  WriteCheck mayChart() const;

  Database& db_;
  SyncContract& sync_;
  ClinicSession& session_;
  Permissions& permissions_;
};

}  // namespace qiv
