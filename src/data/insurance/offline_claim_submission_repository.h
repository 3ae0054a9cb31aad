#pragma once

#include "core/utils/json.h"
#include "domain/insurance/insurance_repositories.h"

#include <functional>

namespace qiv {

class BackendClient;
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
  // Sends and fetches now (the sync engine's cycle).
  using SyncNow = std::function<QCoro::Task<>()>;

  OfflineClaimSubmissionRepository(Database& db, SyncContract& sync, ClinicSession& session, Permissions& permissions,
                                   PushNow pushNow, SyncNow syncNow = nullptr);

  QCoro::Task<> createPending(ClaimSubmission submission) override;
  QCoro::Task<bool> deliver(ClaimSubmission submission) override;
  QCoro::Task<QHash<QString, ClaimSubmission>> latestByClaim(QStringList claimIds) override;
  QCoro::Task<> readRefused(ClaimSubmission submission) override;

  static void applyRemote(Connection& c, const Json& row);

 private:
  Database& db_;
  SyncContract& sync_;
  ClinicSession& session_;
  Permissions& permissions_;
  PushNow pushNow_;
  SyncNow syncNow_;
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
  // With `filedDigest` (filedContentDigest of the claim as its desk showed
  // it), the server files the claim only where it holds that content.
  QCoro::Task<TaminSubmitResult> submit(QString claimId, QString submissionId,
                                        std::optional<QString> filedDigest = std::nullopt);
  // The function through `backend`: any answer it gave comes back with its
  // status; only a call that got none throws. Each call is one filing sent
  // by a member, and goes to the insurer once.
  static QCoro::Task<Answer> callThrough(BackendClient& backend, Json body);

 private:
  Call call_;
};

}  // namespace qiv
