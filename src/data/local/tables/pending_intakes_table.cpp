/*
 * Builds the change set of a new pending_intakes row from its five required values. The submission
 * time is a value of its own and is not filled from the update time.
 */
#include "data/local/tables/pending_intakes_table.h"

namespace qiv {

QIV_DEFINE_TABLE(PendingIntakesTable, QIV_PENDING_INTAKES_COLUMNS)

PendingIntakesCompanion PendingIntakesCompanion::insert(QString id, QString patientId, DateTime submittedAt,
                                                        QString clinicId, DateTime updatedAt) {
  PendingIntakesCompanion c;
  c.id = std::move(id);
  c.patientId = std::move(patientId);
  c.submittedAt = std::move(submittedAt);
  c.clinicId = std::move(clinicId);
  c.updatedAt = std::move(updatedAt);
  return c;
}

}  // namespace qiv
