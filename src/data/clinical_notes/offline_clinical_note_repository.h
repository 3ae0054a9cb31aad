#pragma once

#include "core/utils/json.h"
#include "domain/clinical_notes/clinical_note_repository.h"

namespace qiv {

class ClinicSession;
class Connection;
class Database;
class Permissions;
class SyncContract;
class WriteCheck;
struct ClinicalNoteRow;

// SOAP notes in the local store (`clinical_notes`), replicated through sync.
// Building it registers the table's pull handler.
//
// Each write checks the chart right and the dentist scope of the note's
// patient inside the transaction that commits the row, its outbox entry and
// its audit entry, so a refused or failed write leaves nothing behind. The
// author never leaves the device; it is taken from pulled rows that name one.
class OfflineClinicalNoteRepository : public ClinicalNoteRepository {
 public:
  OfflineClinicalNoteRepository(Database& db, SyncContract& sync, ClinicSession& session, Permissions& permissions);

  QCoro::Task<QList<ClinicalNote>> getNotesForPatient(QString patientId) override;
  std::unique_ptr<ValueWatch<QList<ClinicalNote>>> watchNotesForPatient(QString patientId) override;
  QCoro::Task<> saveNote(ClinicalNote note) override;
  QCoro::Task<> deleteNote(QString id) override;
  QCoro::Task<bool> restoreNote(QString id) override;

  // A pulled row, on the database thread inside the page's transaction.
  static void applyRemote(Connection& c, const Json& row);
  static ClinicalNote toEntity(const ClinicalNoteRow& row);
  static Json payloadOf(const ClinicalNoteRow& row);

 private:
  WriteCheck mayChart() const;

  Database& db_;
  SyncContract& sync_;
  ClinicSession& session_;
  Permissions& permissions_;
};

}  // namespace qiv
