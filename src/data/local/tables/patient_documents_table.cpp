/*
 * Builds the change set of a new patient_documents row from ids and times alone. Whatever
 * describes the document itself stays absent unless the caller sets it on the result.
 */
#include "data/local/tables/patient_documents_table.h"

namespace qiv {

QIV_DEFINE_TABLE(PatientDocumentsTable, QIV_PATIENT_DOCUMENTS_COLUMNS)

PatientDocumentsCompanion PatientDocumentsCompanion::insert(QString id, QString patientId, DateTime createdAt,
                                                            QString clinicId, DateTime updatedAt) {
  PatientDocumentsCompanion c;
  c.id = std::move(id);
  c.patientId = std::move(patientId);
  c.createdAt = std::move(createdAt);
  c.clinicId = std::move(clinicId);
  c.updatedAt = std::move(updatedAt);
  return c;
}

}  // namespace qiv
