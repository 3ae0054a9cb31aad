// Reminders that ring: the desktop notifications (the platform's service,
// else the tray), the reminders store and the automation that follows visits.

#include "app/injection/setup_injection.h"
#include "app/notifications/dbus_notification_presenter.h"
#include "app/notifications/tray_notification_presenter.h"
#include "app/routing/notification_tap_router.h"
#include "app/routing/patient_mode_state.h"
#include "app/session/session_services.h"
#include "core/di/service_registry.h"
#include "core/settings/preferences.h"
#include "core/utils/clock.h"
#include "data/access/permissions.h"
#include "data/local/app_database.h"
#include "data/notifications/alarm_notifier.h"
#include "data/notifications/notification_service.h"
#include "data/reminders/offline_reminder_repository.h"
#include "data/reminders/reminder_automation.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"
#include "data/sync/sync_timers.h"
#include "presentation/shared/records/reminder_notification_texts.h"

namespace qiv {

namespace {

// The service under the two narrower names its callers know it by.
class ServiceReminderNotifications : public ReminderNotifications {
 public:
  explicit ServiceReminderNotifications(NotificationService& service) : service_(service) {}
  QCoro::Task<> cancel(int notificationId) override { return service_.cancel(notificationId); }
  QCoro::Task<> schedule(Reminder reminder) override { return service_.schedule(std::move(reminder)); }

 private:
  NotificationService& service_;
};

class ServicePermissionSource : public NotificationPermissionSource {
 public:
  explicit ServicePermissionSource(NotificationService& service) : service_(service) {}
  bool ready() const override { return service_.ready(); }
  QCoro::Task<std::optional<bool>> requestPermission() override { return service_.requestPermission(); }
  QCoro::Task<std::optional<bool>> permissionGranted() override { return service_.permissionGranted(); }

 private:
  NotificationService& service_;
};

}  // namespace

void registerReminders(ServiceRegistry& registry) {
  registry.registerLazySingleton<DesktopNotifier>([] {
    std::vector<std::unique_ptr<NotificationPresenter>> presenters;
    presenters.push_back(std::make_unique<DbusNotificationPresenter>());
    presenters.push_back(std::make_unique<TrayNotificationPresenter>());
    return std::make_unique<AlarmNotifier>(std::move(presenters), std::make_shared<QtSyncTimers>());
  });
  registry.registerLazySingleton<NotificationService>([&registry] {
    NotificationService::Hooks hooks;
    hooks.describe = reminderNotificationDescriber(
        registry.get<Preferences>(),
        [&registry](Reminder reminder) -> QCoro::Task<std::optional<DateTime>> {
          auto& reminders = static_cast<OfflineReminderRepository&>(registry.get<ReminderRepository>());
          co_return co_await reminders.visitStartOf(std::move(reminder));
        },
        systemUses24HourClock);
    hooks.requestRoute = [&registry](const QString& route) { registry.get<TapRouteSource>().request(route); };
    hooks.patientModeOn = [&registry] {
      return registry.isRegistered<PatientModeState>() && registry.get<PatientModeState>().active();
    };
    hooks.now = [] { return Clock::now(); };
    return std::make_unique<NotificationService>(registry.get<DesktopNotifier>(), std::move(hooks));
  });
  registry.registerLazySingleton<ReminderNotifications>(
      [&registry] { return std::make_unique<ServiceReminderNotifications>(registry.get<NotificationService>()); });
  registry.registerLazySingleton<NotificationPermissionSource>(
      [&registry] { return std::make_unique<ServicePermissionSource>(registry.get<NotificationService>()); });
  registry.registerLazySingleton<ReminderRepository>([&registry] {
    return std::make_unique<OfflineReminderRepository>(registry.get<AppDatabase>(), registry.get<SyncEngine>(),
                                                       registry.get<ClinicSession>(), registry.get<Permissions>(),
                                                       &registry.get<ReminderNotifications>());
  });
  registry.registerLazySingleton<ReminderAutomation>([&registry] {
    ClinicConfig* config = &ClinicConfig::instance();
    return std::make_unique<ReminderAutomation>(
        registry.get<ReminderRepository>(), registry.get<ReminderNotifications>(),
        [config] { return config->reminderLeadDays; }, [] { return Clock::now(); });
  });
  // Built when a session starts, so that pulled reminders have their handler.
  registry.get<SessionWakers>().add<ReminderRepository>();
}

}  // namespace qiv
