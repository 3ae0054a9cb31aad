/*
 * Defines the clinical_problems table and the factory that starts a new problem for a patient.
 */
#include "data/local/tables/clinical_problems_table.h"

namespace qiv {

QIV_DEFINE_TABLE(ClinicalProblemsTable, QIV_CLINICAL_PROBLEMS_COLUMNS)

ClinicalProblemsCompanion ClinicalProblemsCompanion::insert(QString id, QString patientId, DateTime createdAt,
                                                            QString clinicId, DateTime updatedAt) {
  ClinicalProblemsCompanion c;
  c.id = std::move(id);
  c.patientId = std::move(patientId);
  // A new row needs both timestamps; updatedAt is not derived from createdAt when they are equal.
  c.createdAt = std::move(createdAt);
  c.clinicId = std::move(clinicId);
  c.updatedAt = std::move(updatedAt);
  return c;
}

}  // namespace qiv
