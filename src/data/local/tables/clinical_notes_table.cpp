/*
 * Defines the clinical_notes table and the factory for a new dated patient note.
 */
#include "data/local/tables/clinical_notes_table.h"

namespace qiv {

QIV_DEFINE_TABLE(ClinicalNotesTable, QIV_CLINICAL_NOTES_COLUMNS)

ClinicalNotesCompanion ClinicalNotesCompanion::insert(QString id, QString patientId, DateTime date, QString clinicId,
                                                      DateTime updatedAt) {
  ClinicalNotesCompanion c;
  c.id = std::move(id);
  c.patientId = std::move(patientId);
  // date is the note's own date, kept apart from updatedAt, so the two may differ.
  c.date = std::move(date);
  c.clinicId = std::move(clinicId);
  c.updatedAt = std::move(updatedAt);
  return c;
}

}  // namespace qiv
