/*
 * Divides today's production by the daily goal for the home gauge, within 0..1.
 */
#include "presentation/features/home/orvane_home_state.h"

#include <algorithm>

namespace qiv {

double OrvaneHomeState::productionProgress() const {
  // A goal of 0 or less gives 0 before the division; 1200 against 1000 is held at 1.
  if (dailyGoal <= 0) return 0;
  return std::clamp(productionToday / dailyGoal, 0.0, 1.0);
}

}  // namespace qiv
