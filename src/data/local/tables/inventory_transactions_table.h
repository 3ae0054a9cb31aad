#pragma once

#include "data/local/table.h"
#include "domain/entities/inventory_item_columns.h"

namespace qiv {

QIV_DECLARE_TABLE(InventoryTransactionsTable, "inventory_transactions", InventoryTransactionRow,
                  InventoryTransactionsCompanion, QIV_INVENTORY_TRANSACTIONS_COLUMNS,
                  /* The change set of a new row: the required columns, in column order; the others stay absent. */
                  static InventoryTransactionsCompanion insert(QString id, QString itemId, qint64 delta,
                                                               qint64 resultingQty, DateTime at, QString clinicId,
                                                               DateTime updatedAt);)

}  // namespace qiv
