#pragma once

#include "data/ledger/receipt_print_repository.h"

#include <memory>

namespace qiv {

class ClinicSession;
class Database;
class SyncEngine;
struct ReceiptPrintRow;

// The receipt print log in the local store (`receipt_prints`), replicated
// through the sync engine. Building it registers its table with the engine.
class OfflineReceiptPrintRepository : public ReceiptPrintRepository {
 public:
  OfflineReceiptPrintRepository(Database& db, SyncEngine& engine, ClinicSession& session);
  ~OfflineReceiptPrintRepository() override;

  QCoro::Task<> recordPrint(QString ledgerEntryId, DateTime printedAt) override;
  QCoro::Task<std::optional<DateTime>> firstPrintOf(QString ledgerEntryId) override;
  // A row already present locally is kept as it is: prints never change, so
  // there is nothing newer to take.
  QCoro::Task<> applyRemote(Json row) override;

  // The form a print travels in. "printed_by" stays on this device.
  static Json wirePayload(const ReceiptPrintRow& row);

 private:
  Database& db_;
  SyncEngine& engine_;
  ClinicSession& session_;
  // The engine may outlive the repository; its handler checks this first.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qiv
