#pragma once

#include "data/local/table.h"
#include "domain/entities/interview_columns.h"

namespace qiv {

QIV_DECLARE_TABLE(InterviewsTable, "interviews", InterviewRow, InterviewsCompanion, QIV_INTERVIEWS_COLUMNS,
                  /* The change set of a new row: the required columns, in column order; the others stay absent. */
                  static InterviewsCompanion insert(QString id, QString patientId, DateTime startedAt,
                                                    DateTime createdAt, QString clinicId, DateTime updatedAt);)

}  // namespace qiv
