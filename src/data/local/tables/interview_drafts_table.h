#pragma once

#include "data/local/table.h"

namespace qiv {

// The answers of an assistant page the patient sent and the engine has not
// acknowledged yet, at most one per interview (the key), kept on this device
// only so the submission survives a restart.
#define QIV_INTERVIEW_DRAFTS_COLUMNS(C)                  \
  C(QString, interviewId, "interview_id", col.key())     \
  C(qint64, round, "round", col)                         \
  C(QString, answersJson, "answers_json", col.def("[]")) \
  C(QString, clinicId, "clinic_id", col)                 \
  C(DateTime, savedAt, "saved_at", col)
QIV_DECLARE_TABLE(InterviewDraftsTable, "interview_drafts", InterviewDraftRow, InterviewDraftsCompanion,
                  QIV_INTERVIEW_DRAFTS_COLUMNS,
                  /* The change set of a new row: the required columns, in column order; the others stay absent. */
                  static InterviewDraftsCompanion insert(QString interviewId, qint64 round, QString clinicId,
                                                         DateTime savedAt);)

}  // namespace qiv
