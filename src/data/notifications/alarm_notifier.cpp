/*
 * Keeps alarms in memory and shows each through a presenter when its time comes. initialize picks
 * the presenter and starts the wall-clock check; schedule and the cancel calls change the alarm
 * map and rearm the timer. Both timers end in ringDue, which takes the due alarms out of the map
 * and passes them to ring, where they are shown or, while held, parked in waiting_.
 */
#include "data/notifications/alarm_notifier.h"

#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "data/notifications/notification_presenter.h"
#include "data/sync/sync_timers.h"

#include <QPointer>
#include <algorithm>

namespace qiv {

namespace {
const QString kAlarmNotifierTag = QStringLiteral("Notifications");
}  // namespace

AlarmNotifier::AlarmNotifier(std::vector<std::unique_ptr<NotificationPresenter>> presenters,
                             std::shared_ptr<SyncTimers> timers, QObject* parent)
    : DesktopNotifier(parent), presenters_(std::move(presenters)), timers_(std::move(timers)) {}

AlarmNotifier::~AlarmNotifier() = default;

QCoro::Task<bool> AlarmNotifier::initialize() {
  // The notifier can be destroyed while a presenter is starting; the pointer is tested after the
  // wait, before members are touched again.
  QPointer<AlarmNotifier> self(this);
  if (presenter_) co_return true;
  for (const auto& candidate : presenters_) {
    NotificationPresenter* p = candidate.get();
    bool started = false;
    try {
      started = co_await p->initialize();
    } catch (const std::exception& e) {
      // A presenter that throws counts as not started, so the loop goes on to the next candidate.
      AppLogger::info(kAlarmNotifierTag, QStringLiteral("presenter unavailable: ") + QString::fromUtf8(e.what()));
    }
    if (!self) co_return false;
    if (!started) continue;
    presenter_ = p;
    connect(p, &NotificationPresenter::tapped, this, &DesktopNotifier::tapped);
    wallCheck_ = timers_->start(kWallCheck, true, [this] { ringDue(); });
    co_return true;
  }
  co_return false;
}

QCoro::Task<std::optional<QString>> AlarmNotifier::launchPayload() { co_return std::nullopt; }

QCoro::Task<> AlarmNotifier::schedule(DesktopNotification notification, DateTime at) {
  // Read before the move below empties the notification. Inserting under an id already in the map
  // replaces its alarm.
  const int id = notification.id;
  alarms_.insert(id, Alarm{std::move(notification), at});
  if (!at.isAfter(timers_->now())) {
    ringDue();
  } else {
    rearm();
  }
  co_return;
}

QCoro::Task<> AlarmNotifier::show(DesktopNotification notification) {
  if (!presenter_) co_return;
  co_await presenter_->show(std::move(notification));
}

QCoro::Task<> AlarmNotifier::cancel(int id) {
  alarms_.remove(id);
  // An alarm that fell due while held has left the map, so it must be dropped here too or it would
  // ring on release.
  std::erase_if(waiting_, [id](const Alarm& a) { return a.notification.id == id; });
  rearm();
  if (presenter_) co_await presenter_->close(id);
}

QCoro::Task<> AlarmNotifier::cancelAllPending() {
  alarms_.clear();
  waiting_.clear();
  rearm();
  co_return;
}

QCoro::Task<QList<int>> AlarmNotifier::pendingIds() {
  QList<int> ids = alarms_.keys();
  for (const Alarm& a : waiting_) ids.append(a.notification.id);
  co_return ids;
}

QCoro::Task<> AlarmNotifier::cancelAll() {
  alarms_.clear();
  waiting_.clear();
  rearm();
  if (presenter_) co_await presenter_->closeAll();
}

QCoro::Task<std::optional<bool>> AlarmNotifier::permissionGranted() { co_return std::nullopt; }

QCoro::Task<std::optional<bool>> AlarmNotifier::requestPermission() { co_return std::nullopt; }

void AlarmNotifier::rearm() {
  next_.reset();
  if (alarms_.isEmpty()) return;
  DateTime earliest = alarms_.first().at;
  for (const Alarm& a : alarms_) earliest = std::min(earliest, a.at);
  const Micros wait = earliest.difference(timers_->now());
  // Rounding up keeps the timer from firing before the alarm is due: 1500 microseconds become 2
  // ms. A past time gives 0. An alarm 30 hours away gets a 24-hour step, after which ringDue finds
  // nothing due and rearms for the remaining 6.
  const auto step = std::clamp(std::chrono::ceil<std::chrono::milliseconds>(wait), std::chrono::milliseconds(0),
                               std::chrono::duration_cast<std::chrono::milliseconds>(kLongestStep));
  next_ = timers_->start(step, false, [this] { ringDue(); });
}

void AlarmNotifier::ringDue() {
  const DateTime now = timers_->now();
  std::vector<Alarm> due;
  for (auto it = alarms_.begin(); it != alarms_.end();) {
    if (it->at.isAfter(now)) {
      ++it;
      continue;
    }
    due.push_back(std::move(*it));
    it = alarms_.erase(it);
  }
  // The map yields alarms in id order; the stable sort puts them in time order and keeps id order
  // for equal times.
  std::stable_sort(due.begin(), due.end(), [](const Alarm& a, const Alarm& b) { return a.at.isBefore(b.at); });
  rearm();
  ring(std::move(due));
}

void AlarmNotifier::ring(std::vector<Alarm> due) {
  if (held_) {
    for (Alarm& a : due) waiting_.push_back(std::move(a));
    return;
  }
  if (!presenter_) return;
  for (Alarm& a : due)
    startDetached(presenter_->show(std::move(a.notification)), kAlarmNotifierTag, QStringLiteral("alarm"));
}

void AlarmNotifier::setHeld(bool held) {
  if (held_ == held) return;
  held_ = held;
  // held_ is already false here, so ring shows the alarms instead of parking them again.
  if (!held) ring(std::exchange(waiting_, {}));
}

}  // namespace qiv
