#pragma once

#include "core/errors/app_exception.h"

#include <QCoro/QCoroTask>

namespace qiv {

// Thrown inside a writing unit when the row the write was derived from no
// longer stands as it was read: the unit rolls back and the write is derived
// again from the row as it now stands.
class StoredRowChanged : public AppException {
 public:
  StoredRowChanged() : AppException(QStringLiteral("the row changed while it was written")) {}
};

inline constexpr int kStoredRowAttempts = 3;

// Runs `attempt` (read the row, derive the write, commit it in one unit that
// throws StoredRowChanged when the row moved meanwhile) until it commits, at
// most kStoredRowAttempts times; the last StoredRowChanged passes out.
template <typename Attempt>
auto whileStoredRowHolds(Attempt attempt) -> decltype(attempt()) {
  for (int n = 1;; ++n) {
    try {
      co_return co_await attempt();
    } catch (const StoredRowChanged&) {
      if (n == kStoredRowAttempts) throw;
    }
  }
}

}  // namespace qiv
