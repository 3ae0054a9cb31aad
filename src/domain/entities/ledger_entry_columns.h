#pragma once

// The columns of the patients' accounts, claims, cover, payment requests and printed receipts:
// the store declares its tables from these lists (data/local/tables) and the
// records write their row form from them (row_form.h). A column is (field
// type, field name, SQL name, the store's options as data/local/table.h reads them).

// One charge, payment or adjustment on a patient's account. The id's prefix
// ("tp-", "claim-", "pr-", "rev-") carries meaning for the ledger's rules. A
// balance is the Charge amounts minus all others over the rows not deleted,
// summed in Money. A line made from a catalog procedure keeps its code, so
// that each screen and paper names it in its own language.
#define QIV_LEDGER_ENTRIES_COLUMNS(C)                              \
  C(QString, id, "id", col.key())                                  \
  C(QString, patientId, "patient_id", col)                         \
  C(QString, type, "type", col)                                    \
  C(double, amount, "amount", col)                                 \
  C(DateTime, date, "date", col)                                   \
  C(QString, description, "description", col)                      \
  C(std::optional<QString>, providerId, "provider_id", col)        \
  C(std::optional<QString>, createdBy, "created_by", col.author()) \
  C(QString, clinicId, "clinic_id", col)                           \
  C(DateTime, updatedAt, "updated_at", col)                        \
  C(bool, deleted, "deleted", col.def(false))                      \
  C(std::optional<QString>, procedureCode, "procedure_code", col)

// An insurance claim: its lines as JSON in `procedures_list`, the payer, the
// member and referral numbers and the estimated split. The total and the
// split are the sums of the lines' fees and shares: a merge of the lines
// sets them from the merged lines. The writers store the
// status in lower case; the default (and a pulled row's fallback) is "Draft",
// and readers take any status through ClaimStatus::normalize. `left_draft`
// stays on the device: set once the device stored the claim past its draft
// (or paid), and never cleared, as the server keeps the same mark.
#define QIV_INSURANCE_CLAIMS_COLUMNS(C)                                                                  \
  C(QString, id, "id", col.key())                                                                        \
  C(QString, patientId, "patient_id", col)                                                               \
  C(DateTime, claimDate, "claim_date", col.calendarDay())                                                \
  C(QString, status, "status", col.def("Draft"))                                                         \
  C(double, totalAmount, "total_amount", col.def(0.0).sumOf("procedures_list", "fee"))                   \
  C(QString, proceduresList, "procedures_list", col.items("source|code+tooth"))                          \
  C(std::optional<QString>, payerName, "payer_name", col)                                                \
  C(std::optional<QString>, memberId, "member_id", col)                                                  \
  C(std::optional<DateTime>, dateOfService, "date_of_service", col.calendarDay())                        \
  C(std::optional<QString>, payerId, "payer_id", col)                                                    \
  C(std::optional<double>, insurerShare, "insurer_share", col.sumOf("procedures_list", "insurer_share")) \
  C(std::optional<double>, patientShare, "patient_share", col.sumOf("procedures_list", "patient_share")) \
  C(std::optional<QString>, referralNumber, "referral_number", col)                                      \
  C(std::optional<double>, referralCeiling, "referral_ceiling", col)                                     \
  C(QString, clinicId, "clinic_id", col)                                                                 \
  C(DateTime, updatedAt, "updated_at", col)                                                              \
  C(bool, deleted, "deleted", col.def(false))                                                            \
  C(bool, leftDraft, "left_draft", col.def(false).localOnly())

// One electronic filing of a claim. The device writes it "pending"; the
// payer's answer (status, reference, time, message) comes only from the
// backend, through the pull.
#define QIV_CLAIM_SUBMISSIONS_COLUMNS(C)                              \
  C(QString, id, "id", col.key())                                     \
  C(QString, claimId, "claim_id", col)                                \
  C(QString, payer, "payer", col.def("tamin"))                        \
  C(std::optional<QString>, submissionRef, "submission_ref", col)     \
  C(std::optional<DateTime>, submittedAt, "submitted_at", col)        \
  C(QString, responseStatus, "response_status", col.def("pending"))   \
  C(std::optional<QString>, responseMessage, "response_message", col) \
  C(QString, clinicId, "clinic_id", col)                              \
  C(DateTime, updatedAt, "updated_at", col)                           \
  C(bool, deleted, "deleted", col.def(false))

// The clinic's terms with one payer: its names, kind, the patient's share in
// percent, the default annual ceiling and per-procedure rules as JSON.
#define QIV_PAYER_CONTRACTS_COLUMNS(C)                                          \
  C(QString, id, "id", col.key())                                               \
  C(QString, payerId, "payer_id", col)                                          \
  C(QString, payerNameEn, "payer_name_en", col.def(""))                         \
  C(QString, payerNameFa, "payer_name_fa", col.def(""))                         \
  C(QString, kind, "kind", col.def("supplementary"))                            \
  C(double, patientSharePercent, "patient_share_percent", col.def(0.0))         \
  C(std::optional<double>, defaultAnnualCeiling, "default_annual_ceiling", col) \
  C(bool, requiresReferral, "requires_referral", col.def(false))                \
  C(QString, coverageRules, "coverage_rules", col.def("[]"))                    \
  C(std::optional<QString>, notes, "notes", col)                                \
  C(bool, active, "active", col.def(true))                                      \
  C(QString, clinicId, "clinic_id", col)                                        \
  C(DateTime, updatedAt, "updated_at", col)                                     \
  C(bool, deleted, "deleted", col.def(false))

// A patient's insurance policies. The expiry is a calendar day; a policy of a
// household head with covers_family also covers the other members.
#define QIV_PATIENT_COVERAGES_COLUMNS(C)                                   \
  C(QString, id, "id", col.key())                                          \
  C(QString, patientId, "patient_id", col)                                 \
  C(QString, payerId, "payer_id", col)                                     \
  C(QString, payerNameEn, "payer_name_en", col.def(""))                    \
  C(QString, payerNameFa, "payer_name_fa", col.def(""))                    \
  C(QString, kind, "kind", col.def("basic"))                               \
  C(std::optional<QString>, memberId, "member_id", col)                    \
  C(std::optional<QString>, policyNumber, "policy_number", col)            \
  C(std::optional<DateTime>, expiryDate, "expiry_date", col.calendarDay()) \
  C(std::optional<double>, annualCeiling, "annual_ceiling", col)           \
  C(std::optional<QString>, notes, "notes", col)                           \
  C(bool, active, "active", col.def(true))                                 \
  C(bool, coversFamily, "covers_family", col.def(false))                   \
  C(QString, clinicId, "clinic_id", col)                                   \
  C(DateTime, updatedAt, "updated_at", col)                                \
  C(bool, deleted, "deleted", col.def(false))

// A request sent to a patient to pay an amount; once paid it names the ledger
// payment that settled it. `status` is "pending", "paid" or "cancelled".
#define QIV_PAYMENT_REQUESTS_COLUMNS(C)                            \
  C(QString, id, "id", col.key())                                  \
  C(QString, patientId, "patient_id", col)                         \
  C(double, amount, "amount", col)                                 \
  C(QString, reference, "reference", col)                          \
  C(QString, note, "note", col.def(""))                            \
  C(QString, status, "status", col.def("pending"))                 \
  C(std::optional<QString>, ledgerEntryId, "ledger_entry_id", col) \
  C(DateTime, createdAt, "created_at", col)                        \
  C(std::optional<DateTime>, emailedAt, "emailed_at", col)         \
  C(std::optional<DateTime>, paidAt, "paid_at", col)               \
  C(std::optional<QString>, createdBy, "created_by", col.author()) \
  C(QString, clinicId, "clinic_id", col)                           \
  C(DateTime, updatedAt, "updated_at", col)                        \
  C(bool, deleted, "deleted", col.def(false))

// One row per printing of a payment receipt; the earliest tells a first print from a copy.
#define QIV_RECEIPT_PRINTS_COLUMNS(C)                                 \
  C(QString, id, "id", col.key())                                     \
  C(QString, ledgerEntryId, "ledger_entry_id", col)                   \
  C(DateTime, printedAt, "printed_at", col)                           \
  C(std::optional<QString>, printedBy, "printed_by", col.localOnly()) \
  C(QString, clinicId, "clinic_id", col)                              \
  C(DateTime, updatedAt, "updated_at", col)                           \
  C(bool, deleted, "deleted", col.def(false))
