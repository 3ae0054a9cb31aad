/*
 * Builds the change set of a new pathology_cases row from its five required values. The clinic
 * stands before the two times, which are neighbours of one type: creation first, then update.
 */
#include "data/local/tables/pathology_cases_table.h"

namespace qiv {

QIV_DEFINE_TABLE(PathologyCasesTable, QIV_PATHOLOGY_CASES_COLUMNS)

PathologyCasesCompanion PathologyCasesCompanion::insert(QString id, QString patientId, QString clinicId,
                                                        DateTime createdAt, DateTime updatedAt) {
  PathologyCasesCompanion c;
  c.id = std::move(id);
  c.patientId = std::move(patientId);
  c.clinicId = std::move(clinicId);
  c.createdAt = std::move(createdAt);
  c.updatedAt = std::move(updatedAt);
  return c;
}

}  // namespace qiv
