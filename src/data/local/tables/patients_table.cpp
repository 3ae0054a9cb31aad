/*
 * Builds the change set of a new patients row from its six required values. First name comes
 * before last name; both are QString, so a swap would compile and be stored.
 */
#include "data/local/tables/patients_table.h"

namespace qiv {

QIV_DEFINE_TABLE(PatientsTable, QIV_PATIENTS_COLUMNS)

PatientsCompanion PatientsCompanion::insert(QString id, QString firstName, QString lastName, QString clinicId,
                                            DateTime createdAt, DateTime updatedAt) {
  PatientsCompanion c;
  c.id = std::move(id);
  c.firstName = std::move(firstName);
  c.lastName = std::move(lastName);
  c.clinicId = std::move(clinicId);
  c.createdAt = std::move(createdAt);
  c.updatedAt = std::move(updatedAt);
  return c;
}

}  // namespace qiv
