#pragma once

#include "core/utils/json.h"
#include "domain/insurance/insurance_repositories.h"

namespace qiv {

class ClinicSession;
class Connection;
class Database;
class Permissions;
class SyncContract;
struct PatientCoverageRow;

// Patients' insurance coverages (`patient_coverages`), replicated through
// sync; row, outbox and audit entry commit together, the member's right for
// the patient checked inside. Building it registers the table's pull handler.
class OfflinePatientCoverageRepository : public PatientCoverageRepository {
 public:
  OfflinePatientCoverageRepository(Database& db, SyncContract& sync, ClinicSession& session, Permissions& permissions);

  QCoro::Task<QList<PatientCoverage>> getForPatient(QString patientId) override;
  QCoro::Task<QList<PatientCoverage>> getEffectiveForPatient(QString patientId) override;
  QCoro::Task<> upsert(PatientCoverage coverage) override;
  QCoro::Task<> upsertEdit(PatientCoverage edited, PatientCoverage opened) override;
  QCoro::Task<> softDelete(QString id) override;
  QCoro::Task<bool> restore(QString id) override;

  static void applyRemote(Connection& c, const Json& row);
  static PatientCoverage toEntity(const PatientCoverageRow& row);

 private:
  PatientCoverageRow rowOf(const PatientCoverage& coverage) const;
  // With `opened`, only what `row` changed of it lands over the stored
  // coverage (a live one); without, `row` is stored whole.
  QCoro::Task<> write(PatientCoverageRow row, bool deletion, const PatientCoverageRow* opened = nullptr);

  Database& db_;
  SyncContract& sync_;
  ClinicSession& session_;
  Permissions& permissions_;
};

}  // namespace qiv
