#pragma once

#include "data/notifications/notification_presenter.h"

#include <memory>

class QSystemTrayIcon;

namespace qiv {

// The system tray's balloon message, where the desktop has a tray that shows
// messages and no notification service: one message at a time, and a click
// on it opens the route of the last one shown.
class TrayNotificationPresenter : public NotificationPresenter {
  Q_OBJECT

 public:
  explicit TrayNotificationPresenter(QObject* parent = nullptr);
  ~TrayNotificationPresenter() override;

  QCoro::Task<bool> initialize() override;
  QCoro::Task<> show(DesktopNotification notification) override;
  QCoro::Task<> close(int id) override;
  QCoro::Task<> closeAll() override;

 private:
  std::unique_ptr<QSystemTrayIcon> tray_;
  std::optional<DesktopNotification> last_;
};

}  // namespace qiv
