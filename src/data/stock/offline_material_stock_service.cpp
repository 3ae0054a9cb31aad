#include "data/stock/offline_material_stock_service.h"

#include "data/sync/sync_clock.h"
#include "domain/stock/inventory_repository.h"
#include "domain/stock/inventory_stock.h"
#include "domain/stock/inventory_transaction_repository.h"
#include "domain/stock/treatment_material_repository.h"

#include <QSet>

namespace qiv {
namespace {

QCoro::Task<QSet<QString>> liveItemIds(InventoryRepository& inventory) {
  QSet<QString> ids;
  const auto items = co_await inventory.getAllItems();
  for (const auto& item : items) ids.insert(item.id);
  co_return ids;
}

}  // namespace

OfflineMaterialStockService::OfflineMaterialStockService(TreatmentMaterialRepository& materials,
                                                         InventoryRepository& inventory,
                                                         InventoryTransactionRepository& ledger,
                                                         std::function<ProcedureCatalog()> catalog)
    : materials_(materials), inventory_(inventory), ledger_(ledger), catalog_(std::move(catalog)) {}

QString OfflineMaterialStockService::noteFor(const TreatmentPlanItem& line) const {
  const ProcedureCatalog catalog = catalog_ ? catalog_() : ProcedureCatalog::builtIn();
  return materialServiceNote(catalog.displayName(line.procedureCode, false, line.description), line.toothNumber);
}

QCoro::Task<MaterialTake> OfflineMaterialStockService::completeItem(
    TreatmentPlanItem line, std::optional<std::vector<TreatmentMaterial>> confirmed) {
  if (confirmed) co_await savePlanned(line, *confirmed);
  co_return co_await consumeForItem(line);
}

QCoro::Task<MaterialTake> OfflineMaterialStockService::consumeForItem(TreatmentPlanItem line) {
  std::vector<TreatmentMaterial> pending;
  auto saved = co_await materials_.getForPlanItem(line.id);
  for (auto& m : saved)
    if (!m.isConsumed()) pending.push_back(std::move(m));
  MaterialTake result;
  if (pending.empty()) co_return result;
  const QSet<QString> items = co_await liveItemIds(inventory_);
  const QString note = noteFor(line);
  for (const auto& material : pending) {
    if (!items.contains(material.itemId)) {
      result.missing.push_back(material);
      continue;
    }
    const qint64 taken = material.qty < 1 ? 0 : co_await take(material, note);
    co_await materials_.markConsumed(material.id, SyncClock::now().truncatedToSeconds(), taken);
    if (taken < material.qty) {
      TreatmentMaterial copy = material;
      copy.consumedQty = int(taken);
      result.shortfalls.push_back(copy);
    }
  }
  co_return result;
}

QCoro::Task<qint64> OfflineMaterialStockService::take(TreatmentMaterial material, QString note) {
  const MaterialTakeStep step = planTake(material, co_await ledger_.getForItem(material.itemId));
  // The take of this cycle is in the ledger already (a repeat, or another device).
  if (step.taken) co_return *step.taken;
  const qint64 applied =
      co_await inventory_.adjust(material.itemId, -qint64(material.qty), InventoryTxnReason::used, step.id, note);
  if (applied != 0) co_return -applied;
  const MaterialTakeStep again = planTake(material, co_await ledger_.getForItem(material.itemId));
  co_return again.taken.value_or(0);
}

QCoro::Task<> OfflineMaterialStockService::savePlanned(TreatmentPlanItem line,
                                                       std::vector<TreatmentMaterial> materials) {
  const auto current = co_await materials_.getForPlanItem(line.id);
  QSet<QString> given;
  for (const auto& m : materials) given.insert(m.id);
  QSet<QString> consumed;
  for (const auto& m : current) {
    if (m.isConsumed()) consumed.insert(m.id);
    else if (!given.contains(m.id)) co_await materials_.deleteMaterial(m.id);
  }
  for (const auto& m : materials)
    if (!consumed.contains(m.id)) co_await materials_.save(m);
}

QCoro::Task<> OfflineMaterialStockService::restoreForItem(TreatmentPlanItem line) {
  const auto list = co_await materials_.getForPlanItem(line.id);
  if (list.empty()) co_return;
  const QSet<QString> items = co_await liveItemIds(inventory_);
  const QString note = noteFor(line);
  for (const auto& material : list) {
    std::optional<MaterialReturnPlan> plan;
    if (items.contains(material.itemId)) plan = planReturn(material, co_await ledger_.getForItem(material.itemId));
    if (plan) co_await inventory_.adjust(material.itemId, plan->quantity, InventoryTxnReason::returned, plan->id, note);
    if (material.isConsumed() || plan) co_await materials_.clearConsumed(material.id);
  }
}

}  // namespace qiv
