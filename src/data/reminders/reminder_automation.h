#pragma once

#include "data/appointments/offline_appointment_repository.h"
#include "domain/entities/ledger_entry.h"
#include "domain/entities/reminder.h"
#include "domain/reminders/reminder_copy.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

namespace qiv {

class ReminderNotifications;
class ReminderRepository;

// Keeps the reminders nobody types: the reminder of a booked visit (a
// desktop reminder some lead days ahead, moved back to a day the clinic
// works, and the patient's SMS or e-mail copy), what becomes of them when
// the visit moves, changes hands, is cancelled, started or deleted, and the
// reminder thirty days before a coverage ends. It hears of visits as one of
// the appointment change listeners.
//
// A visit's reminders have ids named after the visit and the channel, so two
// devices that save the same visit make one reminder per channel.
//
// The clinic's wording of the e-mail copy and its working-day test are
// process-wide hooks, read at each use.
class ReminderAutomation : public AppointmentChangeListener {
 public:
  using CopyHook = std::function<ReminderCopy()>;
  // Weekday 1 = Monday to 7 = Sunday.
  using WorkingDayTest = std::function<bool(int weekday)>;

  // Replaces both hooks; an empty function leaves that hook unset.
  static void install(CopyHook copy, WorkingDayTest worksOn);
  // The wording hook's copy at this moment; none while no hook is set.
  static std::optional<ReminderCopy> installedCopy();
  // The working-day test; empty while unset, and then due times stay where they are.
  static WorkingDayTest worksOn();

  // `leadDays`: the clinic's reminder lead days, read at each use; `now`: the clock.
  ReminderAutomation(ReminderRepository& reminders, ReminderNotifications& notifications, std::function<int()> leadDays,
                     std::function<DateTime()> now);

  QString name() const override { return QStringLiteral("ReminderAutomation"); }
  QCoro::Task<> onChanged(std::optional<Appointment> previous, Appointment current) override;
  QCoro::Task<> onDeleted(Appointment appointment) override;

  // The reminders of a visit just saved by the form. `channelName` "sms" or
  // "email" (the active patient channel), `address` the patient's address on
  // it, `patientName` the full name (the desktop reminder's title).
  QCoro::Task<> forAppointment(Appointment appointment, bool sendCopy, int leadDays, QString channelName,
                               std::optional<QString> address, std::optional<QString> patientName);
  // Keeps one reminder 30 days before the coverage ends; `hour` the clinic's
  // day-start hour, `previous` the coverage as stored before the save.
  QCoro::Task<> forCoverageExpiry(PatientCoverage coverage, int hour, std::optional<PatientCoverage> previous,
                                  QString title);
  QCoro::Task<> removeForCoverage(PatientCoverage coverage);

  // The due instant of a visit reminder; none when the visit is too close or past.
  static std::optional<DateTime> appointmentDue(const DateTime& start, int leadDays, const DateTime& now,
                                                const WorkingDayTest& worksOn);
  // Moves an instant back (at most six days, never off the visit's day) to a
  // day the clinic works, keeping its wall time.
  static DateTime onAWorkingDay(const DateTime& time, const WorkingDayTest& worksOn,
                                const std::optional<DateTime>& visitDay = std::nullopt);
  // The due instant of a coverage reminder `days` before `expiry`, at `hour`
  // of the clinic's wall clock.
  static DateTime coverageReminderDue(const DateTime& expiry, int hour, int days, const WorkingDayTest& worksOn);
  // A visit that wants no reminder: cancelled, missed, started or finished.
  static bool isOff(const Appointment& visit);
  // The id of a visit's reminder on a channel, the same on every device.
  static QString visitReminderId(const QString& visitId, const QString& channel);

 private:
  QCoro::Task<> create(DateTime due, QString patientId, QString visitId, QString title, QString channel,
                       std::optional<QString> note);
  QCoro::Task<QList<Reminder>> forVisit(QString visitId, QString patientId, bool held);
  QCoro::Task<> move(QList<Reminder> list, DateTime start, bool sameStart);
  QCoro::Task<> setAside(QList<Reminder> list, QString status);
  bool wantsReminder(const Appointment& visit, const QString& patientId, const DateTime& now) const;
  int leadDays() const;

  ReminderRepository& reminders_;
  ReminderNotifications& notifications_;
  std::function<int()> leadDays_;
  std::function<DateTime()> now_;
};

}  // namespace qiv
