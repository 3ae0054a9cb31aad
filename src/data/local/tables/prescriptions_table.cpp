/*
 * Defines the prescriptions table and assembles the change set a new prescription starts from.
 */
#include "data/local/tables/prescriptions_table.h"

namespace qiv {

QIV_DEFINE_TABLE(PrescriptionsTable, QIV_PRESCRIPTIONS_COLUMNS)

PrescriptionsCompanion PrescriptionsCompanion::insert(QString id, QString patientId, DateTime date,
                                                      QString medicationsJson, QString doctorName, QString clinicId,
                                                      DateTime updatedAt) {
  // The by-value arguments are moved in, unchecked: medicationsJson is stored as the caller wrote
  // it, not parsed. Swapped texts, such as doctorName and clinicId, still compile.
  PrescriptionsCompanion c;
  c.id = std::move(id);
  c.patientId = std::move(patientId);
  c.date = std::move(date);
  c.medicationsJson = std::move(medicationsJson);
  c.doctorName = std::move(doctorName);
  c.clinicId = std::move(clinicId);
  c.updatedAt = std::move(updatedAt);
  return c;
}

}  // namespace qiv
