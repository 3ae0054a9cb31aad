#pragma once

#include "data/local/table.h"
#include "domain/entities/interview_columns.h"

namespace qiv {

QIV_DECLARE_TABLE(InterviewTurnsTable, "interview_turns", InterviewTurnRow, InterviewTurnsCompanion,
                  QIV_INTERVIEW_TURNS_COLUMNS,
                  /* The change set of a new row: the required columns, in column order; the others stay absent. */
                  static InterviewTurnsCompanion insert(QString id, QString interviewId, QString patientId,
                                                        DateTime createdAt, QString clinicId, DateTime updatedAt);)

}  // namespace qiv
