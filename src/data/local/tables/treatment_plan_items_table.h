#pragma once

#include "data/local/table.h"
#include "domain/entities/treatment_plan_columns.h"

namespace qiv {

QIV_DECLARE_TABLE(TreatmentPlanItemsTable, "treatment_plan_items", TreatmentPlanItemRow, TreatmentPlanItemsCompanion,
                  QIV_TREATMENT_PLAN_ITEMS_COLUMNS,
                  /* The change set of a new row: the required columns, in column order; the others stay absent. */
                  static TreatmentPlanItemsCompanion insert(QString id, QString planId, QString procedureCode,
                                                            QString description, QString clinicId, DateTime updatedAt);)

}  // namespace qiv
