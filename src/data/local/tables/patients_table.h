#pragma once

#include "data/local/table.h"
#include "domain/entities/patient_columns.h"

namespace qiv {

QIV_DECLARE_TABLE(PatientsTable, "patients", PatientRow, PatientsCompanion,
                  QIV_PATIENTS_COLUMNS, /* The change set of a new row: the required columns, in column order; the
                                           others stay absent. */
                  static PatientsCompanion insert(QString id, QString firstName, QString lastName, QString clinicId,
                                                  DateTime createdAt, DateTime updatedAt);)

}  // namespace qiv
