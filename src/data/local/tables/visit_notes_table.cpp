/*
 * Defines the visit notes table and assembles the change set a new note starts from.
 */
#include "data/local/tables/visit_notes_table.h"

namespace qiv {

QIV_DEFINE_TABLE(VisitNotesTable, QIV_VISIT_NOTES_COLUMNS)

VisitNotesCompanion VisitNotesCompanion::insert(QString id, QString patientId, QString recordId, QString kind,
                                                DateTime writtenAt, DateTime createdAt, QString clinicId,
                                                DateTime updatedAt) {
  // Four texts and then two times stand side by side, so a swap such as patientId with recordId,
  // or writtenAt with createdAt, compiles. kind is stored unchecked.
  VisitNotesCompanion c;
  c.id = std::move(id);
  c.patientId = std::move(patientId);
  c.recordId = std::move(recordId);
  c.kind = std::move(kind);
  c.writtenAt = std::move(writtenAt);
  c.createdAt = std::move(createdAt);
  c.clinicId = std::move(clinicId);
  c.updatedAt = std::move(updatedAt);
  return c;
}

}  // namespace qiv
