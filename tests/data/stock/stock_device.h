#pragma once

// Devices of one clinic with the real stock store (see
// support/synced_device.h): the item, ledger and material repositories and
// the material stock service.

#include "data/stock/offline_inventory_repository.h"
#include "data/stock/offline_inventory_transaction_repository.h"
#include "data/stock/offline_material_stock_service.h"
#include "data/stock/offline_treatment_material_repository.h"
#include "support/synced_device.h"

namespace qiv::test {

class StockDevice : public SyncedDevice {
 public:
  StockDevice(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member,
              UserRole role = UserRole::owner);
  ~StockDevice() override;

  // The item's cached quantity as stored, -1 when there is no row.
  qint64 quantityOf(const QString& itemId);
  std::vector<InventoryTransaction> moves(const QString& itemId);

  std::unique_ptr<OfflineInventoryRepository> items;
  std::unique_ptr<OfflineInventoryTransactionRepository> ledger;
  std::unique_ptr<OfflineTreatmentMaterialRepository> materials;
  std::unique_ptr<OfflineMaterialStockService> service;
};

using StockFixture = SyncedDeviceFixture<StockDevice>;

}  // namespace qiv::test
