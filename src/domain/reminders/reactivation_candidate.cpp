/*
 * Computes the rank from unscheduled treatment, half the balance and a recall term.
 */
#include "domain/reminders/reactivation_candidate.h"

#include <algorithm>

namespace qiv {

double ReactivationCandidate::score() const {
  // A recall 10 days late worth 100 adds (10 + 40) * 100 / 100 = 50; days past 365 add nothing
  // more.
  const double recallTerm = recall < 1 ? 0.0 : (std::min(recall, 365) + 40) * recallValue.toReal() / 100.0;
  return unscheduled.toReal() + 0.5 * balance.toReal() + recallTerm;
}

}  // namespace qiv
