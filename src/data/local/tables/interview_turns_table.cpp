/*
 * Builds the change set of a new interview_turns row from its six required values. The three
 * leading ids share one type, so only their position tells turn, interview and patient apart.
 */
#include "data/local/tables/interview_turns_table.h"

namespace qiv {

QIV_DEFINE_TABLE(InterviewTurnsTable, QIV_INTERVIEW_TURNS_COLUMNS)

InterviewTurnsCompanion InterviewTurnsCompanion::insert(QString id, QString interviewId, QString patientId,
                                                        DateTime createdAt, QString clinicId, DateTime updatedAt) {
  InterviewTurnsCompanion c;
  c.id = std::move(id);
  c.interviewId = std::move(interviewId);
  c.patientId = std::move(patientId);
  c.createdAt = std::move(createdAt);
  c.clinicId = std::move(clinicId);
  c.updatedAt = std::move(updatedAt);
  return c;
}

}  // namespace qiv
