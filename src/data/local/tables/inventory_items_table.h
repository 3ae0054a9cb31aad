#pragma once

#include "data/local/table.h"
#include "domain/entities/inventory_item_columns.h"

namespace qiv {

QIV_DECLARE_TABLE(InventoryItemsTable, "inventory_items", InventoryItemRow, InventoryItemsCompanion,
                  QIV_INVENTORY_ITEMS_COLUMNS,
                  /* The change set of a new row: the required columns, in column order; the others stay absent. */
                  static InventoryItemsCompanion insert(QString id, QString name, QString clinicId,
                                                        DateTime updatedAt);)

}  // namespace qiv
