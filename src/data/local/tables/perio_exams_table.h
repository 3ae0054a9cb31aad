#pragma once

#include "data/local/table.h"
#include "domain/entities/perio_columns.h"

namespace qiv {

QIV_DECLARE_TABLE(PerioExamsTable, "perio_exams", PerioExamRow, PerioExamsCompanion,
                  QIV_PERIO_EXAMS_COLUMNS, /* The change set of a new row: the required columns, in column order; the
                                              others stay absent. */
                  static PerioExamsCompanion insert(QString id, QString patientId, DateTime dateRecorded,
                                                    QString clinicId, DateTime updatedAt);)

}  // namespace qiv
