/*
 * Records a claim's filing locally, gets it to the backend and asks a backend function to submit
 * the claim. createPending writes the pending row and queues its upload, deliver pushes and tells
 * whether the filing and its claim have both left the queue, and submit, which looks at neither
 * the database nor the queue, makes the call and sorts its answer. Changes made on the backend
 * reach the local table through applyRemote, and latestByClaim reads them from there.
 */
#include "data/insurance/offline_claim_submission_repository.h"

#include "backend/backend_client.h"
#include "core/errors/app_exception.h"
#include "core/errors/backend_errors.h"
#include "core/utils/app_logger.h"
#include "data/access/permissions.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/tables/claim_submissions_table.h"
#include "data/local/tables/insurance_claims_table.h"
#include "data/session/clinic_session.h"
#include "data/sync/pulled_row_start.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_contract.h"
#include "domain/entities/entity_json.h"
#include "domain/insurance/claim_errors.h"

namespace qiv {
namespace {

const QString kSubmissionsTable = QString::fromLatin1(ClaimSubmissionRepository::kRemoteTable);
const QString kClaims = QString::fromLatin1(ClaimRepository::kRemoteTable);
const QString kOfflineClaimSubmissionRepositoryTag = QStringLiteral("Tamin");

}  // namespace

OfflineClaimSubmissionRepository::OfflineClaimSubmissionRepository(Database& db, SyncContract& sync,
                                                                   ClinicSession& session, Permissions& permissions,
                                                                   PushNow pushNow, SyncNow syncNow)
    : db_(db),
      sync_(sync),
      session_(session),
      permissions_(permissions),
      pushNow_(std::move(pushNow)),
      syncNow_(std::move(syncNow)) {
  sync_.registerHandler(
      std::make_shared<FunctionSyncHandler>(kSubmissionsTable, &OfflineClaimSubmissionRepository::applyRemote));
}

QCoro::Task<> OfflineClaimSubmissionRepository::createPending(ClaimSubmission submission) {
  sync_.assertCanWrite(kSubmissionsTable);
  // The check is made up front but applied inside the write, against the patient the claim is
  // stored under at that moment.
  const WriteCheck check = permissions_.writeCheck();
  const ClaimSubmissionRow row{.id = submission.id,
                               .claimId = submission.claimId,
                               .payer = submission.payer,
                               .submissionRef = std::nullopt,
                               .submittedAt = std::nullopt,
                               .responseStatus = QStringLiteral("pending"),
                               .responseMessage = std::nullopt,
                               .clinicId = session_.clinicId,
                               .updatedAt = SyncClock::now().truncatedToSeconds(),
                               .deleted = false};
  // The payer's answer columns are the backend's: the device never sends them.
  Json payload = row.toWire();
  // response_status stays in the payload, so the upload says "pending" just as the local row does.
  for (const char* answer : {"submission_ref", "submitted_at", "response_message"}) payload.erase(answer);
  co_await sync_.enqueueUpsert(kSubmissionsTable, row.id, std::move(payload), [check, row](Connection& c) {
    // The claim is read in the same unit as the insert, so one removed meanwhile stops the filing
    // before its row is written.
    const auto claim = c.selectOne<InsuranceClaimsTable>(QStringLiteral("WHERE id = ? AND deleted = 0"), {row.claimId});
    if (!claim) throw ClaimChangedException(std::nullopt);
    check.requireWithinDoctorScope(c, Capability::patientRecordsWrite, claim->patientId);
    ClaimSubmissionsCompanion change =
        ClaimSubmissionsCompanion::insert(row.id, row.claimId, row.clinicId, row.updatedAt);
    change.payer = row.payer;
    change.responseStatus = row.responseStatus;
    change.deleted = false;
    c.insertOrUpdate(change);
  });
}

QCoro::Task<bool> OfflineClaimSubmissionRepository::deliver(ClaimSubmission submission) {
  // The backend files only what it holds: the filing and its claim go first.
  if (pushNow_) {
    // A failed push is logged and not passed on: the answer rests on what is still queued, so a
    // push that threw after sending both rows still yields true.
    try {
      co_await pushNow_();
    } catch (const std::exception& e) {
      AppLogger::warning(kOfflineClaimSubmissionRepositoryTag,
                         QStringLiteral("filing push failed: ") + errorLogText(e));
    }
  }
  // Either row still queued means false: a filing that went out while its claim waits is not ready
  // to submit.
  if (co_await sync_.hasPending(kSubmissionsTable, submission.id)) co_return false;
  co_return !(co_await sync_.hasPending(kClaims, submission.claimId));
}

QCoro::Task<QHash<QString, ClaimSubmission>> OfflineClaimSubmissionRepository::latestByClaim(QStringList claimIds) {
  if (claimIds.isEmpty()) co_return QHash<QString, ClaimSubmission>();
  co_return co_await db_.run([claimIds](Connection& c) {
    QHash<QString, ClaimSubmission> out;
    QString marks;
    SqlParams params;
    for (const QString& id : claimIds) {
      marks += marks.isEmpty() ? QStringLiteral("?") : QStringLiteral(", ?");
      params.push_back(id);
    }
    // Rows come oldest first and insert replaces the value under an existing key, so the newest
    // filing wins: pending at 10:00 and rejected at 10:05 leaves rejected. A claim without a
    // filing gets no entry.
    for (const auto& row : c.selectRows<ClaimSubmissionsTable>(
             QStringLiteral("WHERE claim_id IN (%1) AND deleted = 0 ORDER BY updated_at").arg(marks), params))
      out.insert(row.claimId, ClaimSubmission{row.id, row.claimId, row.payer, row.submissionRef, row.responseStatus});
    return out;
  });
}

QCoro::Task<> OfflineClaimSubmissionRepository::readRefused(ClaimSubmission submission) {
  if (!syncNow_) co_return;
  try {
    // This is a general sync, not a read of one row: the submission only names the log line, and a
    // failure is logged without reaching the caller.
    co_await syncNow_();
  } catch (const std::exception& e) {
    AppLogger::warning(kOfflineClaimSubmissionRepositoryTag, QStringLiteral("reading a refused filing again failed: ") +
                                                                 submission.id + QStringLiteral(": ") +
                                                                 errorLogText(e));
  }
}

void OfflineClaimSubmissionRepository::applyRemote(Connection& c, const Json& row) {
  const auto pulled =
      startPulledRow<ClaimSubmissionsTable>(c, row, {kOfflineClaimSubmissionRepositoryTag, QStringLiteral("filing")});
  if (!pulled) return;
  const auto& stored = pulled->stored;
  // Of the columns set here only clinic_id falls back to the stored row; a missing payer or
  // response_status takes a fixed default instead.
  ClaimSubmissionsCompanion change = ClaimSubmissionsCompanion::insert(
      pulled->id, jsonString(row, "claim_id"),
      jsonOptString(row, "clinic_id").value_or(stored ? stored->clinicId : QString()), pulled->updatedAt);
  change.payer = jsonOptString(row, "payer").value_or(QStringLiteral("tamin"));
  change.submissionRef = jsonOptString(row, "submission_ref");
  change.submittedAt = jsonOptInstant(row, "submitted_at");
  change.responseStatus = jsonOptString(row, "response_status").value_or(QStringLiteral("pending"));
  change.responseMessage = jsonOptString(row, "response_message");
  change.deleted = jsonFlag(row, "deleted");
  pulled->write(c, change);
}

QCoro::Task<TaminSubmitResult> TaminClaimService::submit(QString claimId, QString submissionId,
                                                         std::optional<QString> filedDigest) {
  Json body{{"submissionId", submissionId}, {"claimId", claimId}};
  if (filedDigest) body["filedDigest"] = *filedDigest;
  Answer answer;
  try {
    answer = co_await call_(std::move(body));
  } catch (const std::exception& e) {
    AppLogger::info(kOfflineClaimSubmissionRepositoryTag,
                    QStringLiteral("tamin-submit-claim failed: ") + errorLogText(e));
    // A call that throws becomes a failure result with its text, so the caller gets a result here
    // too and no exception.
    co_return TaminSubmitResult{false, false, errorText(e)};
  }
  if (answer.status == 200) co_return TaminSubmitResult{true, false, std::nullopt};
  std::optional<QString> error;
  // An object without an error field, an empty string and a null body all leave error unset; an
  // error that isn't a string is passed on as JSON text.
  if (answer.data.is_object()) {
    if (const auto it = answer.data.find("error"); it != answer.data.end() && !it->is_null())
      error = it->is_string() ? it->get<QString>() : toJsonText(*it);
  } else if (answer.data.is_string()) {
    if (QString text = answer.data.get<QString>(); !text.isEmpty()) error = std::move(text);
  } else if (!answer.data.is_null()) {
    error = toJsonText(answer.data);
  }
  // The second flag marks 501 and 503. The last one needs both 409 and the exact text
  // claim_changed, so a 409 with another error, or with none, leaves it off.
  co_return TaminSubmitResult{false, answer.status == 503 || answer.status == 501, error,
                              answer.status == 409 && error == u"claim_changed"};
}

QCoro::Task<TaminClaimService::Answer> TaminClaimService::callThrough(BackendClient& backend, Json body) {
  try {
    const FunctionResponse r =
        co_await backend.functions().invoke(QStringLiteral("tamin-submit-claim"), body, FunctionOptions::once());
    co_return Answer{r.data, r.status};
  } catch (const FunctionCallException& e) {
    // Status 0 is rethrown for the caller to handle; a refusal with a status becomes an Answer,
    // since submit needs the number to tell 409, 501 and 503 apart.
    if (e.status() == 0) throw;
    co_return Answer{e.body(), e.status()};
  }
}

}  // namespace qiv
