/*
 * Defines the claim_submissions table and the factory that links a new submission to its claim.
 */
#include "data/local/tables/claim_submissions_table.h"

namespace qiv {

QIV_DEFINE_TABLE(ClaimSubmissionsTable, QIV_CLAIM_SUBMISSIONS_COLUMNS)

ClaimSubmissionsCompanion ClaimSubmissionsCompanion::insert(QString id, QString claimId, QString clinicId,
                                                            DateTime updatedAt) {
  ClaimSubmissionsCompanion c;
  c.id = std::move(id);
  // claimId is not looked up here; the caller supplies an existing claim's id.
  c.claimId = std::move(claimId);
  c.clinicId = std::move(clinicId);
  c.updatedAt = std::move(updatedAt);
  return c;
}

}  // namespace qiv
