#pragma once

#include "data/local/table.h"

namespace qiv {

// Periodontal exams; date_recorded is the exam's own time (the table has no created_at).
#define QIV_PERIO_EXAMS_COLUMNS(C)                                 \
  C(QString, id, "id", col.key())                                  \
  C(QString, patientId, "patient_id", col)                         \
  C(DateTime, dateRecorded, "date_recorded", col)                  \
  C(std::optional<QString>, examinerId, "examiner_id", col)        \
  C(std::optional<QString>, createdBy, "created_by", col.author()) \
  C(QString, clinicId, "clinic_id", col)                           \
  C(DateTime, updatedAt, "updated_at", col)                        \
  C(bool, deleted, "deleted", col.def(false))
QIV_DECLARE_TABLE(PerioExamsTable, "perio_exams", PerioExamRow, PerioExamsCompanion,
                  QIV_PERIO_EXAMS_COLUMNS, /* The change set of a new row: the required columns, in column order; the
                                              others stay absent. */
                  static PerioExamsCompanion insert(QString id, QString patientId, DateTime dateRecorded,
                                                    QString clinicId, DateTime updatedAt);)

}  // namespace qiv
