#pragma once

#include "core/utils/json.h"
#include "domain/insurance/insurance_repositories.h"

namespace qiv {

class ClinicSession;
class Connection;
class Database;
class OfflineLedgerRepository;
class Permissions;
class SyncContract;
struct InsuranceClaimRow;

// Insurance claims in the local store (`insurance_claims`), replicated
// through sync. Each write commits the row, its outbox and audit entries
// and, for a status move, the patient ledger's change in one transaction,
// with the member's rights checked inside it. Building it registers the
// table's pull handler.
class OfflineClaimRepository : public ClaimRepository {
 public:
  // `ledger` writes the ledger changes of status moves; without it a move
  // that carries one is refused.
  OfflineClaimRepository(Database& db, SyncContract& sync, ClinicSession& session, Permissions& permissions,
                         OfflineLedgerRepository* ledger);

  QCoro::Task<QList<InsuranceClaim>> getClaimsForPatient(QString patientId) override;
  std::unique_ptr<ValueWatch<QList<InsuranceClaim>>> watchClaimsForPatient(QString patientId) override;
  QCoro::Task<QList<InsuranceClaim>> getClaimsWithPayer() override;
  QCoro::Task<QList<InsuranceClaim>> getClaimsForPayer(QString payerId) override;
  QCoro::Task<> saveClaim(InsuranceClaim claim) override;
  QCoro::Task<> saveClaimEdit(InsuranceClaim edited, InsuranceClaim opened) override;
  QCoro::Task<bool> updateClaimStatus(QString id, QString status, ClaimLedgerChange ledger = {}) override;
  QCoro::Task<bool> moveShownClaim(InsuranceClaim shown, QString status, ClaimLedgerChange ledger = {}) override;
  QCoro::Task<> deleteClaim(QString id, ClaimLedgerChange ledger = {}) override;
  QCoro::Task<bool> restoreClaim(QString id) override;

  static void applyRemote(Connection& c, const Json& row);
  static InsuranceClaim toEntity(const InsuranceClaimRow& row);

 private:
  struct LedgerSteps;
  QCoro::Task<LedgerSteps> ledgerSteps(ClaimLedgerChange change);
  // With `opened`, only what `claim` changed of it lands over the stored claim.
  QCoro::Task<> save(InsuranceClaim claim, const InsuranceClaim* opened);
  // With `shown`, the move is made over the claim as the screen showed it.
  QCoro::Task<bool> move(QString id, QString status, ClaimLedgerChange ledger, std::optional<InsuranceClaim> shown);

  Database& db_;
  SyncContract& sync_;
  ClinicSession& session_;
  Permissions& permissions_;
  OfflineLedgerRepository* ledger_;
};

}  // namespace qiv
