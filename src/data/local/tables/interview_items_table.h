#pragma once

#include "data/local/table.h"
#include "domain/entities/interview_columns.h"

namespace qiv {

QIV_DECLARE_TABLE(InterviewItemsTable, "interview_items", InterviewItemRow, InterviewItemsCompanion,
                  QIV_INTERVIEW_ITEMS_COLUMNS,
                  /* The change set of a new row: the required columns, in column order; the others stay absent. */
                  static InterviewItemsCompanion insert(QString id, QString interviewId, QString patientId,
                                                        QString attr, DateTime recordedAt, DateTime createdAt,
                                                        QString clinicId, DateTime updatedAt);)

}  // namespace qiv
