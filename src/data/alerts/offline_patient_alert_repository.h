#pragma once

#include "core/utils/json.h"
// Before the domain headers: their qHash overloads would hide the ones the table layer calls.
#include "data/local/table.h"
#include "data/local/tables/patient_alerts_table.h"
#include "data/sync/sync_contract.h"
#include "domain/alerts/patient_alert_repository.h"

namespace qiv {

class ClinicSession;
class Connection;
class Database;
class Permissions;
class WriteCheck;
struct PatientAlertRow;

// Patients' medical warnings in the local store (`patient_alerts`),
// replicated through sync. Building it registers the table's pull handler.
//
// Each write checks the right to write patient records, and the dentist scope
// for that patient, inside the unit that commits the row, its outbox entry
// and its audit entry, so a refused or failed write leaves nothing behind.
class OfflinePatientAlertRepository : public PatientAlertRepository {
 public:
  OfflinePatientAlertRepository(Database& db, SyncContract& sync, ClinicSession& session, Permissions& permissions);

  QCoro::Task<QList<PatientAlert>> getAlertsForPatient(QString patientId) override;
  std::unique_ptr<ValueWatch<Watched<PatientAlert>>> watchAlertsForPatient(QString patientId) override;
  QCoro::Task<> saveAlert(PatientAlert alert) override;
  QCoro::Task<> deleteAlert(QString id) override;
  QCoro::Task<bool> restoreAlert(QString id) override;

  // A pulled row, on the database thread inside the page's transaction.
  static void applyRemote(Connection& c, const Json& row);
  static PatientAlert toEntity(const PatientAlertRow& row);
  // A patient's alerts that are not deleted, in display order: by severity
  // (critical, warning, other), newest first within one. Every reader of
  // alerts lists them so.
  static QList<PatientAlert> liveAlerts(Connection& c, const QString& patientId);
  // The save of one alert as a part of a larger change (StagedUpsert); the
  // right is checked inside the unit that commits it.
  // `stored`: the alert as read before the save, whose unchanged columns the
  // upload leaves to the server (another device may change them meanwhile).
  static StagedUpsert stagedSave(const PatientAlert& alert, const QString& clinicId, const WriteCheck& check,
                                 const std::optional<PatientAlertRow>& stored = std::nullopt);

 private:
  Database& db_;
  SyncContract& sync_;
  ClinicSession& session_;
  Permissions& permissions_;
};

}  // namespace qiv
