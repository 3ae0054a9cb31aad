/*
 * Prices a recall visit and orders the patients worth calling back, using each candidate's own
 * score.
 */
#include "domain/reminders/reactivation.h"

#include <algorithm>

namespace qiv {

Money recallVisitValueFor(const std::optional<Money>& fee1, const std::optional<Money>& fee2,
                          const QList<Money>& values) {
  // A missing fee counts as 0, so one fee alone is enough to decide the value.
  const Money fees = fee1.value_or(Money()) + fee2.value_or(Money());
  if (fees > Money()) return fees;
  QList<Money> positive;
  for (const Money& v : values)
    if (v > Money()) positive.append(v);
  if (positive.isEmpty()) return Money::fromUnits(100 * Money::kUnitsPerWhole);
  std::sort(positive.begin(), positive.end());
  const qsizetype n = positive.size();
  // Integer division rounds up here: 5 values give 8 / 4 = 2, the second smallest; 1 to 4 values
  // give the smallest.
  const qsizetype position = (n + 3) / 4;  // ceil(n × 0.25), counted from 1
  return positive.at(position - 1);
}

QList<ReactivationCandidate> rankReactivation(const QList<ReactivationCandidate>& candidates) {
  QList<ReactivationCandidate> kept;
  // One reason is enough to stay: unscheduled treatment, a balance or a recall at least a day
  // late.
  for (const ReactivationCandidate& c : candidates)
    if (c.unscheduled > Money() || c.balance > Money() || c.recall >= 1) kept.append(c);
  std::stable_sort(kept.begin(), kept.end(), [](const ReactivationCandidate& a, const ReactivationCandidate& b) {
    return a.score() > b.score();
  });
  return kept;
}

}  // namespace qiv
