#pragma once

#include "data/local/table.h"

namespace qiv {

// Free labels on patients, one row per label on one patient; a null colour lets the screens pick one.
#define QIV_PATIENT_TAGS_COLUMNS(C)              \
  C(QString, id, "id", col.key())                \
  C(QString, patientId, "patient_id", col)       \
  C(QString, label, "label", col)                \
  C(std::optional<QString>, color, "color", col) \
  C(DateTime, createdAt, "created_at", col)      \
  C(QString, clinicId, "clinic_id", col)         \
  C(DateTime, updatedAt, "updated_at", col)      \
  C(bool, deleted, "deleted", col.def(false))
QIV_DECLARE_TABLE(PatientTagsTable, "patient_tags", PatientTagRow, PatientTagsCompanion,
                  QIV_PATIENT_TAGS_COLUMNS, /* The change set of a new row: the required columns, in column order; the
                                               others stay absent. */
                  static PatientTagsCompanion insert(QString id, QString patientId, QString label, DateTime createdAt,
                                                     QString clinicId, DateTime updatedAt);)

}  // namespace qiv
