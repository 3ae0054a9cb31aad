/*
 * Builds the change set of a new patient_alerts row from its six required values. The label is
 * taken as it comes: an empty one is still a present value, not an absent one.
 */
#include "data/local/tables/patient_alerts_table.h"

namespace qiv {

QIV_DEFINE_TABLE(PatientAlertsTable, QIV_PATIENT_ALERTS_COLUMNS)

PatientAlertsCompanion PatientAlertsCompanion::insert(QString id, QString patientId, QString label, DateTime createdAt,
                                                      QString clinicId, DateTime updatedAt) {
  PatientAlertsCompanion c;
  c.id = std::move(id);
  c.patientId = std::move(patientId);
  c.label = std::move(label);
  c.createdAt = std::move(createdAt);
  c.clinicId = std::move(clinicId);
  c.updatedAt = std::move(updatedAt);
  return c;
}

}  // namespace qiv
