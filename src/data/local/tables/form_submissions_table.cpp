/*
 * Defines the form_submissions table and the factory for a patient's new submission against a form
 * template.
 */
#include "data/local/tables/form_submissions_table.h"

namespace qiv {

QIV_DEFINE_TABLE(FormSubmissionsTable, QIV_FORM_SUBMISSIONS_COLUMNS)

FormSubmissionsCompanion FormSubmissionsCompanion::insert(QString id, QString patientId, QString templateId,
                                                          QString templateCode, DateTime createdAt, QString clinicId,
                                                          DateTime updatedAt) {
  FormSubmissionsCompanion c;
  c.id = std::move(id);
  c.patientId = std::move(patientId);
  c.templateId = std::move(templateId);
  // The template's code is stored beside its id, and nothing here checks that the two agree, so
  // take both from the same template.
  c.templateCode = std::move(templateCode);
  c.createdAt = std::move(createdAt);
  c.clinicId = std::move(clinicId);
  c.updatedAt = std::move(updatedAt);
  return c;
}

}  // namespace qiv
