#pragma once

#include "data/stock/inventory_ledger_store.h"
#include "data/stock/material_stock_steps.h"
#include "domain/procedures/procedure_catalog.h"
#include "domain/stock/material_stock_service.h"

#include <functional>

namespace qiv {

class ClinicSession;
class Database;
class SyncContract;

// Takes and returns a line's planned materials through the stock ledger's one
// write path: inside the store's queue of stock writes each call reads the
// line's materials, their items and those items' moves, derives its step
// (material_stock_steps.h, the same steps the plan store commits with a
// completion and its charge) and writes the step's moves, cached figures,
// material rows, outbox and audit entries in ONE transaction, derived again
// when a pulled row changed what was read. A failure leaves nothing written
// and nothing queued. The take and return ids come from the ledger ("use:" /
// "ret:" + material id + ":" + cycle), so a repeat here or on another device
// moves nothing; no state is held between calls.
class OfflineMaterialStockService : public MaterialStockService {
 public:
  OfflineMaterialStockService(Database& db, SyncContract& sync, ClinicSession& session,
                              std::function<ProcedureCatalog()> catalog);

  QCoro::Task<MaterialTake> completeItem(TreatmentPlanItem line,
                                         std::optional<std::vector<TreatmentMaterial>> confirmed) override;
  QCoro::Task<MaterialTake> consumeForItem(TreatmentPlanItem line) override;
  QCoro::Task<> savePlanned(TreatmentPlanItem line, std::vector<TreatmentMaterial> materials) override;
  QCoro::Task<> restoreForItem(TreatmentPlanItem line) override;

  // The note of the line's take and return rows.
  QString noteFor(const TreatmentPlanItem& line) const;

 private:
  using Derive = std::function<StockStep(const LineStockView&, const StockStamp&)>;
  QCoro::Task<MaterialTake> commit(QString lineId, QStringList alsoItems, Derive derive);

  Database& db_;
  SyncContract& sync_;
  ClinicSession& session_;
  InventoryLedgerStore ledger_;
  std::function<ProcedureCatalog()> catalog_;
};

}  // namespace qiv
