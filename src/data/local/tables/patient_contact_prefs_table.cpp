/*
 * Builds the change set of a new patient_contact_prefs row from its five required values. None of
 * them is a preference, so those columns stay absent until the caller sets them. The doubled
 * "Table" in the class name matches the header.
 */
#include "data/local/tables/patient_contact_prefs_table.h"

namespace qiv {

QIV_DEFINE_TABLE(PatientContactPrefsTableTable, QIV_PATIENT_CONTACT_PREFS_COLUMNS)

PatientContactPrefsTableCompanion PatientContactPrefsTableCompanion::insert(QString id, QString patientId,
                                                                            DateTime createdAt, QString clinicId,
                                                                            DateTime updatedAt) {
  PatientContactPrefsTableCompanion c;
  c.id = std::move(id);
  c.patientId = std::move(patientId);
  c.createdAt = std::move(createdAt);
  c.clinicId = std::move(clinicId);
  c.updatedAt = std::move(updatedAt);
  return c;
}

}  // namespace qiv
