/*
 * Builds the change set of a new lab_cases row, to which copyWith can then add the author.
 */
#include "data/local/tables/lab_cases_table.h"

namespace qiv {

QIV_DEFINE_TABLE(LabCasesTable, QIV_LAB_CASES_COLUMNS)

LabCasesCompanion LabCasesCompanion::insert(QString id, QString patientId, QString labName, DateTime sentDate,
                                            DateTime expectedReturnDate, DateTime createdAt, QString clinicId,
                                            DateTime updatedAt) {
  LabCasesCompanion c;
  c.id = std::move(id);
  c.patientId = std::move(patientId);
  c.labName = std::move(labName);
  // Three DateTime arguments follow each other here: sent, expected back, created. Their order is
  // not checked.
  c.sentDate = std::move(sentDate);
  c.expectedReturnDate = std::move(expectedReturnDate);
  c.createdAt = std::move(createdAt);
  c.clinicId = std::move(clinicId);
  c.updatedAt = std::move(updatedAt);
  return c;
}

// Works on a copy, so the change set it is called on stays as it was.
LabCasesCompanion LabCasesCompanion::copyWith(Value<QString> createdBy) const {
  LabCasesCompanion c = *this;
  // Without this test an absent argument would erase an author set earlier.
  if (createdBy.isPresent()) c.createdBy = std::move(createdBy);
  return c;
}

}  // namespace qiv
