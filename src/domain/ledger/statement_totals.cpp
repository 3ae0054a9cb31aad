#include "domain/ledger/statement_totals.h"

#include "domain/insurance/insurance_codes.h"

#include <cmath>

namespace qiv {

double roundMoney(double amount) {
  if (!std::isfinite(amount)) return amount;
  return std::round(amount * 100.0) / 100.0 + 0.0;
}

double ledgerBalance(const QList<LedgerEntry>& entries) {
  double sum = 0;
  for (const LedgerEntry& e : entries) sum += e.type == u"Charge" ? e.amount : -e.amount;
  return roundMoney(sum);
}

StatementTotals StatementTotals::of(const QList<LedgerEntry>& entries, const QList<InsuranceClaim>& claims,
                                    const QString& patientId) {
  const double balance = ledgerBalance(entries);
  return {std::abs(balance) <= 0.005 ? 0.0 : balance, awaitingInsuranceOf(claims, patientId)};
}

double StatementTotals::awaitingInsuranceOf(const QList<InsuranceClaim>& claims, const QString& patientId) {
  double sum = 0;
  for (const InsuranceClaim& c : claims) {
    if (c.patientId != patientId || c.statusKey() != u"submitted" || !c.insurerShare) continue;
    const double share = *c.insurerShare;
    if (std::isfinite(share) && share > 0) sum += share;
  }
  return roundMoney(sum);
}

double StatementTotals::due() const {
  const double owed = roundMoney(balance - awaitingInsurance);
  return owed > 0.005 ? owed : 0;
}

double StatementTotals::credit() const { return balance < -0.005 ? -balance : 0; }

}  // namespace qiv
