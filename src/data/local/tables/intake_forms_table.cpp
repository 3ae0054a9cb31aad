/*
 * Builds the change set of a new intake_forms row from five required values. A column insert does
 * not assign stays absent, which differs from set to null.
 */
#include "data/local/tables/intake_forms_table.h"

namespace qiv {

QIV_DEFINE_TABLE(IntakeFormsTable, QIV_INTAKE_FORMS_COLUMNS)

IntakeFormsCompanion IntakeFormsCompanion::insert(QString id, QString patientId, DateTime createdAt, QString clinicId,
                                                  DateTime updatedAt) {
  IntakeFormsCompanion c;
  c.id = std::move(id);
  c.patientId = std::move(patientId);
  c.createdAt = std::move(createdAt);
  c.clinicId = std::move(clinicId);
  c.updatedAt = std::move(updatedAt);
  return c;
}

}  // namespace qiv
