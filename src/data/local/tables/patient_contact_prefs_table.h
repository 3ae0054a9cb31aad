#pragma once

#include "data/local/table.h"
#include "domain/entities/patient_columns.h"

namespace qiv {

QIV_DECLARE_TABLE(PatientContactPrefsTableTable, "patient_contact_prefs", PatientContactPrefsRow,
                  PatientContactPrefsTableCompanion,
                  QIV_PATIENT_CONTACT_PREFS_COLUMNS, /* The change set of a new row: the required columns, in column
                                                        order; the others stay absent. */
                  static PatientContactPrefsTableCompanion insert(QString id, QString patientId, DateTime createdAt,
                                                                  QString clinicId, DateTime updatedAt);)

}  // namespace qiv
