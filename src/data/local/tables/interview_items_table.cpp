/*
 * Builds the change set of a new interview_items row from its eight required values. The first
 * four parameters are all QString and the two after them both DateTime, so the compiler accepts
 * swapped arguments; keep the declared order.
 */
#include "data/local/tables/interview_items_table.h"

namespace qiv {

QIV_DEFINE_TABLE(InterviewItemsTable, QIV_INTERVIEW_ITEMS_COLUMNS)

InterviewItemsCompanion InterviewItemsCompanion::insert(QString id, QString interviewId, QString patientId,
                                                        QString attr, DateTime recordedAt, DateTime createdAt,
                                                        QString clinicId, DateTime updatedAt) {
  InterviewItemsCompanion c;
  c.id = std::move(id);
  c.interviewId = std::move(interviewId);
  c.patientId = std::move(patientId);
  c.attr = std::move(attr);
  c.recordedAt = std::move(recordedAt);
  c.createdAt = std::move(createdAt);
  c.clinicId = std::move(clinicId);
  c.updatedAt = std::move(updatedAt);
  return c;
}

}  // namespace qiv
