// The stand-in's electronic claim filing ("tamin-submit-claim"). It checks
// what the hosted function checks (a signed-in member of the claim's clinic
// who may write patient records, a filing it holds for that claim, and, where
// the desk names the content it files, that the claim held here is that
// content) and then answers as its insurer link is set: not configured by
// default. The payer's later answers are written by `answerFiling`.

#include "domain/insurance/filed_content.h"
#include "local_backend/standin_filters.h"
#include "local_backend/standin_impl.h"

namespace qiv::local_backend {

namespace {

StandInResponse filingRefusal(int status, const char* code) { return jsonResponse(status, Json{{"error", code}}); }

bool liveFilingRow(const std::optional<Json>& row) { return row && !jsonBool(*row, "deleted"); }

}  // namespace

std::optional<StandInResponse> BackendStandIn::Impl::filingFunction(const StandInCaller& caller, const QString& name,
                                                                    const Json& body) {
  if (name != u"tamin-submit-claim") return std::nullopt;
  if (caller.anon || caller.clinicId.isEmpty() || caller.deviceHeld) return filingRefusal(401, "unauthorized");
  const auto member = membershipOf(caller.userId);
  if (!member || !memberHoldsRight(*member, Capability::patientRecordsWrite)) return filingRefusal(403, "forbidden");

  const QString submissionId = jsonString(body, "submissionId");
  const QString claimId = jsonString(body, "claimId");
  if (submissionId.isEmpty() || claimId.isEmpty()) return filingRefusal(400, "invalid_input");
  // A desk of an older release names no content: it files the claim held here.
  const auto digest = body.find("filedDigest");
  const bool named = digest != body.end();
  if (named && (!digest->is_string() || digest->get<QString>().isEmpty())) return filingRefusal(400, "invalid_input");
  const auto claim = storedRow(QStringLiteral("insurance_claims"), claimId);
  // A claim of another clinic reads as one it does not hold: nothing tells it exists.
  if (!liveFilingRow(claim) || clinicOfRow(QStringLiteral("insurance_claims"), *claim) != caller.clinicId)
    return filingRefusal(404, "claim_not_found");
  const auto filing = storedRow(QStringLiteral("claim_submissions"), submissionId);
  if (!liveFilingRow(filing) || jsonString(*filing, "claim_id") != claimId ||
      clinicOfRow(QStringLiteral("claim_submissions"), *filing) != caller.clinicId)
    return filingRefusal(404, "submission_not_found");

  // The claim held here is not the one the desk filed (another device changed
  // it since that desk read it): nothing goes to the insurer, and the filing
  // is taken off the log, so that no desk shows it awaiting the payer.
  if (named && filedContentDigest(InsuranceClaim::fromJson(*claim)) != digest->get<QString>()) {
    Json takenOff = *filing;
    takenOff["deleted"] = true;
    takenOff["updated_at"] = nowIso();
    writeRow(QStringLiteral("claim_submissions"), std::move(takenOff), QStringLiteral("UPDATE"), *filing);
    return filingRefusal(409, "claim_changed");
  }

  const int status = q->taminStatus_;
  if (status == 200) {
    // Taken for transmission: the filing carries its time; the payer's answer comes later.
    Json taken = *filing;
    if (!taken.contains("submitted_at") || taken["submitted_at"].is_null()) taken["submitted_at"] = nowIso();
    taken["updated_at"] = nowIso();
    writeRow(QStringLiteral("claim_submissions"), std::move(taken), QStringLiteral("UPDATE"), *filing);
  }
  if (q->taminBody_.is_string()) {
    StandInResponse text;
    text.status = status;
    text.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/plain; charset=utf-8")));
    text.body = jsonText(q->taminBody_).toUtf8();
    return text;
  }
  return jsonResponse(status, q->taminBody_);
}

}  // namespace qiv::local_backend
