#pragma once

#include <memory>

namespace qiv {

class SyncTimers;

// The clock and timers of the front desk's pages (the board's minute tick,
// the today page's 30-second tick, the board's cool-down), registered once;
// tests put virtual ones here to step across the clinic's midnight.
struct FrontDeskTimers {
  std::shared_ptr<SyncTimers> timers;
};

}  // namespace qiv
