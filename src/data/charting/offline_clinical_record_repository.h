#pragma once

#include "core/utils/json.h"
#include "domain/charting/clinical_record_repository.h"

#include <functional>

namespace qiv {

class ClinicSession;
class Permissions;
class WriteCheck;
class Connection;
class Database;
class SyncContract;
struct ClinicalRecordRow;

// The chart's findings in the local store (`clinical_records`), replicated
// through sync. Building it registers the table's pull handler.
//
// Every write checks the chart write right and the dentist scope inside the
// transaction that commits its rows, their outbox entries and audit entries:
// a write that is refused or fails leaves nothing of itself behind. Refusals
// arrive as ChartWriteRefused (no right), DoctorScopeRefused (another
// dentist's patient) or the retryable AccessRefused (scope not decided). The author
// travels with the row; a pulled row that names none keeps the local author.
class OfflineClinicalRecordRepository : public ClinicalRecordRepository {
 public:
  OfflineClinicalRecordRepository(Database& db, SyncContract& sync, ClinicSession& session, Permissions& permissions,
                                  std::function<DateTime()> deviceClock = {});
  ~OfflineClinicalRecordRepository() override;

  QCoro::Task<std::vector<ClinicalRecord>> getRecordsForPatient(QString patientId) override;
  std::unique_ptr<ValueWatch<Watched<ClinicalRecord>>> watchRecordsForPatient(QString patientId) override;
  QCoro::Task<std::vector<ChartedRecord>> getRecordHistoryForPatient(QString patientId) override;
  std::unique_ptr<ValueWatch<Watched<ChartedRecord>>> watchRecordHistoryForPatient(QString patientId) override;

  QCoro::Task<> saveRecord(ClinicalRecord record) override;
  QCoro::Task<ClinicalRecord> saveRecordEdit(ClinicalRecord edited, ClinicalRecord opened) override;
  QCoro::Task<> saveRecords(std::vector<ClinicalRecord> records) override;
  QCoro::Task<> deleteRecord(QString id) override;
  QCoro::Task<ClinicalRecord> replaceRecord(ClinicalRecord next, ClinicalRecord opened) override;
  QCoro::Task<std::vector<QString>> retireRecords(std::vector<QString> ids, DateTime removedAt) override;

  // A pulled row, on the database thread inside the page's transaction.
  static void applyRemote(Connection& c, const Json& row);
  static ClinicalRecord toEntity(const ClinicalRecordRow& row);
  static ChartedRecord charted(const ClinicalRecordRow& row);

 private:
  // The row a record becomes, its author settled against the stored row.
  QCoro::Task<ClinicalRecordRow> rowFor(ClinicalRecord record, DateTime stamp);
  QCoro::Task<std::optional<ClinicalRecordRow>> find(QString id);
  // The member's write check; throws ChartWriteRefused without the chart right.
  WriteCheck mayChart() const;

  Database& db_;
  SyncContract& sync_;
  ClinicSession& session_;
  Permissions& permissions_;
  std::function<DateTime()> deviceClock_;
};

}  // namespace qiv
