#pragma once

#include "data/local/table.h"
#include "domain/entities/treatment_plan_columns.h"

namespace qiv {

QIV_DECLARE_TABLE(TreatmentMaterialsTable, "treatment_materials", TreatmentMaterialRow, TreatmentMaterialsCompanion,
                  QIV_TREATMENT_MATERIALS_COLUMNS,
                  /* The change set of a new row: the required columns, in column order; the others stay absent. */
                  static TreatmentMaterialsCompanion insert(QString id, QString planItemId, QString itemId,
                                                            QString itemName, QString clinicId, DateTime updatedAt);)

}  // namespace qiv
