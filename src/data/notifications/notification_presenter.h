#pragma once

#include "data/notifications/desktop_notifier.h"

namespace qiv {

// What shows a notification at once on a platform that cannot schedule one.
// Its notifications are named by the app's ids.
class NotificationPresenter : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  // False: nothing can be shown here.
  virtual QCoro::Task<bool> initialize() = 0;
  virtual QCoro::Task<> show(DesktopNotification notification) = 0;
  virtual QCoro::Task<> close(int id) = 0;
  virtual QCoro::Task<> closeAll() = 0;

 Q_SIGNALS:
  // A notification this presenter showed was clicked.
  void tapped(const QString& payload);
};

}  // namespace qiv
