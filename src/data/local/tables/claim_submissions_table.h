#pragma once

#include "data/local/table.h"

namespace qiv {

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
QIV_DECLARE_TABLE(ClaimSubmissionsTable, "claim_submissions", ClaimSubmissionRow, ClaimSubmissionsCompanion,
                  QIV_CLAIM_SUBMISSIONS_COLUMNS,
                  /* The change set of a new row: the required columns, in column order; the others stay absent. */
                  static ClaimSubmissionsCompanion insert(QString id, QString claimId, QString clinicId,
                                                          DateTime updatedAt);)

}  // namespace qiv
