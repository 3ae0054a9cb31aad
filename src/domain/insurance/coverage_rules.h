#pragma once

#include "core/utils/date_time.h"
#include "domain/entities/ledger_entry.h"
#include "domain/insurance/coverage_badge.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace qiv {

// The badge of the best active coverage: a contract with its payer counts 2,
// a supplementary kind 1; the first wins a tie. None without an active one.
std::optional<CoverageBadge> coverageBadgeFor(const QList<PatientCoverage>& coverages,
                                              const QList<PayerContract>& contracts);

// The household a holder heads, when the holder does (none otherwise).
using HeadFamilyOf = std::function<std::optional<QString>(const QString& holderPatientId)>;

// The coverages that apply to a patient, in input order: the patient's own,
// and the family coverages of the holder who heads the patient's household.
QList<PatientCoverage> effectiveCoverages(const QList<PatientCoverage>& coverages,
                                          const std::optional<QString>& patientFamilyId,
                                          const HeadFamilyOf& headFamilyOf, const QString& patientId);

struct CoverageExpiry {
  // The expiry date lies before the calendar date of `day`; never without one.
  static bool isExpired(const std::optional<DateTime>& expiryDate, const DateTime& day);
};

}  // namespace qiv
