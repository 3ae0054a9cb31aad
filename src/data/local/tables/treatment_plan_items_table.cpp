/*
 * Defines the treatment plan items table and assembles the change set a new plan line starts from.
 */
#include "data/local/tables/treatment_plan_items_table.h"

namespace qiv {

QIV_DEFINE_TABLE(TreatmentPlanItemsTable, QIV_TREATMENT_PLAN_ITEMS_COLUMNS)

TreatmentPlanItemsCompanion TreatmentPlanItemsCompanion::insert(QString id, QString planId, QString procedureCode,
                                                                QString description, QString clinicId,
                                                                DateTime updatedAt) {
  // Five texts come in a row, so swapping procedureCode and description compiles; neither is
  // checked against the other here.
  TreatmentPlanItemsCompanion c;
  c.id = std::move(id);
  c.planId = std::move(planId);
  c.procedureCode = std::move(procedureCode);
  c.description = std::move(description);
  c.clinicId = std::move(clinicId);
  c.updatedAt = std::move(updatedAt);
  return c;
}

}  // namespace qiv
