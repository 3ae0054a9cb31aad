#pragma once

#include "data/notifications/notification_presenter.h"

#include <QDBusConnection>
#include <QHash>
#include <QSet>
#include <chrono>

namespace qiv {

// The desktop's notification service over the session bus
// (org.freedesktop.Notifications): notifications go out with the app name
// "Qiv" and a "default" action; a click on one this process put up is a tap
// with its route. It is there when the service tells its name within about
// two seconds.
class DbusNotificationPresenter : public NotificationPresenter {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kAnswerLimit{2000};
  static inline const QString kService = QStringLiteral("org.freedesktop.Notifications");
  static inline const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

  // On the user's session bus, or on the connection given (tests run a bus of their own).
  explicit DbusNotificationPresenter(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

  QCoro::Task<bool> initialize() override;
  QCoro::Task<> show(DesktopNotification notification) override;
  QCoro::Task<> close(int id) override;
  QCoro::Task<> closeAll() override;

  // Whether the service reads markup in bodies (then <, > and & are escaped).
  bool bodyMarkup() const { return bodyMarkup_; }

 private Q_SLOTS:
  void onActionInvoked(uint serverId, const QString& action);
  void onClosed(uint serverId, uint reason);

 private:
  struct Shown {
    int id = 0;
    std::optional<QString> payload;
  };
  QDBusConnection bus_;
  bool started_ = false;
  bool bodyMarkup_ = false;
  // The ids the service gave this process's notifications, and the app's ids of them.
  QHash<uint, Shown> byServerId_;
  QHash<int, uint> serverIdOf_;
  // Notifications on their way to the service, by app id, and those closed meanwhile.
  QHash<int, int> showing_;
  QSet<int> closedWhileShowing_;
};

}  // namespace qiv
