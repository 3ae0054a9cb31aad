/*
 * Defines the clinical_records table and the factory for a new record, which places a condition on
 * one surface of one tooth.
 */
#include "data/local/tables/clinical_records_table.h"

namespace qiv {

QIV_DEFINE_TABLE(ClinicalRecordsTable, QIV_CLINICAL_RECORDS_COLUMNS)

ClinicalRecordsCompanion ClinicalRecordsCompanion::insert(QString id, QString patientId, qint64 toothNumber,
                                                          QString surfaceId, QString conditionCode,
                                                          DateTime dateRecorded, QString clinicId, DateTime updatedAt) {
  ClinicalRecordsCompanion c;
  c.id = std::move(id);
  c.patientId = std::move(patientId);
  // toothNumber is a plain integer, so this move is just a copy; the value is not range-checked
  // here.
  c.toothNumber = std::move(toothNumber);
  c.surfaceId = std::move(surfaceId);
  c.conditionCode = std::move(conditionCode);
  c.dateRecorded = std::move(dateRecorded);
  c.clinicId = std::move(clinicId);
  c.updatedAt = std::move(updatedAt);
  return c;
}

}  // namespace qiv
