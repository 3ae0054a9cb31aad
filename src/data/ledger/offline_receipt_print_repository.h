#pragma once

#include "data/ledger/receipt_print_repository.h"

namespace qiv {

class ClinicSession;
class Database;
class SyncContract;
struct ReceiptPrintRow;

// The receipt print log in the local store (`receipt_prints`), replicated
// through sync. Building it registers its table's handler: a pulled print
// this device holds already is kept as it is (prints never change, so there
// is nothing newer to take). Who printed stays on this device.
class OfflineReceiptPrintRepository : public ReceiptPrintRepository {
 public:
  OfflineReceiptPrintRepository(Database& db, SyncContract& sync, ClinicSession& session);
  ~OfflineReceiptPrintRepository() override;

  QCoro::Task<> recordPrint(QString ledgerEntryId, DateTime printedAt) override;
  QCoro::Task<std::optional<DateTime>> firstPrintOf(QString ledgerEntryId) override;

 private:
  Database& db_;
  SyncContract& sync_;
  ClinicSession& session_;
};

}  // namespace qiv
