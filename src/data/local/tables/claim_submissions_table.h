#pragma once

#include "data/local/table.h"
#include "domain/entities/ledger_entry_columns.h"

namespace qiv {

QIV_DECLARE_TABLE(ClaimSubmissionsTable, "claim_submissions", ClaimSubmissionRow, ClaimSubmissionsCompanion,
                  QIV_CLAIM_SUBMISSIONS_COLUMNS,
                  /* The change set of a new row: the required columns, in column order; the others stay absent. */
                  static ClaimSubmissionsCompanion insert(QString id, QString claimId, QString clinicId,
                                                          DateTime updatedAt);)

}  // namespace qiv
