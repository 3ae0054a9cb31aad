#pragma once

#include "domain/entities/appointment.h"
#include "domain/entities/patient.h"

#include <QCoro/QCoroTask>
#include <optional>

namespace qiv {

// What a booking asks of the reminder automation and the patient messaging:
// whether a visit's reminder goes out as a message, on which channel and to
// which address, and the reminder of each visit written.
class BookingReminders {
 public:
  virtual ~BookingReminders() = default;
  // Whether a new booking asks for message copies of its reminder.
  virtual bool copiesQueued() = 0;
  // "sms" when SMS is the active patient channel, else "email".
  virtual QString channelWord() = 0;
  // Where the patient's reminder copies go; none when the patient cannot be reached.
  virtual QCoro::Task<std::optional<QString>> addressFor(Patient patient) = 0;
  // Makes the visit's reminder (and its message copy when `sendReminder`) follow the visit.
  virtual QCoro::Task<> forAppointment(Appointment visit, bool sendReminder, int leadDays, QString channel,
                                       std::optional<QString> address, std::optional<QString> patientName) = 0;
};

// Stands in until the reminder automation is registered: no copies, no
// address, and each visit is left without a reminder, said once in the log.
class BookingRemindersNotYet : public BookingReminders {
 public:
  bool copiesQueued() override { return false; }
  QString channelWord() override { return QStringLiteral("email"); }
  QCoro::Task<std::optional<QString>> addressFor(Patient patient) override;
  QCoro::Task<> forAppointment(Appointment visit, bool sendReminder, int leadDays, QString channel,
                               std::optional<QString> address, std::optional<QString> patientName) override;

 private:
  bool logged_ = false;
};

}  // namespace qiv
