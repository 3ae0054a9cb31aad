#pragma once

#include <QString>

namespace qiv {

// What an insurance estimate of a plan comes to for one payer.
struct InsuranceEstimate {
  int lineCount = 0;  // plan lines the estimate covers
  double insurerShare = 0;
  double patientShare = 0;
  bool annualCeilingReached = false;

  friend bool operator==(const InsuranceEstimate&, const InsuranceEstimate&) = default;
};

// The estimate of a plan for one of the patient's coverages.
struct PayerEstimate {
  QString payerName;
  InsuranceEstimate estimate;
  // Plan lines left out because they already stand on a claim to this payer.
  int linesAlreadyClaimed = 0;
  // The patient has several coverages, so this estimate supposes this payer alone.
  bool severalCoverages = false;

  friend bool operator==(const PayerEstimate&, const PayerEstimate&) = default;
};

}  // namespace qiv
