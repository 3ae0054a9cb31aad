#pragma once

#include "domain/entities/patient.h"
#include "domain/patients/patient_status_change.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

class QCheckBox;
class QVBoxLayout;

namespace qiv {

class AppointmentRepository;
class FamilyRepository;
class OrvaneButton;
class PatientCoverageSource;
class PatientLedgerSource;
class PatientRepository;
class ReminderNotifications;

// What the status menu reads and writes through. The ledger, coverages and
// notifications may be null: not on this device.
struct PatientStatusDeps {
  PatientRepository* patients = nullptr;
  FamilyRepository* families = nullptr;
  AppointmentRepository* appointments = nullptr;
  PatientStatusStore* store = nullptr;
  PatientLedgerSource* ledger = nullptr;
  PatientCoverageSource* coverages = nullptr;
  ReminderNotifications* notifications = nullptr;
  // Whether the member may write the schedule, and may choose a household's head.
  std::function<bool()> mayWriteSchedule;
  std::function<bool()> mayPickHead;
};

// "Active", "Inactive", "Archived", "Non-patient" of the normalised status.
QString patientStatusLabel(bool fa, const QString& status);
// "Archive <name>?" or "Mark <name> as a non-patient?".
QString statusConfirmTitle(bool fa, const Patient& patient, const QString& status);
// The label of the box that cancels the follow-ups with the change; none when there is nothing to cancel.
std::optional<QString> cancelFollowUpsLabel(bool fa, const StatusFollowUps& followUps);
// What handing the household to `newHeadId` does to family insurance; no lines while the patient stays head.
QStringList headHandoverLines(bool fa, const HeadHandover& handover, const std::optional<QString>& newHeadId,
                              bool coveragesAvailable = true);

// The confirmation of archiving or marking a non-patient: what the change
// touches, the box that cancels the follow-ups with it, the box that stops
// the family renewal reminders, and who heads the household afterwards.
class StatusConfirmDialog : public QDialog {
  Q_OBJECT
 public:
  struct Input {
    Patient patient;
    QString status;
    StatusChangeImpact impact;
    StatusFollowUps followUps;
    bool mayPickHead = false;
    FamilyRenewals renewals;
    std::optional<HeadHandover> handover;
    QList<Reminder> renewalReminders;
    bool coveragesAvailable = true;
  };
  struct Result {
    bool followUps = false;
    std::optional<QString> newHeadId;
    bool renewals = false;
  };

  StatusConfirmDialog(QWidget* owner, Input input);

  Result result() const;
  QStringList texts() const;  // every paragraph shown, in order
  QCheckBox* followUpsBox() const { return followUpsBox_; }
  QCheckBox* renewalsBox() const { return renewalsBox_; }
  OrvaneButton* confirmButton() const { return confirm_; }
  OrvaneButton* notNowButton() const { return notNow_; }
  // Picks the household's next head (none: the patient stays head).
  void pickHead(std::optional<QString> id);

  static QCoro::Task<std::optional<Result>> ask(StatusConfirmDialog* dialog);

 private:
  void refresh();
  Input in_;
  bool followUpsTicked_ = true;
  bool renewalsTicked_ = false;
  bool renewalsTouched_ = false;
  std::optional<QString> newHead_;
  QVBoxLayout* column_;
  QWidget* renewalsSubtitle_ = nullptr;
  QVBoxLayout* handoverLines_ = nullptr;
  QList<QWidget*> headOptions_;
  QCheckBox* followUpsBox_ = nullptr;
  QCheckBox* renewalsBox_ = nullptr;
  OrvaneButton* confirm_;
  OrvaneButton* notNow_;
};

// The whole status change: the sheet of the four statuses, the confirmation
// for archiving or marking a non-patient, the change written in one unit, and
// the notice with Undo. The new status, or none when nothing was changed.
QCoro::Task<std::optional<QString>> showPatientStatusMenu(QWidget* context, Patient patient, PatientStatusDeps deps);

}  // namespace qiv
