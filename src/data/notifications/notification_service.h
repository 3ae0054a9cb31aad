#pragma once

#include "data/settings/alert_prefs.h"
#include "domain/patients/household_sources.h"
#include "domain/reminders/reminder_notification_text.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>

namespace qiv {

class DesktopNotifier;

// The app's one road to desktop notifications: the alarm of every pending
// desktop reminder, notifications other features show at once, and the
// route of a tapped notification. It knows no platform: the notifier does.
// Nothing here throws to its caller; failures are logged under
// "Notifications" and the operation gives up quietly. Until `init` succeeded
// every operation does nothing (or answers as not ready).
class NotificationService : public QObject, public ReminderNotifications, public NotificationPermissionSource {
  Q_OBJECT

 public:
  using Describer = std::function<QCoro::Task<ReminderNotificationText>(Reminder reminder)>;

  struct Hooks {
    // Words a reminder's alarm; none, or a failure: the reminder's own title and note.
    Describer describe;
    // A route a tap asks for (the tap router's pending route).
    std::function<void(const QString& route)> requestRoute;
    // Whether a patient uses the app in patient mode: nothing is shown then.
    std::function<bool()> patientModeOn;
    // The device's clock.
    std::function<DateTime()> now;
  };

  NotificationService(DesktopNotifier& notifier, Hooks hooks, QObject* parent = nullptr);
  ~NotificationService() override;

  // Starts the notifier once; a failure is logged and leaves the service
  // not ready, and a later call tries again. A tap that launched the app
  // is routed once ready.
  QCoro::Task<> init();
  bool ready() const override { return ready_; }

  // Arms a pending desktop reminder whose due time has not passed (a due
  // time equal to now still rings).
  QCoro::Task<> schedule(Reminder reminder) override;
  QCoro::Task<> cancel(int notificationId) override;
  QCoro::Task<> cancelAll();
  // Replaces every alarm by those of `reminders`, armed in list order.
  QCoro::Task<> syncAll(QList<Reminder> reminders);
  QCoro::Task<> showNow(int id, QString title, std::optional<QString> body, std::optional<QString> payload);
  QCoro::Task<std::optional<bool>> permissionGranted() override;
  // Asks once per process unless asked again with requestPermission.
  QCoro::Task<> ensurePermission();
  // False while not ready; otherwise the platform's answer, none when it has no permission to grant.
  QCoro::Task<std::optional<bool>> requestPermission() override;

  // Whether a payload names a page the app's own notifications open:
  // "/reminders", "/patients/<id>/reminders" or "/alerts".
  static bool isNotificationRoute(const QString& payload);

 private:
  void requestRoute(const std::optional<QString>& payload);
  QCoro::Task<ReminderNotificationText> describe(Reminder reminder);
  QCoro::Task<> cancelScheduled();
  QCoro::Task<std::optional<bool>> askOnce();

  DesktopNotifier& notifier_;
  Hooks hooks_;
  bool ready_ = false;
  bool asked_ = false;
  struct Ask;
  std::shared_ptr<Ask> inFlight_;
};

}  // namespace qiv
