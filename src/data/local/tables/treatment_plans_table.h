#pragma once

#include "data/local/table.h"
#include "domain/entities/treatment_plan_columns.h"

namespace qiv {

QIV_DECLARE_TABLE(TreatmentPlansTable, "treatment_plans", TreatmentPlanRow, TreatmentPlansCompanion,
                  QIV_TREATMENT_PLANS_COLUMNS,
                  /* The change set of a new row: the required columns, in column order; the others stay absent. */
                  static TreatmentPlansCompanion insert(QString id, QString patientId, DateTime planDate,
                                                        DateTime createdAt, QString clinicId, DateTime updatedAt);)

}  // namespace qiv
