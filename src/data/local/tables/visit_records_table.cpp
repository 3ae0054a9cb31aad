/*
 * Defines the visit records table and assembles the change set a new record starts from.
 */
#include "data/local/tables/visit_records_table.h"

namespace qiv {

QIV_DEFINE_TABLE(VisitRecordsTable, QIV_VISIT_RECORDS_COLUMNS)

VisitRecordsCompanion VisitRecordsCompanion::insert(QString id, QString patientId, DateTime occurredAt,
                                                    DateTime createdAt, QString clinicId, DateTime updatedAt) {
  // occurredAt and createdAt are adjacent and of one type; the caller must keep their order.
  VisitRecordsCompanion c;
  c.id = std::move(id);
  c.patientId = std::move(patientId);
  c.occurredAt = std::move(occurredAt);
  c.createdAt = std::move(createdAt);
  c.clinicId = std::move(clinicId);
  c.updatedAt = std::move(updatedAt);
  return c;
}

}  // namespace qiv
