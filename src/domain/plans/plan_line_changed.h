#pragma once

#include "core/errors/app_exception.h"

#include <QString>

namespace qiv {

// What a plan write found changed since the screen showed the line.
enum class PlanLineChange {
  removed,
  alreadyCompleted,
  completedNotRemovable,
  changedSinceCompleted,
  repriced,
  // The line's work (its tooth, procedure, description or plan) is not what
  // the screen showed: another desk changed it since.
  changedSinceShown,
  planHasCompletedWork,
  // The plan's fees would add up past what money holds.
  feesBeyondMoney,
  // A new fee set over a fee another desk changed since the screen showed it.
  feeChangedSinceShown,
};

QString planLineChangeName(PlanLineChange change);

// A plan write refused because the stored line or plan is not what the
// screen showed; nothing was written.
class PlanLineChanged : public AppException, public KnownFailure {
 public:
  explicit PlanLineChanged(PlanLineChange change)
      : AppException(QStringLiteral("PlanLineChanged: ") + planLineChangeName(change)), change_(change) {}
  PlanLineChange change() const { return change_; }
  std::optional<ExpectedFailure> expectedFailure() const override { return ExpectedFailure::refused; }
  friend bool operator==(const PlanLineChanged& a, const PlanLineChanged& b) { return a.change_ == b.change_; }

 private:
  PlanLineChange change_;
};

}  // namespace qiv
