#pragma once

#include "data/stock/inventory_ledger_store.h"
#include "domain/stock/inventory_transaction_repository.h"

namespace qiv {

// The stock ledger (`inventory_transactions`): its reads, and the handler of
// its pulled rows, which replace local ones without comparing stamps (only a
// queued local write of the same id keeps one out). Building it registers
// the handler.
class OfflineInventoryTransactionRepository : public InventoryTransactionRepository {
 public:
  OfflineInventoryTransactionRepository(Database& db, SyncContract& sync, ClinicSession& session);

  std::unique_ptr<ValueWatch<std::vector<InventoryTransaction>>> watchForItem(QString itemId) override;
  QCoro::Task<std::vector<InventoryTransaction>> getForItem(QString itemId) override;
  QCoro::Task<QHash<QString, AuditActor>> authorsOf(QSet<QString> userIds) override;

 private:
  Database& db_;
  InventoryLedgerStore store_;
};

}  // namespace qiv
