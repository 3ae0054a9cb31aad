#pragma once

#include "data/local/table.h"

namespace qiv {

// Intakes that patients sent themselves through an intake link, waiting until staff attach them to the patient.
#define QIV_PENDING_INTAKES_COLUMNS(C)                         \
  C(QString, id, "id", col.key())                              \
  C(QString, patientId, "patient_id", col)                     \
  C(QString, chiefComplaint, "chief_complaint", col.def(""))   \
  C(QString, conditionsJson, "conditions_json", col.def("[]")) \
  C(QString, medications, "medications", col.def(""))          \
  C(QString, allergies, "allergies", col.def(""))              \
  C(bool, isSmoker, "is_smoker", col.def(false))               \
  C(bool, isPregnant, "is_pregnant", col.def(false))           \
  C(QString, notes, "notes", col.def(""))                      \
  C(DateTime, submittedAt, "submitted_at", col)                \
  C(bool, attached, "attached", col.def(false))                \
  C(QString, clinicId, "clinic_id", col)                       \
  C(DateTime, updatedAt, "updated_at", col)                    \
  C(bool, deleted, "deleted", col.def(false))
QIV_DECLARE_TABLE(PendingIntakesTable, "pending_intakes", PendingIntakeRow, PendingIntakesCompanion,
                  QIV_PENDING_INTAKES_COLUMNS,
                  /* The change set of a new row: the required columns, in column order; the others stay absent. */
                  static PendingIntakesCompanion insert(QString id, QString patientId, DateTime submittedAt,
                                                        QString clinicId, DateTime updatedAt);)

}  // namespace qiv
