/*
 * Defines the insurance_claims table and the factory for a patient's new claim, with its date and
 * procedures.
 */
#include "data/local/tables/insurance_claims_table.h"

namespace qiv {

QIV_DEFINE_TABLE(InsuranceClaimsTable, QIV_INSURANCE_CLAIMS_COLUMNS)

InsuranceClaimsCompanion InsuranceClaimsCompanion::insert(QString id, QString patientId, DateTime claimDate,
                                                          QString proceduresList, QString clinicId,
                                                          DateTime updatedAt) {
  InsuranceClaimsCompanion c;
  c.id = std::move(id);
  c.patientId = std::move(patientId);
  c.claimDate = std::move(claimDate);
  // proceduresList is one string, not a container; it is stored unparsed, so its format is up to
  // the caller.
  c.proceduresList = std::move(proceduresList);
  c.clinicId = std::move(clinicId);
  c.updatedAt = std::move(updatedAt);
  return c;
}

}  // namespace qiv
