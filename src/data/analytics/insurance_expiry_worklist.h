#pragma once

#include "data/analytics/operations_rows.h"

#include <QCoro/QCoroTask>
#include <QList>

namespace qiv {

class Database;

// The coverages that have run out, or run out within 30 days, so the front
// desk can ask for a renewed card. One that has run out stays listed only
// while somebody it covers has a visit coming.
class InsuranceExpiryWorklist {
 public:
  explicit InsuranceExpiryWorklist(Database& database) : db_(database) {}

  // Expired first, then by expiry date, then by holder name.
  QCoro::Task<QList<ExpiringCoverage>> list(DateTime now);

 private:
  Database& db_;
};

}  // namespace qiv
