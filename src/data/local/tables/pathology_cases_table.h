#pragma once

#include "data/local/table.h"
#include "domain/entities/clinical_record_columns.h"

namespace qiv {

QIV_DECLARE_TABLE(PathologyCasesTable, "pathology_cases", PathologyCaseRow, PathologyCasesCompanion,
                  QIV_PATHOLOGY_CASES_COLUMNS,
                  /* The change set of a new row: the required columns, in column order; the others stay absent. */
                  static PathologyCasesCompanion insert(QString id, QString patientId, QString clinicId,
                                                        DateTime createdAt, DateTime updatedAt);)

}  // namespace qiv
