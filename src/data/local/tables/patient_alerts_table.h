#pragma once

#include "data/local/table.h"

namespace qiv {

// Medical warnings on patients, shown on the safety strip; severity is "info", "warning" or "critical".
#define QIV_PATIENT_ALERTS_COLUMNS(C)                  \
  C(QString, id, "id", col.key())                      \
  C(QString, patientId, "patient_id", col)             \
  C(QString, label, "label", col)                      \
  C(QString, severity, "severity", col.def("warning")) \
  C(DateTime, createdAt, "created_at", col)            \
  C(QString, clinicId, "clinic_id", col)               \
  C(DateTime, updatedAt, "updated_at", col)            \
  C(bool, deleted, "deleted", col.def(false))
QIV_DECLARE_TABLE(PatientAlertsTable, "patient_alerts", PatientAlertRow, PatientAlertsCompanion,
                  QIV_PATIENT_ALERTS_COLUMNS, /* The change set of a new row: the required columns, in column order; the
                                                 others stay absent. */
                  static PatientAlertsCompanion insert(QString id, QString patientId, QString label, DateTime createdAt,
                                                       QString clinicId, DateTime updatedAt);)

}  // namespace qiv
