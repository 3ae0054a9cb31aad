#pragma once

// What the household and status screens read of subsystems that come later
// (the patient ledger, insurance claims and coverages, reminder
// notifications). Each subsystem implements its interface and registers it;
// until one is registered the screens show its own "not available" state,
// never a zero that looks real.

#include "core/utils/value_watch.h"
#include "domain/entities/ledger_entry.h"
#include "domain/entities/reminder.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <memory>

namespace qiv {

// The patient ledger.
class PatientLedgerSource {
 public:
  virtual ~PatientLedgerSource() = default;
  // The patient's live entries, newest first, again after every change of the ledger.
  virtual std::unique_ptr<ValueWatch<QList<LedgerEntry>>> watchLedgerForPatient(QString patientId) = 0;
  // The sum of the entries: positive when the patient owes, negative for a credit.
  virtual QCoro::Task<Money> getPatientBalance(QString patientId) = 0;
};

// Insurance claims.
class PatientClaimSource {
 public:
  virtual ~PatientClaimSource() = default;
  // The patient's live claims, newest claim date first, again after every change of the claims.
  virtual std::unique_ptr<ValueWatch<QList<InsuranceClaim>>> watchClaimsForPatient(QString patientId) = 0;
};

// The patients' own insurance coverages.
class PatientCoverageSource {
 public:
  virtual ~PatientCoverageSource() = default;
  // The patient's live coverages, basic before supplementary.
  virtual QCoro::Task<QList<PatientCoverage>> getForPatient(QString patientId) = 0;
};

// The desktop notifications of reminders.
class ReminderNotifications {
 public:
  virtual ~ReminderNotifications() = default;
  virtual QCoro::Task<> cancel(int notificationId) = 0;
  virtual QCoro::Task<> schedule(Reminder reminder) = 0;
};

}  // namespace qiv
