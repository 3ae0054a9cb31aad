/*
 * Decides which coverages apply to a patient, which one to show, and when one has expired. The
 * first step narrows the list to the patient and the badge is picked from the list it is given;
 * neither looks at the expiry date, which is a separate check.
 */
#include "domain/insurance/coverage_rules.h"

#include "core/utils/calendar_date.h"
#include "core/utils/sync_date.h"
#include "domain/insurance/insurance_codes.h"
#include "domain/insurance/insurance_estimator.h"

#include <QDate>

namespace qiv {
namespace {}  // namespace

std::optional<CoverageBadge> coverageBadgeFor(const QList<PatientCoverage>& coverages,
                                              const QList<PayerContract>& contracts) {
  std::optional<CoverageBadge> best;
  int bestScore = -1;
  for (const PatientCoverage& c : coverages) {
    if (!c.active) continue;
    const bool contract = resolveContract(c, contracts).has_value();
    // A basic coverage with a contract (2) beats a supplementary one without (1). Starting from -1
    // lets a coverage that scores 0 still win over none.
    const int score = (contract ? 2 : 0) + (PayerKind::normalize(c.kind) == u"supplementary" ? 1 : 0);
    if (score > bestScore) {
      bestScore = score;
      best = CoverageBadge{c, contract};
    }
  }
  return best;
}

QList<PatientCoverage> effectiveCoverages(const QList<PatientCoverage>& coverages,
                                          const std::optional<QString>& patientFamilyId,
                                          const HeadFamilyOf& headFamilyOf, const QString& patientId) {
  // Without this guard a patient in no household would match holders who head none, since two
  // empty optionals compare equal.
  const bool inFamily = patientFamilyId && !patientFamilyId->isEmpty();
  QList<PatientCoverage> out;
  for (const PatientCoverage& c : coverages) {
    if (c.patientId == patientId) out.append(c);
    else if (c.coversFamily && inFamily && headFamilyOf(c.patientId) == patientFamilyId) out.append(c);
  }
  return out;
}

bool CoverageExpiry::isExpired(const std::optional<DateTime>& expiryDate, const DateTime& day) {
  if (!expiryDate) return false;
  // Strictly before, so the expiry day still counts: with expiry on the 10th, the 10th is in force
  // and the 11th is not.
  return calendarDate(SyncDate::nearestDay(*expiryDate)) < calendarDate(day);
}

}  // namespace qiv
