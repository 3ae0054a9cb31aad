#pragma once

#include "data/notifications/desktop_notifier.h"

#include <QMap>
#include <chrono>
#include <memory>
#include <vector>

namespace qiv {

class NotificationPresenter;
class SyncTimer;
class SyncTimers;

// Desktop notifications where the platform cannot schedule them: the alarms
// live in this process (they die with it, so the session start arms them
// again), and a notification is shown through the first presenter that
// starts. One timer runs to the earliest alarm, in steps of at most a day;
// a check every minute against the wall clock catches alarms a suspended
// machine slept through. Alarms that fall due together ring in due order.
class AlarmNotifier : public DesktopNotifier {
  Q_OBJECT

 public:
  static constexpr std::chrono::hours kLongestStep{24};
  static constexpr std::chrono::seconds kWallCheck{60};

  // `presenters` in order of preference; `timers` gives the timers and the wall clock.
  AlarmNotifier(std::vector<std::unique_ptr<NotificationPresenter>> presenters, std::shared_ptr<SyncTimers> timers,
                QObject* parent = nullptr);
  ~AlarmNotifier() override;

  QCoro::Task<bool> initialize() override;
  QCoro::Task<std::optional<QString>> launchPayload() override;
  QCoro::Task<> schedule(DesktopNotification notification, DateTime at) override;
  QCoro::Task<> show(DesktopNotification notification) override;
  QCoro::Task<> cancel(int id) override;
  QCoro::Task<> cancelAllPending() override;
  QCoro::Task<QList<int>> pendingIds() override;
  QCoro::Task<> cancelAll() override;
  // The platform asks nothing: none.
  QCoro::Task<std::optional<bool>> permissionGranted() override;
  QCoro::Task<std::optional<bool>> requestPermission() override;
  void setHeld(bool held) override;

  // The presenter in use; null before a successful start.
  NotificationPresenter* presenter() const { return presenter_; }

 private:
  struct Alarm {
    DesktopNotification notification;
    DateTime at;
  };
  void rearm();
  void ringDue();
  void ring(std::vector<Alarm> due);

  std::vector<std::unique_ptr<NotificationPresenter>> presenters_;
  NotificationPresenter* presenter_ = nullptr;
  std::shared_ptr<SyncTimers> timers_;
  QMap<int, Alarm> alarms_;
  std::unique_ptr<SyncTimer> next_;
  std::unique_ptr<SyncTimer> wallCheck_;
  bool held_ = false;
  // Fallen due while held, in due order.
  std::vector<Alarm> waiting_;
};

}  // namespace qiv
