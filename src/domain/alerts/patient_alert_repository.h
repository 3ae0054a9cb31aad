#pragma once

#include "core/utils/value_watch.h"
#include "domain/charting/clinical_record_repository.h"
#include "domain/entities/patient.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <memory>

namespace qiv {

// "critical" 2, "warning" 1, anything else 0: every list of alerts puts the
// higher rank first.
int alertSeverityRank(const QString& severity);

// The patient's medical warnings (allergies, conditions, anything staff must
// not miss), in display order: severity rank first, then newest first. Each
// write checks the member's right to write patient records for that patient
// and commits the row with its sync entry and audit entry, or nothing.
class PatientAlertRepository {
 public:
  static constexpr const char* kRemoteTable = "patient_alerts";
  virtual ~PatientAlertRepository() = default;

  // Live alerts in display order; read failures propagate.
  virtual QCoro::Task<QList<PatientAlert>> getAlertsForPatient(QString patientId) = 0;
  // Live alerts in display order, again after every change of the table; a
  // failed read arrives as its error, never as an empty list.
  virtual std::unique_ptr<ValueWatch<Watched<PatientAlert>>> watchAlertsForPatient(QString patientId) = 0;
  // Inserts or replaces the alert (a deleted one comes back). A stored alert
  // never moves to another patient (AlertMovedRefused).
  virtual QCoro::Task<> saveAlert(PatientAlert alert) = 0;
  // Soft delete; nothing when the id is not stored.
  virtual QCoro::Task<> deleteAlert(QString id) = 0;
  // The undo of a removal: the alert as it stands now comes back, with what
  // another device changed of it meanwhile. False, with nothing written,
  // when it is not removed now (brought back already) or is gone.
  virtual QCoro::Task<bool> restoreAlert(QString id) = 0;
};

// A save that would move a stored alert to another patient.
class AlertMovedRefused : public std::runtime_error {
 public:
  AlertMovedRefused() : std::runtime_error("a stored alert cannot move to another patient") {}
};

}  // namespace qiv
