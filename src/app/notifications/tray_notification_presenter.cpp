#include "app/notifications/tray_notification_presenter.h"

#include <QApplication>
#include <QSystemTrayIcon>

namespace qiv {

TrayNotificationPresenter::TrayNotificationPresenter(QObject* parent) : NotificationPresenter(parent) {}

TrayNotificationPresenter::~TrayNotificationPresenter() = default;

QCoro::Task<bool> TrayNotificationPresenter::initialize() {
  if (tray_) co_return true;
  if (!QSystemTrayIcon::isSystemTrayAvailable() || !QSystemTrayIcon::supportsMessages()) co_return false;
  tray_ = std::make_unique<QSystemTrayIcon>(QApplication::windowIcon());
  connect(tray_.get(), &QSystemTrayIcon::messageClicked, this, [this] {
    if (last_ && last_->payload) Q_EMIT tapped(*last_->payload);
  });
  tray_->show();
  co_return true;
}

QCoro::Task<> TrayNotificationPresenter::show(DesktopNotification notification) {
  if (!tray_) co_return;
  tray_->showMessage(notification.title, notification.body.value_or(QString()));
  last_ = std::move(notification);
}

QCoro::Task<> TrayNotificationPresenter::close(int id) {
  // The tray cannot take a message back; a click on it then opens nothing.
  if (last_ && last_->id == id) last_.reset();
  co_return;
}

QCoro::Task<> TrayNotificationPresenter::closeAll() {
  last_.reset();
  co_return;
}

}  // namespace qiv
