#pragma once

#include "data/local/table.h"

namespace qiv {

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
QIV_DECLARE_TABLE(PayerContractsTable, "payer_contracts", PayerContractRow, PayerContractsCompanion,
                  QIV_PAYER_CONTRACTS_COLUMNS,
                  /* The change set of a new row: the required columns, in column order; the others stay absent. */
                  static PayerContractsCompanion insert(QString id, QString payerId, QString clinicId,
                                                        DateTime updatedAt);)

}  // namespace qiv
