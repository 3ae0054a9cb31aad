#pragma once

#include "data/local/table.h"
#include "domain/entities/clinical_record_columns.h"

namespace qiv {

QIV_DECLARE_TABLE(VisitRecordsTable, "visit_records", VisitRecordRow, VisitRecordsCompanion,
                  QIV_VISIT_RECORDS_COLUMNS, /* The change set of a new row: the required columns, in column order; the
                                                others stay absent. */
                  static VisitRecordsCompanion insert(QString id, QString patientId, DateTime occurredAt,
                                                      DateTime createdAt, QString clinicId, DateTime updatedAt);)

}  // namespace qiv
