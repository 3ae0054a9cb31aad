#pragma once

#include <memory>

namespace qiv {

class SyncTimers;

// The timers and clock of the app's sync engine (its retry backoff, its
// realtime rebuilds, its fallback tick), registered once; tests put virtual
// ones here to run minutes of a lost link in a moment.
struct SyncEngineTimers {
  std::shared_ptr<SyncTimers> timers;
};

}  // namespace qiv
