#pragma once

#include "data/local/table.h"

namespace qiv {

// One pathology consult: what was sent, the answer and its parsed sections,
// and the pictures (images_json, read by PathologyImageInfo::decodeList).
#define QIV_PATHOLOGY_CASES_COLUMNS(C)                                  \
  C(QString, id, "id", col.key())                                       \
  C(QString, patientId, "patient_id", col)                              \
  C(std::optional<QString>, clinicalNote, "clinical_note", col)         \
  C(std::optional<QString>, reasonForStudy, "reason_for_study", col)    \
  C(std::optional<QString>, patientAge, "patient_age", col)             \
  C(std::optional<QString>, patientSex, "patient_sex", col)             \
  C(std::optional<QString>, resultText, "result_text", col)             \
  C(std::optional<QString>, findings, "findings", col)                  \
  C(std::optional<QString>, impression, "impression", col)              \
  C(std::optional<QString>, differentialJson, "differential_json", col) \
  C(std::optional<QString>, recommendations, "recommendations", col)    \
  C(std::optional<QString>, imagesJson, "images_json", col)             \
  C(QString, clinicId, "clinic_id", col)                                \
  C(DateTime, createdAt, "created_at", col)                             \
  C(DateTime, updatedAt, "updated_at", col)                             \
  C(bool, deleted, "deleted", col.def(false))
QIV_DECLARE_TABLE(PathologyCasesTable, "pathology_cases", PathologyCaseRow, PathologyCasesCompanion,
                  QIV_PATHOLOGY_CASES_COLUMNS,
                  /* The change set of a new row: the required columns, in column order; the others stay absent. */
                  static PathologyCasesCompanion insert(QString id, QString patientId, QString clinicId,
                                                        DateTime createdAt, DateTime updatedAt);)

}  // namespace qiv
