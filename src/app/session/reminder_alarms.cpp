#include "app/session/reminder_alarms.h"

#include "core/di/service_registry.h"
#include "core/utils/app_logger.h"
#include "data/notifications/notification_service.h"
#include "data/reminders/reminder_repository.h"

namespace qiv {

namespace {
const QString kReminderAlarmsTag = QStringLiteral("Notifications");
}  // namespace

QCoro::Task<> rearmReminderAlarms(ServiceRegistry& registry, bool labMember) {
  if (!registry.isRegistered<NotificationService>()) co_return;
  try {
    NotificationService& notifications = registry.get<NotificationService>();
    if (labMember) {
      co_await notifications.cancelAll();
      co_return;
    }
    // Dropped before the read, not after it: a reminder pulled meanwhile is
    // then either in the list or armed after the drop, never lost between the two.
    co_await notifications.syncAll({});
    const QList<Reminder> pending = co_await registry.get<ReminderRepository>().getPendingReminders();
    for (const Reminder& r : pending) co_await notifications.schedule(r);
  } catch (const std::exception& e) {
    AppLogger::failure(kReminderAlarmsTag, QStringLiteral("re-arming reminders failed"), e);
  }
}

QCoro::Task<> cancelReminderAlarms(ServiceRegistry& registry) {
  if (!registry.isRegistered<NotificationService>()) co_return;
  try {
    co_await registry.get<NotificationService>().cancelAll();
  } catch (const std::exception& e) {
    AppLogger::failure(kReminderAlarmsTag, QStringLiteral("cancelling reminders failed"), e);
  }
}

}  // namespace qiv
