#include "data/analytics/operations_rows.h"

namespace qiv {

qint64 RecallCandidate::overdueDays(const DateTime& at) const {
  // Integer division drops the fraction toward zero, as the count is defined.
  return at.difference(recallDue).count() / 86'400'000'000LL;
}

}  // namespace qiv
