#pragma once

#include "data/local/table.h"
#include "domain/entities/clinical_record_columns.h"

namespace qiv {

QIV_DECLARE_TABLE(ClinicalRecordsTable, "clinical_records", ClinicalRecordRow, ClinicalRecordsCompanion,
                  QIV_CLINICAL_RECORDS_COLUMNS, /* The change set of a new row: the required columns, in column order;
                                                   the others stay absent. */
                  static ClinicalRecordsCompanion insert(QString id, QString patientId, qint64 toothNumber,
                                                         QString surfaceId, QString conditionCode,
                                                         DateTime dateRecorded, QString clinicId, DateTime updatedAt);)

}  // namespace qiv
