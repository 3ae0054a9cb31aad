#pragma once

#include "data/local/table.h"
#include "domain/entities/clinical_record_columns.h"

namespace qiv {

QIV_DECLARE_TABLE(ClinicalProblemsTable, "clinical_problems", ClinicalProblemRow, ClinicalProblemsCompanion,
                  QIV_CLINICAL_PROBLEMS_COLUMNS, /* The change set of a new row: the required columns, in column order;
                                                    the others stay absent. */
                  static ClinicalProblemsCompanion insert(QString id, QString patientId, DateTime createdAt,
                                                          QString clinicId, DateTime updatedAt);)

}  // namespace qiv
