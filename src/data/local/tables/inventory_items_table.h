#pragma once

#include "data/local/table.h"

namespace qiv {

// A stock item. `quantity` is cached from the item's movements (never below
// 0); an item is low when its reorder level is above 0 and the quantity at most
// that level.
#define QIV_INVENTORY_ITEMS_COLUMNS(C)                 \
  C(QString, id, "id", col.key())                      \
  C(QString, name, "name", col.pulled(""))             \
  C(qint64, quantity, "quantity", col.def(0))          \
  C(qint64, reorderLevel, "reorder_level", col.def(0)) \
  C(QString, unit, "unit", col.def(""))                \
  C(std::optional<QString>, note, "note", col)         \
  C(QString, clinicId, "clinic_id", col)               \
  C(DateTime, updatedAt, "updated_at", col)            \
  C(bool, deleted, "deleted", col.def(false))
QIV_DECLARE_TABLE(InventoryItemsTable, "inventory_items", InventoryItemRow, InventoryItemsCompanion,
                  QIV_INVENTORY_ITEMS_COLUMNS,
                  /* The change set of a new row: the required columns, in column order; the others stay absent. */
                  static InventoryItemsCompanion insert(QString id, QString name, QString clinicId,
                                                        DateTime updatedAt);)

}  // namespace qiv
