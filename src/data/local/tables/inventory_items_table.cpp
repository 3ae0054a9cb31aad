/*
 * Builds the change set of a new inventory_items row. It needs just an id, a name, a clinic and an
 * update time; no quantity is asked for.
 */
#include "data/local/tables/inventory_items_table.h"

namespace qiv {

QIV_DEFINE_TABLE(InventoryItemsTable, QIV_INVENTORY_ITEMS_COLUMNS)

InventoryItemsCompanion InventoryItemsCompanion::insert(QString id, QString name, QString clinicId,
                                                        DateTime updatedAt) {
  InventoryItemsCompanion c;
  c.id = std::move(id);
  c.name = std::move(name);
  c.clinicId = std::move(clinicId);
  c.updatedAt = std::move(updatedAt);
  return c;
}

}  // namespace qiv
