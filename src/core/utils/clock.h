#pragma once

#include "core/utils/date_time.h"

#include <functional>

namespace qiv {

// Where the app reads the current instant. The device clock by default; tests
// set their own source so that time-dependent rules can be moved at will.
class Clock {
 public:
  using Source = std::function<DateTime()>;

  // The current instant, in local time.
  static DateTime now();
  // An empty source restores the device clock.
  static void setSource(Source source);
};

// Sets a clock source for the lifetime of the object and restores the
// previous one afterwards.
class ClockOverride {
 public:
  explicit ClockOverride(Clock::Source source);
  // A clock that stands still at the given instant until moved.
  explicit ClockOverride(const DateTime& fixed);
  ~ClockOverride();
  ClockOverride(const ClockOverride&) = delete;
  ClockOverride& operator=(const ClockOverride&) = delete;

  // Only for the fixed form: move or reset the instant it shows.
  void set(const DateTime& instant);
  void advance(Micros by);

 private:
  Clock::Source previous_;
  std::shared_ptr<DateTime> fixed_;
};

}  // namespace qiv
