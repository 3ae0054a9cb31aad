/*
 * Builds the change set of a new patient_coverages row, which links a patient to a payer. Both are
 * plain QString ids, and nothing here checks that either one exists.
 */
#include "data/local/tables/patient_coverages_table.h"

namespace qiv {

QIV_DEFINE_TABLE(PatientCoveragesTable, QIV_PATIENT_COVERAGES_COLUMNS)

PatientCoveragesCompanion PatientCoveragesCompanion::insert(QString id, QString patientId, QString payerId,
                                                            QString clinicId, DateTime updatedAt) {
  PatientCoveragesCompanion c;
  c.id = std::move(id);
  c.patientId = std::move(patientId);
  c.payerId = std::move(payerId);
  c.clinicId = std::move(clinicId);
  c.updatedAt = std::move(updatedAt);
  return c;
}

}  // namespace qiv
