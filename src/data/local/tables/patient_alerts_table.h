#pragma once

#include "data/local/table.h"
#include "domain/entities/patient_columns.h"

namespace qiv {

QIV_DECLARE_TABLE(PatientAlertsTable, "patient_alerts", PatientAlertRow, PatientAlertsCompanion,
                  QIV_PATIENT_ALERTS_COLUMNS, /* The change set of a new row: the required columns, in column order; the
                                                 others stay absent. */
                  static PatientAlertsCompanion insert(QString id, QString patientId, QString label, DateTime createdAt,
                                                       QString clinicId, DateTime updatedAt);)

}  // namespace qiv
