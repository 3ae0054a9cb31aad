#pragma once

#include "core/utils/date_time.h"
#include "domain/follow_ups/follow_up_list_data.h"
#include "domain/follow_ups/follow_up_worklist.h"

#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace qiv {

class SyncTimer;
class SyncTimers;
template <typename T>
class ValueWatch;

// The follow-up worklist's state: the clinic's list data sorted into its five
// sections under the staff's filter, recomputed on every new read, every
// filter change and every five minutes (so that the clinic's day turning and
// lapsing claims move follow-ups without a change of data).
class FollowUpsCubit : public QObject {
  Q_OBJECT

 public:
  struct State {
    bool loading = true;           // only before anything was computed
    std::optional<QString> error;  // the last read's failure, until the next read
    FollowUpListData data;
    FollowUpFilter filter;
    DateTime now;
    QMap<FollowUpSection, QList<FollowUp>> sections;
    int hiddenByFilter = 0;
    // Open follow-ups due past the look-ahead, and the first of their days.
    int later = 0;
    std::optional<DateTime> firstLaterDay;

    bool isEmpty() const;
    friend bool operator==(const State&, const State&) = default;
  };
  struct Deps {
    // The clinic-wide list source's watch.
    std::function<std::unique_ptr<ValueWatch<FollowUpListData>>()> watch;
    // Who is looking, as the session says now.
    std::function<FollowUpViewer()> viewer;
    // The refresh timer and the clock.
    SyncTimers* timers = nullptr;
  };
  static constexpr std::chrono::seconds kRefresh{300};

  FollowUpsCubit(FollowUpFilter filter, Deps deps, QObject* parent = nullptr);
  ~FollowUpsCubit() override;

  const State& state() const { return state_; }
  // (Re)starts watching and the refresh timer.
  void start();
  // Applies the filter to the data at hand; nothing is read again.
  void setFilter(FollowUpFilter filter);
  // Stops everything; nothing is emitted after.
  void close();

 Q_SIGNALS:
  void stateChanged(const State& state);

 private:
  void emitFor(const FollowUpListData& data, const FollowUpFilter& filter);
  void emitState(State next);

  Deps deps_;
  State state_;
  std::unique_ptr<ValueWatch<FollowUpListData>> watch_;
  std::unique_ptr<SyncTimer> refresh_;
  bool closed_ = false;
};

}  // namespace qiv
