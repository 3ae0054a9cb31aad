#pragma once

#include "domain/entities/ledger_entry.h"

#include <QCoro/QCoroTask>
#include <QList>

namespace qiv {

class Database;

// What the insurance receivables page reads besides the claims with a payer:
// the ledger entries booked from claim payments (and their reversals), and
// the claims that name no payer.
class InsuranceReceivablesReads {
 public:
  explicit InsuranceReceivablesReads(Database& database) : db_(database) {}

  QCoro::Task<QList<LedgerEntry>> claimPayments();
  QCoro::Task<QList<InsuranceClaim>> claimsWithoutPayer();

 private:
  Database& db_;
};

}  // namespace qiv
