#pragma once

#include "domain/entities/ledger_entry.h"

#include <QList>
#include <QString>

namespace qiv {

// Amounts kept to two decimals, half away from zero; -0 reads as 0 and a
// non-finite amount passes through.
double roundMoney(double amount);

// The sum of the entries: charges add, every other kind subtracts; rounded.
double ledgerBalance(const QList<LedgerEntry>& entries);

// One patient's account split into what insurers are expected to pay and
// what the patient owes now, or the patient's credit.
struct StatementTotals {
  double balance = 0;            // positive: the patient owes
  double awaitingInsurance = 0;  // insurer shares of submitted claims

  // The balance of the entries (0 within half a cent) and the awaited shares of the patient's claims.
  static StatementTotals of(const QList<LedgerEntry>& entries, const QList<InsuranceClaim>& claims,
                            const QString& patientId);
  // The finite positive insurer shares of the patient's submitted claims, rounded.
  static double awaitingInsuranceOf(const QList<InsuranceClaim>& claims, const QString& patientId);

  // What the patient owes beyond what insurers are expected to pay; 0 unless above half a cent.
  double due() const;
  // The patient's credit; 0 unless the balance is below minus half a cent.
  double credit() const;

  friend bool operator==(const StatementTotals&, const StatementTotals&) = default;
};

}  // namespace qiv
