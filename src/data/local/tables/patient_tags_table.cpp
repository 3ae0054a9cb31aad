/*
 * Builds the change set of a new patient_tags row from its six required values. No lookup is made
 * for the same label on the same patient, so duplicates are not detected here.
 */
#include "data/local/tables/patient_tags_table.h"

namespace qiv {

QIV_DEFINE_TABLE(PatientTagsTable, QIV_PATIENT_TAGS_COLUMNS)

PatientTagsCompanion PatientTagsCompanion::insert(QString id, QString patientId, QString label, DateTime createdAt,
                                                  QString clinicId, DateTime updatedAt) {
  PatientTagsCompanion c;
  c.id = std::move(id);
  c.patientId = std::move(patientId);
  c.label = std::move(label);
  c.createdAt = std::move(createdAt);
  c.clinicId = std::move(clinicId);
  c.updatedAt = std::move(updatedAt);
  return c;
}

}  // namespace qiv
