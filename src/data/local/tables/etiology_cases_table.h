#pragma once

#include "data/local/table.h"

namespace qiv {

// One etiology consult: the presenting complaint with its history, the
// medical background sent with it, the answer and the pictures.
#define QIV_ETIOLOGY_CASES_COLUMNS(C)                               \
  C(QString, id, "id", col.key())                                   \
  C(QString, patientId, "patient_id", col)                          \
  C(QString, presentingComplaint, "presenting_complaint", col)      \
  C(std::optional<QString>, historyJson, "history_json", col)       \
  C(std::optional<QString>, medicalHistory, "medical_history", col) \
  C(std::optional<QString>, medications, "medications", col)        \
  C(std::optional<QString>, allergies, "allergies", col)            \
  C(std::optional<QString>, resultText, "result_text", col)         \
  C(std::optional<QString>, imagesJson, "images_json", col)         \
  C(QString, clinicId, "clinic_id", col)                            \
  C(DateTime, createdAt, "created_at", col)                         \
  C(DateTime, updatedAt, "updated_at", col)                         \
  C(bool, deleted, "deleted", col.def(false))
QIV_DECLARE_TABLE(EtiologyCasesTable, "etiology_cases", EtiologyCaseRow, EtiologyCasesCompanion,
                  QIV_ETIOLOGY_CASES_COLUMNS,
                  /* The change set of a new row: the required columns, in column order; the others stay absent. */
                  static EtiologyCasesCompanion insert(QString id, QString patientId, QString presentingComplaint,
                                                       QString clinicId, DateTime createdAt, DateTime updatedAt);)

}  // namespace qiv
