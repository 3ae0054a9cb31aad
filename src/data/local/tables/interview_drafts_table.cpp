/*
 * Builds the change set that stores an interview's unsent answers. The answers column is no
 * parameter because it has the default "[]".
 */
#include "data/local/tables/interview_drafts_table.h"

namespace qiv {

QIV_DEFINE_TABLE(InterviewDraftsTable, QIV_INTERVIEW_DRAFTS_COLUMNS)

InterviewDraftsCompanion InterviewDraftsCompanion::insert(QString interviewId, qint64 round, QString clinicId,
                                                          DateTime savedAt) {
  InterviewDraftsCompanion c;
  c.interviewId = std::move(interviewId);
  // For a qint64 the move is a plain copy.
  c.round = std::move(round);
  c.clinicId = std::move(clinicId);
  c.savedAt = std::move(savedAt);
  return c;
}

}  // namespace qiv
