#pragma once

// The reporting dashboard's state holder: reads the practice's figures, once
// more when asked during a read (any number of asks cost one read), again
// 350 ms after the last change of the clinic's data, and not at all while a
// page covers the dashboard (one read when it comes back).

#include "data/analytics/analytics_service.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace qiv {

class OperationsService;
class SyncTimer;
class SyncTimers;

struct DashboardState {
  // A read is under way or about to follow.
  bool loading = true;
  // The last snapshot read successfully.
  std::optional<DashboardData> data;
  // The failure of the last read, when it failed.
  std::exception_ptr error;
};

struct DashboardCubitDeps {
  AnalyticsService* analytics = nullptr;
  // Its home signal makes the figures stale; none: no live updates.
  OperationsService* changes = nullptr;
  std::shared_ptr<SyncTimers> timers;
};

class DashboardCubit : public QObject {
  Q_OBJECT
 public:
  static constexpr int kReloadDelayMs = 350;

  DashboardCubit(DashboardCubitDeps deps, bool jalali, QObject* parent = nullptr);
  ~DashboardCubit() override;

  const DashboardState& state() const { return state_; }
  bool jalali() const { return jalali_; }
  int readsStarted() const { return reads_; }

  // Asks for fresh figures; completes when the read loop serving the ask ends.
  QCoro::Task<> load();
  // Around a page opened over the dashboard.
  void pause();
  void resume();
  // Reads again when the calendar differs from the held one.
  void useCalendar(bool jalali);
  void close();
  bool closed() const { return closed_; }

 Q_SIGNALS:
  void stateChanged(const DashboardState& state);
  // A read loop ended.
  void readLoopEnded();

 private:
  void scheduleReload();
  QCoro::Task<> readUntilClean();
  void publish(DashboardState state);

  DashboardCubitDeps deps_;
  bool jalali_;
  DashboardState state_;
  QMetaObject::Connection changes_;
  std::unique_ptr<SyncTimer> reloadTimer_;
  bool paused_ = false;
  bool reading_ = false;
  bool dirty_ = false;
  bool closed_ = false;
  int reads_ = 0;
};

}  // namespace qiv
