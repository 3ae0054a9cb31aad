/*
 * Builds one test desk's stock repositories and material service over the store, engine and
 * session of its SyncedDevice base, and reads stock back two ways: the quantity cached on the item
 * row, and the ledger's moves.
 */
#include "stock_device.h"

#include "data/local/connection.h"

namespace qiv::test {

StockDevice::StockDevice(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member,
                         UserRole role)
    : SyncedDevice(storePath, standIn, member, role) {
  items = std::make_unique<OfflineInventoryRepository>(*db, *engine, session);
  ledger = std::make_unique<OfflineInventoryTransactionRepository>(*db, *engine, session);
  OfflineTreatmentMaterialRepository::Sources sources;
  sources.inventory = items.get();
  // Looks in prefs at each call, so a value set after construction is still found.
  sources.rememberedText = [this]() -> std::optional<QString> {
    const auto it = prefs.find(QStringLiteral("procedure_last_materials_v1"));
    if (it == prefs.end()) return std::nullopt;
    return it->second;
  };
  materials = std::make_unique<OfflineTreatmentMaterialRepository>(*db, *engine, session, sources);
  service =
      std::make_unique<OfflineMaterialStockService>(*db, *engine, session, [] { return ProcedureCatalog::builtIn(); });
}

StockDevice::~StockDevice() {
  // Runs while the members still exist. They hold the base's store and engine, so they go before
  // the base does, and materials goes before items, whose raw pointer it was given.
  stop();
  service.reset();
  materials.reset();
  ledger.reset();
  items.reset();
}

qint64 StockDevice::quantityOf(const QString& itemId) {
  return run([itemId](Connection& c) -> qint64 {
    const auto row = c.selectOne<InventoryItemsTable>(QStringLiteral("WHERE id = ?"), {itemId});
    return row ? row->quantity : -1;
  });
}

std::vector<InventoryTransaction> StockDevice::moves(const QString& itemId) {
  return runTask(ledger->getForItem(itemId));
}

}  // namespace qiv::test
