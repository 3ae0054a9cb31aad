#pragma once

// Before the domain headers: their qHash overloads would hide the ones the table layer calls.
#include "data/local/tables/appointments_table.h"
#include "data/local/tables/reminders_table.h"
#include "domain/patients/patient_status_change.h"

namespace qiv {

class AppointmentChangeListener;
class ClinicSession;
class Database;
class Permissions;
class SyncContract;

// A patient's status change with the visits it cancels, the reminders it
// dismisses and the head of household it hands over, written as one unit
// under "patients", "appointments", "reminders" and "families"; its undo
// likewise. Each part is checked against the member's rights inside the
// unit: the patient's records for the status, the reminders and the head,
// the schedule for the visits. The visit listeners hear of each visit
// written after the unit committed.
class OfflinePatientStatusStore : public PatientStatusStore {
 public:
  OfflinePatientStatusStore(Database& db, SyncContract& sync, ClinicSession& session, Permissions& permissions,
                            AppointmentChangeListener* visitListeners = nullptr);

  QCoro::Task<QList<Reminder>> getRemindersForPatient(QString patientId) override;
  QCoro::Task<StatusChangeOutcome> changeStatus(StatusChangeRequest request) override;
  QCoro::Task<QList<Reminder>> undoStatusChange(StatusChangeRecord record) override;

  static Reminder toReminder(const ReminderRow& row);

 private:
  QCoro::Task<> announceVisits(QList<AppointmentRow> before);

  Database& db_;
  SyncContract& sync_;
  ClinicSession& session_;
  Permissions& permissions_;
  AppointmentChangeListener* visitListeners_;
};

}  // namespace qiv
