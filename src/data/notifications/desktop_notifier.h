#pragma once

#include "core/utils/date_time.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

namespace qiv {

// One desktop notification: the app's own id for it, its texts and the route
// a tap on it opens.
struct DesktopNotification {
  int id = 0;
  QString title;
  std::optional<QString> body;
  std::optional<QString> payload;

  friend bool operator==(const DesktopNotification&, const DesktopNotification&) = default;
};

// The platform's desktop-notification facility, as the notification service
// uses it. Operations may throw; the service logs and swallows what they
// throw. A tap on one of the app's notifications is announced with its payload.
class DesktopNotifier : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // False: this device shows no notifications.
  virtual QCoro::Task<bool> initialize() = 0;
  // The payload of the notification whose tap launched the app; none.
  virtual QCoro::Task<std::optional<QString>> launchPayload() = 0;
  // Shows the notification at `at` (at once when that has passed).
  virtual QCoro::Task<> schedule(DesktopNotification notification, DateTime at) = 0;
  virtual QCoro::Task<> show(DesktopNotification notification) = 0;
  // Drops the notification: its alarm, and the notification when shown.
  virtual QCoro::Task<> cancel(int id) = 0;
  // Drops every alarm not yet shown.
  virtual QCoro::Task<> cancelAllPending() = 0;
  // The ids of the alarms not yet shown.
  virtual QCoro::Task<QList<int>> pendingIds() = 0;
  // Drops every alarm and every notification of the app on show.
  virtual QCoro::Task<> cancelAll() = 0;
  // Whether the platform lets the app show notifications; none where the
  // platform has no such permission.
  virtual QCoro::Task<std::optional<bool>> permissionGranted() = 0;
  virtual QCoro::Task<std::optional<bool>> requestPermission() = 0;
  // While held (a patient has the device), alarms that fall due wait, and
  // ring in due order once let go. Only a notifier that rings its own alarms
  // has anything to hold.
  virtual void setHeld(bool held) { (void)held; }

 Q_SIGNALS:
  void tapped(const QString& payload);
};

}  // namespace qiv
