/*
 * Defines the clinical_entries table and the factory for a new entry, which belongs to both a
 * patient and a clinical record.
 */
#include "data/local/tables/clinical_entries_table.h"

namespace qiv {

QIV_DEFINE_TABLE(ClinicalEntriesTable, QIV_CLINICAL_ENTRIES_COLUMNS)

ClinicalEntriesCompanion ClinicalEntriesCompanion::insert(QString id, QString patientId, QString recordId,
                                                          QString source, DateTime createdAt, QString clinicId,
                                                          DateTime updatedAt) {
  ClinicalEntriesCompanion c;
  c.id = std::move(id);
  c.patientId = std::move(patientId);
  // Nothing here checks that recordId belongs to the same patient, so the caller must pass a
  // matching pair.
  c.recordId = std::move(recordId);
  c.source = std::move(source);
  c.createdAt = std::move(createdAt);
  c.clinicId = std::move(clinicId);
  c.updatedAt = std::move(updatedAt);
  return c;
}

}  // namespace qiv
