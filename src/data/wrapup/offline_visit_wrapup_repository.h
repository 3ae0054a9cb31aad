#pragma once

#include "core/utils/json.h"
#include "domain/wrapup/visit_wrapup_repository.h"

namespace qiv {

class ClinicSession;
class Connection;
class Database;
class Permissions;
class SyncEngine;
class WriteCheck;
struct ClinicalEntryRow;
struct ClinicalProblemRow;
struct VisitRecordRow;
struct VisitWrapupRunRow;

// The wrap-up store over the local tables. Building it registers the pull
// handler of visit_records. Each write checks the chart right and the
// patient's place in the member's dentist scope inside its own unit, and
// fails closed when the patient cannot be placed.
class OfflineVisitWrapupRepository : public VisitWrapupRepository {
 public:
  OfflineVisitWrapupRepository(Database& db, SyncEngine& sync, ClinicSession& session, Permissions& permissions);
  ~OfflineVisitWrapupRepository() override;

  QCoro::Task<std::optional<VisitRecord>> getRecord(QString recordId) override;
  std::unique_ptr<ValueWatch<std::optional<VisitRecord>>> watchRecord(QString recordId) override;
  QCoro::Task<QList<VisitRecord>> recordsForPatient(QString patientId) override;
  std::unique_ptr<ValueWatch<QList<VisitRecord>>> watchRecordsForPatient(QString patientId) override;
  QCoro::Task<QList<VisitRecord>> signedRecordsForPatients(QList<QString> patientIds) override;
  QCoro::Task<std::optional<DateTime>> firstRecordedAt() override;

  QCoro::Task<> createDraftIfAbsent(VisitRecord record) override;
  QCoro::Task<> saveRecord(VisitRecord record) override;
  QCoro::Task<> signRecord(VisitRecord record) override;
  QCoro::Task<> signAsShown(VisitRecord record, RecordAsShown shown) override;
  QCoro::Task<> amendSigned(QString recordId, std::optional<QString> digest, std::optional<VisitOutcome> outcome,
                            QString summary) override;

  // The upload of a stored row: its 30 wire columns (never who signed or
  // created it).
  static Json recordPayload(const VisitRecordRow& row);
  static VisitRecord toRecord(const VisitRecordRow& row);
  // The instant an unsent draft is stamped with: never after any real write.
  static DateTime unsentStamp();
  static bool isUnsent(const VisitRecordRow& row);
  // A pulled visit_records row, on the database thread inside the page's
  // transaction; a value of the wrong kind throws and the row is kept for
  // the next pull.
  static void applyRemoteRecord(Connection& c, const Json& row);
  static void applyRemoteEntry(Connection& c, const Json& row);
  static void applyRemoteProblem(Connection& c, const Json& row);
  // Also the run a stage call answers with: a text column may come as an
  // object or a list (output_json), and is stored as its JSON text.
  static void applyRemoteRun(Connection& c, const Json& row);
  // A run the stage function answered for `recordId` of `patientId`, kept as
  // a pulled one; one that names another record or patient is refused
  // (AppException) and nothing is stored.
  static void applyStageRun(Connection& c, const Json& run, const QString& recordId, const QString& patientId);

  QCoro::Task<QList<ClinicalEntry>> entriesFor(QString recordId) override;
  std::unique_ptr<ValueWatch<QList<ClinicalEntry>>> watchEntries(QString recordId) override;
  std::unique_ptr<ValueWatch<QList<ClinicalProblem>>> watchProblems(QString patientId) override;
  std::unique_ptr<ValueWatch<QList<VisitWrapupRun>>> watchRuns(QString recordId) override;
  std::unique_ptr<ValueWatch<QList<VisitRecord>>> watchRecordsByIds(QList<QString> recordIds) override;
  QCoro::Task<QList<ClinicalEntry>> signedEntriesForPatient(QString patientId) override;
  QCoro::Task<QList<ClinicalProblem>> problemsFor(QString patientId) override;
  QCoro::Task<QList<VisitWrapupRun>> runsFor(QString recordId) override;
  QCoro::Task<> saveEntries(QList<ClinicalEntry> entries, bool audited = true) override;
  QCoro::Task<> saveProblems(QList<ClinicalProblem> problems) override;

  // After the person gives up the queued uploads of one clinical entry: every
  // queued signed upload of the records it belonged to states the number of
  // that record's counting rows on this device.
  static QCoro::Task<> recountSignatures(Database& db, SyncEngine& sync, QString entryId, std::vector<Json> payloads);

  static ClinicalEntry toEntry(const ClinicalEntryRow& row);
  static ClinicalProblem toProblem(const ClinicalProblemRow& row);
  // A row's upload as saveEntries writes it (its caps applied).
  static Json entryPayload(const ClinicalEntry& entry, const QString& clinicId);
  // The lines of the record this device holds, in the unit of the caller.
  static SignedLines storedLines(Connection& c, const QString& recordId);

 private:
  WriteCheck mayChart() const;
  // Signs when `shown` is given (signed over the row it holds, or over the
  // stored row when it holds none), else saves a draft.
  QCoro::Task<> writeRecord(VisitRecord record, std::optional<RecordAsShown> shown);

  Database& db_;
  SyncEngine& sync_;
  ClinicSession& session_;
  Permissions& permissions_;
};

}  // namespace qiv
