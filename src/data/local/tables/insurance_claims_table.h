#pragma once

#include "data/local/table.h"

namespace qiv {

// An insurance claim: its lines as JSON in `procedures_list`, the payer, the
// member and referral numbers and the estimated split. The writers store the
// status in lower case; the default (and a pulled row's fallback) is "Draft",
// and readers take any status through ClaimStatus::normalize.
#define QIV_INSURANCE_CLAIMS_COLUMNS(C)                              \
  C(QString, id, "id", col.key())                                    \
  C(QString, patientId, "patient_id", col)                           \
  C(DateTime, claimDate, "claim_date", col)                          \
  C(QString, status, "status", col.def("Draft"))                     \
  C(double, totalAmount, "total_amount", col.def(0.0))               \
  C(QString, proceduresList, "procedures_list", col)                 \
  C(std::optional<QString>, payerName, "payer_name", col)            \
  C(std::optional<QString>, memberId, "member_id", col)              \
  C(std::optional<DateTime>, dateOfService, "date_of_service", col)  \
  C(std::optional<QString>, payerId, "payer_id", col)                \
  C(std::optional<double>, insurerShare, "insurer_share", col)       \
  C(std::optional<double>, patientShare, "patient_share", col)       \
  C(std::optional<QString>, referralNumber, "referral_number", col)  \
  C(std::optional<double>, referralCeiling, "referral_ceiling", col) \
  C(QString, clinicId, "clinic_id", col)                             \
  C(DateTime, updatedAt, "updated_at", col)                          \
  C(bool, deleted, "deleted", col.def(false))
QIV_DECLARE_TABLE(InsuranceClaimsTable, "insurance_claims", InsuranceClaimRow, InsuranceClaimsCompanion,
                  QIV_INSURANCE_CLAIMS_COLUMNS,
                  /* The change set of a new row: the required columns, in column order; the others stay absent. */
                  static InsuranceClaimsCompanion insert(QString id, QString patientId, DateTime claimDate,
                                                         QString proceduresList, QString clinicId, DateTime updatedAt);)

}  // namespace qiv
