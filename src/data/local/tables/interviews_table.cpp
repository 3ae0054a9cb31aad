/*
 * Builds the change set of a new interviews row from its six required values. The start and
 * creation times are separate, and neither is derived from the other.
 */
#include "data/local/tables/interviews_table.h"

namespace qiv {

QIV_DEFINE_TABLE(InterviewsTable, QIV_INTERVIEWS_COLUMNS)

InterviewsCompanion InterviewsCompanion::insert(QString id, QString patientId, DateTime startedAt, DateTime createdAt,
                                                QString clinicId, DateTime updatedAt) {
  InterviewsCompanion c;
  c.id = std::move(id);
  c.patientId = std::move(patientId);
  c.startedAt = std::move(startedAt);
  c.createdAt = std::move(createdAt);
  c.clinicId = std::move(clinicId);
  c.updatedAt = std::move(updatedAt);
  return c;
}

}  // namespace qiv
