/*
 * Keeps the dashboard's figures fresh with one read loop at a time. Change signals restart a short
 * timer that ends in `load`, while resuming and switching the calendar call it directly; an ask
 * during a read sets `dirty_`, and the loop goes round again. Each pass publishes a state that
 * keeps the last good data, and closing stops further publishing.
 */
#include "presentation/features/reporting/dashboard_cubit.h"

#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/signal_or_gone.h"
#include "data/analytics/operations_service.h"
#include "data/sync/sync_timers.h"

#include <QPointer>

namespace qiv {

namespace {
const QString kDashboardCubitTag = QStringLiteral("Dashboard");
}  // namespace

DashboardCubit::DashboardCubit(DashboardCubitDeps deps, bool jalali, QObject* parent)
    : QObject(parent), deps_(std::move(deps)), jalali_(jalali) {
  if (!deps_.timers) deps_.timers = std::make_shared<QtSyncTimers>();
  if (deps_.changes)
    changes_ = connect(deps_.changes, &OperationsService::homeChanged, this, &DashboardCubit::scheduleReload);
  else AppLogger::warning(kDashboardCubitTag, QStringLiteral("dashboard live signals unavailable"));
}

DashboardCubit::~DashboardCubit() { close(); }

QCoro::Task<> DashboardCubit::load() {
  if (closed_) co_return;
  reloadTimer_.reset();
  if (reading_) {
    // The running loop reads once more; this ask ends with it.
    dirty_ = true;
    co_await signalOrGone(this, &DashboardCubit::readLoopEnded);
    co_return;
  }
  reading_ = true;
  co_await readUntilClean();
}

QCoro::Task<> DashboardCubit::readUntilClean() {
  QPointer<DashboardCubit> self(this);
  publish({true, state_.data, nullptr});
  do {
    // Cleared before the read, so an ask that comes during it survives to the loop's test. Three
    // asks during the first read cost one second read.
    dirty_ = false;
    ++reads_;
    std::optional<DashboardData> read;
    std::exception_ptr failure;
    try {
      if (!deps_.analytics) throw std::runtime_error("the practice's figures are not available");
      read = co_await deps_.analytics->compute(jalali_, deps_.timers->now(), true);
    } catch (...) {
      failure = std::current_exception();
    }
    // The object may be destroyed during the read; no member may be touched then.
    if (!self) co_return;
    if (failure) AppLogger::failure(kDashboardCubitTag, QStringLiteral("dashboard figures could not be read"), failure);
    if (closed_) break;
    // `dirty_` doubles as the loading flag: when another pass follows, the state stays loading.
    if (read) publish({dirty_, std::move(read), nullptr});
    else publish({dirty_, state_.data, failure});
  } while (dirty_ && !closed_);
  // Cleared before the signal, so a listener that calls `load` starts a new loop.
  reading_ = false;
  Q_EMIT readLoopEnded();
}

void DashboardCubit::publish(DashboardState state) {
  state_ = std::move(state);
  Q_EMIT stateChanged(state_);
}

void DashboardCubit::scheduleReload() {
  if (closed_ || paused_) return;
  // Replacing the timer restarts the wait: changes at 0, 100 and 300 ms lead to one load at 650
  // ms.
  reloadTimer_ = deps_.timers->start(std::chrono::milliseconds(kReloadDelayMs), false, [this] {
    reloadTimer_.reset();
    if (!closed_) startDetached(load(), kDashboardCubitTag, QStringLiteral("reload the figures"));
  });
}

void DashboardCubit::pause() {
  paused_ = true;
  reloadTimer_.reset();
}

void DashboardCubit::resume() {
  paused_ = false;
  startDetached(load(), kDashboardCubitTag, QStringLiteral("catch up with the figures"));
}

void DashboardCubit::useCalendar(bool jalali) {
  if (jalali == jalali_) return;
  jalali_ = jalali;
  startDetached(load(), kDashboardCubitTag, QStringLiteral("read the figures in the other calendar"));
}

void DashboardCubit::close() {
  if (closed_) return;
  closed_ = true;
  reloadTimer_.reset();
  disconnect(changes_);
}

}  // namespace qiv
