#pragma once

#include "data/local/table.h"

namespace qiv {

// One movement of the stock ledger, which the device only appends to: the
// signed change, the quantity right after it and why ("baseline", "received",
// "used", "returned", "count", "adjust"; any other text is kept as it is).
#define QIV_INVENTORY_TRANSACTIONS_COLUMNS(C)                     \
  C(QString, id, "id", col.key())                                 \
  C(QString, itemId, "item_id", col)                              \
  C(qint64, delta, "delta", col)                                  \
  C(qint64, resultingQty, "resulting_qty", col)                   \
  C(QString, reason, "reason", col.def("adjust"))                 \
  C(std::optional<QString>, note, "note", col)                    \
  C(DateTime, at, "at", col)                                      \
  C(std::optional<QString>, byUserId, "by_user_id", col.author()) \
  C(QString, clinicId, "clinic_id", col)                          \
  C(DateTime, updatedAt, "updated_at", col)                       \
  C(bool, deleted, "deleted", col.def(false))
QIV_DECLARE_TABLE(InventoryTransactionsTable, "inventory_transactions", InventoryTransactionRow,
                  InventoryTransactionsCompanion, QIV_INVENTORY_TRANSACTIONS_COLUMNS,
                  /* The change set of a new row: the required columns, in column order; the others stay absent. */
                  static InventoryTransactionsCompanion insert(QString id, QString itemId, qint64 delta,
                                                               qint64 resultingQty, DateTime at, QString clinicId,
                                                               DateTime updatedAt);)

}  // namespace qiv
