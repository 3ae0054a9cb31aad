/*
 * Splits a patient's balance into what insurers are expected to pay and what is owed now: a
 * balance of 300 with 120 awaited leaves 180 due, and with 350 awaited leaves 0.
 */
#include "domain/ledger/statement_totals.h"

#include "domain/insurance/insurance_codes.h"
#include "domain/ledger/ledger_balance.h"

#include <cmath>

namespace qiv {

// Only the claims are filtered by patientId; the entries must already be one patient's.
StatementTotals StatementTotals::of(const QList<LedgerEntry>& entries, const QList<InsuranceClaim>& claims,
                                    const QString& patientId) {
  const Money balance = ledgerBalance(entries);
  return {isSettled(balance) ? Money() : balance, awaitingInsuranceOf(claims, patientId)};
}

Money StatementTotals::awaitingInsuranceOf(const QList<InsuranceClaim>& claims, const QString& patientId) {
  Money sum;
  for (const InsuranceClaim& c : claims) {
    if (c.patientId != patientId || c.statusKey() != u"submitted" || !c.insurerShare) continue;
    const double share = *c.insurerShare;
    // One NaN or infinite share would spoil the total, so it is dropped before conversion.
    if (std::isfinite(share) && share > 0) sum += Money::fromReal(share);
  }
  return roundMoney(sum);
}

Money StatementTotals::due() const {
  const Money owed = roundMoney(balance - awaitingInsurance);
  return owed > kHalfCent ? owed : Money();
}

Money StatementTotals::credit() const { return balance < -kHalfCent ? -balance : Money(); }

}  // namespace qiv
