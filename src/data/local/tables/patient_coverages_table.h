#pragma once

#include "data/local/table.h"

namespace qiv {

// A patient's insurance policies. The expiry is a plain instant, not a calendar day; a policy
// of a household head with covers_family also covers the other members.
#define QIV_PATIENT_COVERAGES_COLUMNS(C)                         \
  C(QString, id, "id", col.key())                                \
  C(QString, patientId, "patient_id", col)                       \
  C(QString, payerId, "payer_id", col)                           \
  C(QString, payerNameEn, "payer_name_en", col.def(""))          \
  C(QString, payerNameFa, "payer_name_fa", col.def(""))          \
  C(QString, kind, "kind", col.def("basic"))                     \
  C(std::optional<QString>, memberId, "member_id", col)          \
  C(std::optional<QString>, policyNumber, "policy_number", col)  \
  C(std::optional<DateTime>, expiryDate, "expiry_date", col)     \
  C(std::optional<double>, annualCeiling, "annual_ceiling", col) \
  C(std::optional<QString>, notes, "notes", col)                 \
  C(bool, active, "active", col.def(true))                       \
  C(bool, coversFamily, "covers_family", col.def(false))         \
  C(QString, clinicId, "clinic_id", col)                         \
  C(DateTime, updatedAt, "updated_at", col)                      \
  C(bool, deleted, "deleted", col.def(false))
QIV_DECLARE_TABLE(PatientCoveragesTable, "patient_coverages", PatientCoverageRow, PatientCoveragesCompanion,
                  QIV_PATIENT_COVERAGES_COLUMNS, /* The change set of a new row: the required columns, in column order;
                                                    the others stay absent. */
                  static PatientCoveragesCompanion insert(QString id, QString patientId, QString payerId,
                                                          QString clinicId, DateTime updatedAt);)

}  // namespace qiv
