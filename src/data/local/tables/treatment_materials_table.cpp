/*
 * Defines the treatment materials table and assembles the change set a new material row starts
 * from.
 */
#include "data/local/tables/treatment_materials_table.h"

namespace qiv {

QIV_DEFINE_TABLE(TreatmentMaterialsTable, QIV_TREATMENT_MATERIALS_COLUMNS)

TreatmentMaterialsCompanion TreatmentMaterialsCompanion::insert(QString id, QString planItemId, QString itemId,
                                                                QString itemName, QString clinicId,
                                                                DateTime updatedAt) {
  // Five texts come in a row, so swapping planItemId and itemId compiles. itemName is taken from
  // the caller, not looked up by itemId.
  TreatmentMaterialsCompanion c;
  c.id = std::move(id);
  c.planItemId = std::move(planItemId);
  c.itemId = std::move(itemId);
  c.itemName = std::move(itemName);
  c.clinicId = std::move(clinicId);
  c.updatedAt = std::move(updatedAt);
  return c;
}

}  // namespace qiv
