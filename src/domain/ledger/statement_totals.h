#pragma once

#include "core/utils/money.h"
#include "domain/entities/ledger_entry.h"

#include <QList>
#include <QString>

namespace qiv {

// One patient's account split into what insurers are expected to pay and
// what the patient owes now, or the patient's credit.
struct StatementTotals {
  Money balance;            // positive: the patient owes
  Money awaitingInsurance;  // insurer shares of submitted claims

  // The balance of the entries (0 within half a cent) and the awaited shares of the patient's claims.
  static StatementTotals of(const QList<LedgerEntry>& entries, const QList<InsuranceClaim>& claims,
                            const QString& patientId);
  // The finite positive insurer shares of the patient's submitted claims, rounded to cents.
  static Money awaitingInsuranceOf(const QList<InsuranceClaim>& claims, const QString& patientId);

  // What the patient owes beyond what insurers are expected to pay; 0 unless above half a cent.
  Money due() const;
  // The patient's credit; 0 unless the balance is below minus half a cent.
  Money credit() const;

  friend bool operator==(const StatementTotals&, const StatementTotals&) = default;
};

}  // namespace qiv
