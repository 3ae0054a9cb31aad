/*
 * Stands in for the reminder automation with coroutines that finish at once, finding no address
 * and making no reminder.
 */
#include "domain/reminders/booking_reminders.h"

#include "core/utils/app_logger.h"

namespace qiv {

QCoro::Task<std::optional<QString>> BookingRemindersNotYet::addressFor(Patient) { co_return std::nullopt; }

QCoro::Task<> BookingRemindersNotYet::forAppointment(Appointment, bool, int, QString, std::optional<QString>,
                                                     std::optional<QString>) {
  // The flag belongs to the instance, so a second instance logs its own line.
  if (!logged_) {
    logged_ = true;
    AppLogger::info(QStringLiteral("BookingReminders"),
                    QStringLiteral("the reminder automation is not available yet: booked visits get no reminder"));
  }
  co_return;
}

}  // namespace qiv
