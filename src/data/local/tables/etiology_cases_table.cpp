/*
 * Defines the etiology_cases table and the factory that opens a case from a patient's presenting
 * complaint.
 */
#include "data/local/tables/etiology_cases_table.h"

namespace qiv {

QIV_DEFINE_TABLE(EtiologyCasesTable, QIV_ETIOLOGY_CASES_COLUMNS)

EtiologyCasesCompanion EtiologyCasesCompanion::insert(QString id, QString patientId, QString presentingComplaint,
                                                      QString clinicId, DateTime createdAt, DateTime updatedAt) {
  EtiologyCasesCompanion c;
  c.id = std::move(id);
  c.patientId = std::move(patientId);
  c.presentingComplaint = std::move(presentingComplaint);
  // Here clinicId precedes both timestamps, unlike tables where createdAt comes first, so check
  // the order when copying a call.
  c.clinicId = std::move(clinicId);
  c.createdAt = std::move(createdAt);
  c.updatedAt = std::move(updatedAt);
  return c;
}

}  // namespace qiv
