#pragma once

#include "core/utils/money.h"
#include "domain/insurance/insurance_estimator.h"

#include <QString>
#include <optional>

namespace qiv {

// The estimate of planned or charged work for one of the patient's coverages,
// as the estimate card and the plan document show it.
struct PayerEstimate {
  QString payerName;  // in the reader's language
  InsuranceEstimate estimate;
  // What the coverage's annual ceiling had left before this estimate; none without a ceiling.
  std::optional<Money> ceilingLeft;
  // The patient has several contracted coverages in force, so this supposes this payer alone.
  bool billedAlone = false;
  // Plan lines left out because they already stand on a claim to this payer.
  int alreadyClaimedLines = 0;

  friend bool operator==(const PayerEstimate&, const PayerEstimate&) = default;
};

}  // namespace qiv
