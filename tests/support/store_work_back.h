#pragma once

#include "data/local/database.h"
#include "support/backend/run_task.h"

#include <QThreadPool>

namespace qiv::test {

// Runs the event loop until nothing the store was given is under way (no unit
// queued, running or waiting to hand back its result, no work on the thread
// pool) and what their results set off has run too: the end of the work an
// action started, after which a test may assert that the action changed
// nothing. False when the limit (a safety net) passes first.
inline bool waitForStoreWorkBack(const Database& db, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  return waitUntil(
      [&db] {
        auto idle = [&db] {
          settleEvents();
          return db.unitsInFlight() == 0 && QThreadPool::globalInstance()->activeThreadCount() == 0;
        };
        // A worker posts its result before it counts as done: what that
        // result sets off is seen by the second look.
        return idle() && idle();
      },
      limit);
}

}  // namespace qiv::test
