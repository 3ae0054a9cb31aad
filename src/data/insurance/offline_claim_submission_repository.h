#pragma once

#include "core/utils/json.h"
#include "domain/insurance/insurance_repositories.h"

#include <functional>

namespace qiv {

class ClinicSession;
class Connection;
class Database;
class Permissions;
class SyncContract;

// The log of electronic filings (`claim_submissions`). The device writes
// only new "pending" filings, with the right to write the claim's patient
// checked inside the unit; the payer's answers arrive through the pull.
class OfflineClaimSubmissionRepository : public ClaimSubmissionRepository {
 public:
  // Sends what waits in the outbox now (the sync engine's push).
  using PushNow = std::function<QCoro::Task<>()>;

  OfflineClaimSubmissionRepository(Database& db, SyncContract& sync, ClinicSession& session, Permissions& permissions,
                                   PushNow pushNow);

  QCoro::Task<> createPending(ClaimSubmission submission) override;
  QCoro::Task<bool> deliver(ClaimSubmission submission) override;
  QCoro::Task<QHash<QString, ClaimSubmission>> latestByClaim(QStringList claimIds) override;

  static void applyRemote(Connection& c, const Json& row);

 private:
  Database& db_;
  SyncContract& sync_;
  ClinicSession& session_;
  Permissions& permissions_;
  PushNow pushNow_;
};

// Files a claim through the server function "tamin-submit-claim". Never fails: every failure is a result.
class TaminClaimService {
 public:
  struct Answer {
    Json data;  // the decoded body, its text when it is not JSON, or null without one
    int status = 0;
  };
  // Calls the function with the body; throws when there was no answer.
  using Call = std::function<QCoro::Task<Answer>(Json body)>;

  explicit TaminClaimService(Call call) : call_(std::move(call)) {}
  QCoro::Task<TaminSubmitResult> submit(QString claimId, QString submissionId);

 private:
  Call call_;
};

}  // namespace qiv
