/*
 * Gives each reason for a refused plan write a fixed text name, which PlanLineChanged appends to
 * its message; a new reason needs its own case here, or the message ends without a name.
 */
#include "domain/plans/plan_line_changed.h"

namespace qiv {

QString planLineChangeName(PlanLineChange change) {
  switch (change) {
    case PlanLineChange::removed: return QStringLiteral("removed");
    case PlanLineChange::alreadyCompleted: return QStringLiteral("alreadyCompleted");
    case PlanLineChange::completedNotRemovable: return QStringLiteral("completedNotRemovable");
    case PlanLineChange::changedSinceCompleted: return QStringLiteral("changedSinceCompleted");
    case PlanLineChange::repriced: return QStringLiteral("repriced");
    case PlanLineChange::changedSinceShown: return QStringLiteral("changedSinceShown");
    case PlanLineChange::planHasCompletedWork: return QStringLiteral("planHasCompletedWork");
    case PlanLineChange::feesBeyondMoney: return QStringLiteral("feesBeyondMoney");
    case PlanLineChange::feeChangedSinceShown: return QStringLiteral("feeChangedSinceShown");
  }
  // Reached only by a value outside the listed reasons, as each of them returns above.
  return {};
}

}  // namespace qiv
