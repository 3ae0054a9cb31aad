#pragma once

#include "domain/entities/ledger_entry.h"

namespace qiv {

// The insurance a patient's visit shows: the best coverage that applies to
// the patient, and whether the clinic has an active contract with its payer.
struct CoverageBadge {
  PatientCoverage coverage;
  bool hasContract = false;

  friend bool operator==(const CoverageBadge&, const CoverageBadge&) = default;
};

}  // namespace qiv
