#pragma once

#include "data/local/table.h"
#include "domain/entities/ledger_entry_columns.h"

namespace qiv {

QIV_DECLARE_TABLE(InsuranceClaimsTable, "insurance_claims", InsuranceClaimRow, InsuranceClaimsCompanion,
                  QIV_INSURANCE_CLAIMS_COLUMNS,
                  /* The change set of a new row: the required columns, in column order; the others stay absent. */
                  static InsuranceClaimsCompanion insert(QString id, QString patientId, DateTime claimDate,
                                                         QString proceduresList, QString clinicId, DateTime updatedAt);)

}  // namespace qiv
