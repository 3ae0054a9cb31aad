/*
 * Builds the change set of a new inventory_transactions row from its seven required values.
 */
#include "data/local/tables/inventory_transactions_table.h"

namespace qiv {

QIV_DEFINE_TABLE(InventoryTransactionsTable, QIV_INVENTORY_TRANSACTIONS_COLUMNS)

InventoryTransactionsCompanion InventoryTransactionsCompanion::insert(QString id, QString itemId, qint64 delta,
                                                                      qint64 resultingQty, DateTime at,
                                                                      QString clinicId, DateTime updatedAt) {
  InventoryTransactionsCompanion c;
  c.id = std::move(id);
  c.itemId = std::move(itemId);
  // The change and the quantity after it are stored as given: nothing here computes or compares
  // them, so the caller must pass a matching pair.
  c.delta = std::move(delta);
  c.resultingQty = std::move(resultingQty);
  c.at = std::move(at);
  c.clinicId = std::move(clinicId);
  c.updatedAt = std::move(updatedAt);
  return c;
}

}  // namespace qiv
