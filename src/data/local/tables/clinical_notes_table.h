#pragma once

#include "data/local/table.h"

namespace qiv {

// SOAP notes of a patient; a section left out is the empty text, never null.
#define QIV_CLINICAL_NOTES_COLUMNS(C)                     \
  C(QString, id, "id", col.key())                         \
  C(QString, patientId, "patient_id", col)                \
  C(DateTime, date, "date", col)                          \
  C(QString, subjective, "subjective", col.def(""))       \
  C(QString, objective, "objective", col.def(""))         \
  C(QString, assessment, "assessment", col.def(""))       \
  C(QString, plan, "plan", col.def(""))                   \
  C(std::optional<QString>, createdBy, "created_by", col) \
  C(QString, clinicId, "clinic_id", col)                  \
  C(DateTime, updatedAt, "updated_at", col)               \
  C(bool, deleted, "deleted", col.def(false))
QIV_DECLARE_TABLE(ClinicalNotesTable, "clinical_notes", ClinicalNoteRow, ClinicalNotesCompanion,
                  QIV_CLINICAL_NOTES_COLUMNS, /* The change set of a new row: the required columns, in column order; the
                                                 others stay absent. */
                  static ClinicalNotesCompanion insert(QString id, QString patientId, DateTime date, QString clinicId,
                                                       DateTime updatedAt);)

}  // namespace qiv
