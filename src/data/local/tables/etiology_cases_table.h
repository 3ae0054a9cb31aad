#pragma once

#include "data/local/table.h"
#include "domain/entities/clinical_record_columns.h"

namespace qiv {

QIV_DECLARE_TABLE(EtiologyCasesTable, "etiology_cases", EtiologyCaseRow, EtiologyCasesCompanion,
                  QIV_ETIOLOGY_CASES_COLUMNS,
                  /* The change set of a new row: the required columns, in column order; the others stay absent. */
                  static EtiologyCasesCompanion insert(QString id, QString patientId, QString presentingComplaint,
                                                       QString clinicId, DateTime createdAt, DateTime updatedAt);)

}  // namespace qiv
