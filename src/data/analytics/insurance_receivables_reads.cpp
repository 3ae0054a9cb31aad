/*
 * Reads the live ledger entries booked from claim payments and the live claims without a payer,
 * one query for each on the database thread, and copies the rows into domain entities.
 */
#include "data/analytics/insurance_receivables_reads.h"

#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/tables/insurance_claims_table.h"
#include "data/local/tables/ledger_entries_table.h"

namespace qiv {

// Entries are told by their ids. "claim-" has 6 characters and "rev-claim-" has 10, the lengths
// given to substr, so a changed prefix needs its length changed with it.
QCoro::Task<QList<LedgerEntry>> InsuranceReceivablesReads::claimPayments() {
  co_return co_await db_.run([](Connection& c) {
    QList<LedgerEntry> out;
    // substr, not LIKE: the prefixes are case-sensitive.
    for (const LedgerEntryRow& row : c.selectRows<LedgerEntriesTable>(QStringLiteral(
             "WHERE deleted = 0 AND (substr(id, 1, 6) = 'claim-' OR substr(id, 1, 10) = 'rev-claim-')"))) {
      LedgerEntry e;
      e.id = row.id;
      e.patientId = row.patientId;
      e.type = row.type;
      e.amount = Money::fromReal(row.amount);
      e.date = row.date;
      e.description = row.description;
      e.providerId = row.providerId;
      out.append(std::move(e));
    }
    return out;
  });
}

// A payer id of nothing but spaces, tabs or line breaks counts as none. SQLite's trim takes off
// just spaces unless it is given a set, hence the added char(9, 10, 13).
QCoro::Task<QList<InsuranceClaim>> InsuranceReceivablesReads::claimsWithoutPayer() {
  co_return co_await db_.run([](Connection& c) {
    QList<InsuranceClaim> out;
    for (const InsuranceClaimRow& row : c.selectRows<InsuranceClaimsTable>(QStringLiteral(
             "WHERE deleted = 0 AND (payer_id IS NULL OR trim(payer_id, ' ' || char(9, 10, 13)) = '')"))) {
      InsuranceClaim claim;
      claim.id = row.id;
      claim.patientId = row.patientId;
      claim.claimDate = row.claimDate;
      claim.status = row.status;
      claim.totalAmount = row.totalAmount;
      claim.proceduresList = row.proceduresList;
      claim.payerName = row.payerName;
      claim.memberId = row.memberId;
      claim.dateOfService = row.dateOfService;
      claim.payerId = row.payerId;
      claim.insurerShare = row.insurerShare;
      claim.patientShare = row.patientShare;
      claim.referralNumber = row.referralNumber;
      claim.referralCeiling = row.referralCeiling;
      out.append(std::move(claim));
    }
    return out;
  });
}

}  // namespace qiv
