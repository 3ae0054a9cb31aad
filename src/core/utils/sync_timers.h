#pragma once

#include "core/utils/date_time.h"

#include <chrono>
#include <functional>
#include <memory>

namespace qiv {

// One started timer. Destroying it or cancelling it means it never fires again.
class SyncTimer {
 public:
  virtual ~SyncTimer() = default;
  virtual void cancel() = 0;
  virtual bool isActive() const = 0;
};

// Where the engine takes its timers, its clocks and its stopwatch, so that
// tests can run minutes of backoff in virtual time.
class SyncTimers {
 public:
  virtual ~SyncTimers() = default;
  // Calls `fire` on the event loop after `delay` (and every `delay` when repeating).
  virtual std::unique_ptr<SyncTimer> start(std::chrono::milliseconds delay, bool repeating,
                                           std::function<void()> fire) = 0;
  // The device's wall clock, in local time.
  virtual DateTime now() const = 0;
  // A monotonic reading for stopwatches; only differences mean something.
  virtual Micros monotonic() const = 0;
};

// Qt's timers, the app's clock and a steady clock.
class QtSyncTimers : public SyncTimers {
 public:
  std::unique_ptr<SyncTimer> start(std::chrono::milliseconds delay, bool repeating,
                                   std::function<void()> fire) override;
  DateTime now() const override;
  Micros monotonic() const override;
};

}  // namespace qiv
