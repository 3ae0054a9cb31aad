#include "domain/entities/ledger_entry.h"

#include "domain/entities/entity_json.h"

namespace qiv {

LedgerEntry LedgerEntry::fromJson(const Json& row) {
  LedgerEntry e;
  e.id = jsonString(row, "id");
  e.patientId = jsonString(row, "patient_id");
  e.type = jsonString(row, "type");
  e.amount = Money::fromReal(jsonOptDouble(row, "amount").value_or(0));
  e.date = jsonInstantOr(row, "date");
  e.description = jsonString(row, "description");
  e.providerId = jsonOptString(row, "provider_id");
  e.createdBy = jsonOptString(row, "created_by");
  return e;
}

Json LedgerEntry::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["patient_id"] = patientId;
  j["type"] = type;
  j["amount"] = amount.toReal();
  j["date"] = jsonInstant(date);
  j["description"] = description;
  j["provider_id"] = jsonOpt(providerId);
  j["created_by"] = jsonOpt(createdBy);
  return j;
}

QString InsuranceClaim::encodeProcedures(const QList<ClaimProcedure>& lines) {
  Json list = Json::array();
  for (const ClaimProcedure& line : lines) list.push_back(line.toJson());
  return toJsonText(list);
}

QList<ClaimProcedure> InsuranceClaim::decodeProcedures(const QString& text) {
  return decodeJsonText<QList<ClaimProcedure>>(text, [](const Json& value) {
    QList<ClaimProcedure> lines;
    if (!value.is_array()) return lines;
    for (const Json& e : value) lines.append(ClaimProcedure::fromJson(e));
    return lines;
  });
}

Money InsuranceClaim::totalOf(const QList<ClaimProcedure>& lines) {
  Money total;
  for (const ClaimProcedure& line : lines) total += Money::fromReal(line.fee);
  return total;
}

InsuranceClaim InsuranceClaim::fromJson(const Json& row) {
  InsuranceClaim c;
  c.id = jsonString(row, "id");
  c.patientId = jsonString(row, "patient_id");
  c.claimDate = jsonInstantOr(row, "claim_date");
  c.status = jsonString(row, "status", c.status);
  c.totalAmount = jsonDouble(row, "total_amount");
  c.proceduresList = jsonString(row, "procedures_list", c.proceduresList);
  c.payerName = jsonOptString(row, "payer_name");
  c.memberId = jsonOptString(row, "member_id");
  c.dateOfService = jsonOptInstant(row, "date_of_service");
  c.payerId = jsonOptString(row, "payer_id");
  c.insurerShare = jsonOptDouble(row, "insurer_share");
  c.patientShare = jsonOptDouble(row, "patient_share");
  c.referralNumber = jsonOptString(row, "referral_number");
  c.referralCeiling = jsonOptDouble(row, "referral_ceiling");
  return c;
}

Json InsuranceClaim::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["patient_id"] = patientId;
  j["claim_date"] = jsonInstant(claimDate);
  j["status"] = status;
  j["total_amount"] = totalAmount;
  j["procedures_list"] = proceduresList;
  j["payer_name"] = jsonOpt(payerName);
  j["member_id"] = jsonOpt(memberId);
  j["date_of_service"] = jsonInstant(dateOfService);
  j["payer_id"] = jsonOpt(payerId);
  j["insurer_share"] = jsonOpt(insurerShare);
  j["patient_share"] = jsonOpt(patientShare);
  j["referral_number"] = jsonOpt(referralNumber);
  j["referral_ceiling"] = jsonOpt(referralCeiling);
  return j;
}

QString TaminSubmissionStatus::normalize(const QString& text) {
  const QString t = text.trimmed().toLower();
  if (t == u"accepted" || t == u"rejected" || t == u"paid") return t;
  return QStringLiteral("pending");
}

ClaimSubmission ClaimSubmission::fromJson(const Json& row) {
  ClaimSubmission s;
  s.id = jsonString(row, "id");
  s.claimId = jsonString(row, "claim_id");
  s.payer = jsonString(row, "payer", s.payer);
  s.submissionRef = jsonOptString(row, "submission_ref");
  s.responseStatus = jsonString(row, "response_status", s.responseStatus);
  return s;
}

Json ClaimSubmission::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["claim_id"] = claimId;
  j["payer"] = payer;
  j["submission_ref"] = jsonOpt(submissionRef);
  j["response_status"] = responseStatus;
  return j;
}

QString PayerContract::nameFor(bool fa) const { return pickName(fa, payerNameEn, payerNameFa); }

PayerContract PayerContract::fromJson(const Json& row) {
  PayerContract c;
  c.id = jsonString(row, "id");
  c.payerId = jsonString(row, "payer_id");
  c.payerNameEn = jsonString(row, "payer_name_en");
  c.payerNameFa = jsonString(row, "payer_name_fa");
  c.kind = jsonString(row, "kind", c.kind);
  c.patientSharePercent = jsonDouble(row, "patient_share_percent");
  c.defaultAnnualCeiling = jsonOptDouble(row, "default_annual_ceiling");
  c.requiresReferral = jsonFlag(row, "requires_referral");
  c.coverageRules = jsonString(row, "coverage_rules", c.coverageRules);
  c.notes = jsonOptString(row, "notes");
  c.active = jsonFlag(row, "active", true);
  c.updatedAt = jsonInstantOr(row, "updated_at");
  return c;
}

Json PayerContract::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["payer_id"] = payerId;
  j["payer_name_en"] = payerNameEn;
  j["payer_name_fa"] = payerNameFa;
  j["kind"] = kind;
  j["patient_share_percent"] = patientSharePercent;
  j["default_annual_ceiling"] = jsonOpt(defaultAnnualCeiling);
  j["requires_referral"] = requiresReferral;
  j["coverage_rules"] = coverageRules;
  j["notes"] = jsonOpt(notes);
  j["active"] = active;
  j["updated_at"] = jsonInstant(updatedAt);
  return j;
}

QString PatientCoverage::nameFor(bool fa) const { return pickName(fa, payerNameEn, payerNameFa); }

PatientCoverage PatientCoverage::fromJson(const Json& row) {
  PatientCoverage c;
  c.id = jsonString(row, "id");
  c.patientId = jsonString(row, "patient_id");
  c.payerId = jsonString(row, "payer_id");
  c.payerNameEn = jsonString(row, "payer_name_en");
  c.payerNameFa = jsonString(row, "payer_name_fa");
  c.kind = jsonString(row, "kind", c.kind);
  c.memberId = jsonOptString(row, "member_id");
  c.policyNumber = jsonOptString(row, "policy_number");
  c.expiryDate = jsonOptInstant(row, "expiry_date");
  c.annualCeiling = jsonOptDouble(row, "annual_ceiling");
  c.notes = jsonOptString(row, "notes");
  c.active = jsonFlag(row, "active", true);
  c.coversFamily = jsonFlag(row, "covers_family");
  return c;
}

Json PatientCoverage::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["patient_id"] = patientId;
  j["payer_id"] = payerId;
  j["payer_name_en"] = payerNameEn;
  j["payer_name_fa"] = payerNameFa;
  j["kind"] = kind;
  j["member_id"] = jsonOpt(memberId);
  j["policy_number"] = jsonOpt(policyNumber);
  j["expiry_date"] = jsonInstant(expiryDate);
  j["annual_ceiling"] = jsonOpt(annualCeiling);
  j["notes"] = jsonOpt(notes);
  j["active"] = active;
  j["covers_family"] = coversFamily;
  return j;
}

PaymentRequest PaymentRequest::fromJson(const Json& row) {
  PaymentRequest p;
  p.id = jsonString(row, "id");
  p.patientId = jsonString(row, "patient_id");
  p.amount = Money::fromReal(jsonOptDouble(row, "amount").value_or(0));
  p.reference = jsonString(row, "reference");
  p.note = jsonString(row, "note");
  p.status = jsonString(row, "status", p.status);
  p.ledgerEntryId = jsonOptString(row, "ledger_entry_id");
  p.createdAt = jsonInstantOr(row, "created_at");
  p.emailedAt = jsonOptInstant(row, "emailed_at");
  p.paidAt = jsonOptInstant(row, "paid_at");
  p.createdBy = jsonOptString(row, "created_by");
  return p;
}

Json PaymentRequest::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["patient_id"] = patientId;
  j["amount"] = amount.toReal();
  j["reference"] = reference;
  j["note"] = note;
  j["status"] = status;
  j["ledger_entry_id"] = jsonOpt(ledgerEntryId);
  j["created_at"] = jsonInstant(createdAt);
  j["emailed_at"] = jsonInstant(emailedAt);
  j["paid_at"] = jsonInstant(paidAt);
  j["created_by"] = jsonOpt(createdBy);
  return j;
}

}  // namespace qiv
