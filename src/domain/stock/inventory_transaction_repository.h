#pragma once

#include "core/utils/value_watch.h"
#include "domain/access/audit_vocabulary.h"
#include "domain/entities/inventory_item.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>
#include <memory>
#include <vector>

namespace qiv {

// The read side of the stock ledger.
class InventoryTransactionRepository {
 public:
  static constexpr const char* kRemoteTable = "inventory_transactions";

  virtual ~InventoryTransactionRepository() = default;
  // The item's live moves, newest first (by time, then id), again after every change.
  virtual std::unique_ptr<ValueWatch<std::vector<InventoryTransaction>>> watchForItem(QString itemId) = 0;
  virtual QCoro::Task<std::vector<InventoryTransaction>> getForItem(QString itemId) = 0;
  // Who made the moves, read from one roster read; nothing read for no ids.
  virtual QCoro::Task<QHash<QString, AuditActor>> authorsOf(QSet<QString> userIds) = 0;
};

}  // namespace qiv
