#pragma once

#include "data/appointments/appointment_repository.h"
#include "domain/entities/reminder.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace qiv {

class NotificationPermissionSource;
class PatientRepository;
class ReminderNotifications;
class ReminderRepository;

struct RemindersState {
  bool loading = true;
  bool hasLoaded = false;
  QList<Reminder> items;
  std::optional<QString> error;
  QHash<QString, QString> names;    // patient id -> display name (clinic list)
  QHash<QString, DateTime> visits;  // visit id -> start
  bool patientMissing = false;
  bool alertsOff = false;
  bool alertsUnavailable = false;
  bool alertsRefused = false;

  friend bool operator==(const RemindersState&, const RemindersState&) = default;
};

struct ReminderSections {
  QList<Reminder> overdue;
  QList<Reminder> today;
  QList<Reminder> upcoming;
  QList<Reminder> closed;
  bool hasOpen() const { return !overdue.isEmpty() || !today.isEmpty() || !upcoming.isEmpty(); }
};

// Open reminders by due time against the clinic's day; everything else is
// closed, the latest first.
ReminderSections reminderSections(const QList<Reminder>& items, const DateTime& now);
// Whether a visit reminder may still go to the patient: its visit is booked
// and has not started.
bool reminderSendable(const Reminder& reminder, const std::optional<Appointment>& visit, const DateTime& now);
// What a reminder's menu offers.
QList<ReminderRowAction> reminderRowActions(const Reminder& reminder, bool history, bool canContact, bool smsActive);
// When a recall reminder falls due: the clinic's interval after the last
// kept visit (or now), at the day's first hour; a time already passed gives
// tomorrow's morning reminder.
DateTime patientRecallDue(const std::optional<DateTime>& lastVisit, int recallMonths, const DateTime& now,
                          int dayStartHour, const QList<int>& workingDays);

struct RemindersDeps {
  ReminderRepository* reminders = nullptr;
  ReminderNotifications* alarms = nullptr;
  NotificationPermissionSource* permission = nullptr;
  // Asks for the permission once per process; none: never asks.
  std::function<QCoro::Task<>()> ensurePermission;
  PatientRepository* patients = nullptr;
  AppointmentRepository* appointments = nullptr;
  // One read each for a whole list.
  std::function<QCoro::Task<QHash<QString, QString>>(QStringList patientIds)> namesOf;
  std::function<QCoro::Task<QHash<QString, DateTime>>(QStringList visitIds)> visitStartsOf;
  std::function<QString()> newId;
  std::function<DateTime()> now;
};

// The reminders page's state: the clinic's open reminders (no patient) or
// one patient's, the alert flags of this device, and the actions on a
// reminder. The newest load wins; a closed holder emits nothing.
class RemindersCubit : public QObject {
  Q_OBJECT

 public:
  RemindersCubit(RemindersDeps deps, std::optional<QString> patientId, QObject* parent = nullptr);
  ~RemindersCubit() override;

  const RemindersState& state() const { return state_; }
  const std::optional<QString>& patientId() const { return patientId_; }
  void close() { closed_ = true; }
  bool closed() const { return closed_; }

  QCoro::Task<> load();
  QCoro::Task<> checkAlerts();
  QCoro::Task<> turnOnAlerts();

  // Each writes, reloads and throws the write's failure after reloading.
  QCoro::Task<> complete(Reminder reminder);
  QCoro::Task<> dismiss(Reminder reminder);
  // The undo of a step that wrote `wrote` over `before`: its status goes back
  // only while the reminder still holds `wrote`.
  QCoro::Task<> reopen(Reminder before, QString wrote);
  QCoro::Task<> remove(Reminder reminder);
  QCoro::Task<> markEmailSent(Reminder reminder, DateTime sentAt);
  QCoro::Task<std::optional<Appointment>> visitOf(Reminder reminder);

  // A desktop reminder, and an e-mail copy when a note is given on a patient's list.
  QCoro::Task<QList<Reminder>> addReminder(DateTime due, std::optional<QString> emailNote, QString title,
                                           std::optional<QString> emailSubject = std::nullopt,
                                           ReminderType type = ReminderType::custom);
  QCoro::Task<> removeAll(QList<Reminder> list);
  QCoro::Task<bool> hasOpenRecall();
  QCoro::Task<std::optional<DateTime>> lastCompletedVisit();

 Q_SIGNALS:
  void stateChanged(const RemindersState& state);

 private:
  void emitState(RemindersState next);
  QCoro::Task<> askThenCheckAlerts();
  QCoro::Task<> setStatus(Reminder reminder, QString status);
  QCoro::Task<> arm(Reminder reminder);
  QCoro::Task<> disarm(Reminder reminder);
  QCoro::Task<> reloadThenRethrow(std::exception_ptr failure);

  RemindersDeps deps_;
  std::optional<QString> patientId_;
  RemindersState state_;
  int loads_ = 0;
  bool closed_ = false;
};

}  // namespace qiv
