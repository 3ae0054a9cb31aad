#pragma once

#include "domain/procedures/procedure_catalog.h"
#include "domain/stock/material_stock_service.h"

#include <functional>

namespace qiv {

class InventoryRepository;
class InventoryTransactionRepository;
class TreatmentMaterialRepository;

// Takes and returns planned materials through the item repository's `adjust`
// under row ids derived from the ledger ("use:"/"ret:" + material id + ":" +
// cycle), so a repeat here or on another device moves nothing. Holds no
// state between calls: the cycle is read from the ledger every time.
class OfflineMaterialStockService : public MaterialStockService {
 public:
  OfflineMaterialStockService(TreatmentMaterialRepository& materials, InventoryRepository& inventory,
                              InventoryTransactionRepository& ledger, std::function<ProcedureCatalog()> catalog);

  QCoro::Task<MaterialTake> completeItem(TreatmentPlanItem line,
                                         std::optional<std::vector<TreatmentMaterial>> confirmed) override;
  QCoro::Task<MaterialTake> consumeForItem(TreatmentPlanItem line) override;
  QCoro::Task<> savePlanned(TreatmentPlanItem line, std::vector<TreatmentMaterial> materials) override;
  QCoro::Task<> restoreForItem(TreatmentPlanItem line) override;

  // The note of the line's take and return rows.
  QString noteFor(const TreatmentPlanItem& line) const;

 private:
  QCoro::Task<qint64> take(TreatmentMaterial material, QString note);

  TreatmentMaterialRepository& materials_;
  InventoryRepository& inventory_;
  InventoryTransactionRepository& ledger_;
  std::function<ProcedureCatalog()> catalog_;
};

}  // namespace qiv
