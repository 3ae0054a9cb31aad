#pragma once

#include "data/sync/sync_timers.h"

#include <functional>
#include <memory>
#include <vector>

namespace qiv::test {

// Timers and clocks that only move when the test moves them.
class VirtualTimers : public SyncTimers {
 public:
  explicit VirtualTimers(DateTime start) : now_(start) {}
  std::unique_ptr<SyncTimer> start(std::chrono::milliseconds delay, bool repeating,
                                   std::function<void()> fire) override;
  DateTime now() const override { return now_; }
  Micros monotonic() const override { return elapsed_; }

  // Moves both clocks forward, firing every timer that falls due on the way,
  // in order; `settle` runs after each firing so its work can finish.
  void advance(Micros by, const std::function<void()>& settle = {});
  // Moves only the wall clock (someone set the device clock).
  void setWallClock(DateTime now) { now_ = now; }
  int activeTimers() const;

 private:
  struct Entry;
  DateTime now_;
  Micros elapsed_{0};
  std::vector<std::shared_ptr<Entry>> entries_;
};

}  // namespace qiv::test
