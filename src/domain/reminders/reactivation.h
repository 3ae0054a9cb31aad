#pragma once

#include "core/utils/money.h"
#include "domain/reminders/reactivation_candidate.h"

#include <QList>
#include <optional>

namespace qiv {

// What one recall visit is worth: the clinic's fees for the two visit codes
// when they add up to more than 0; otherwise the lower quartile (the value at
// ceil(n / 4) counted from 1) of the positive values given; 100 without any.
Money recallVisitValueFor(const std::optional<Money>& fee1, const std::optional<Money>& fee2,
                          const QList<Money>& values);

// The candidates with something to win back, best score first; equal scores
// keep their order.
QList<ReactivationCandidate> rankReactivation(const QList<ReactivationCandidate>& candidates);

}  // namespace qiv
