#pragma once

// Devices of one clinic with the real stock store: each has its own encrypted
// store, a signed-in client of the backend stand-in on 127.0.0.1, a sync
// engine that talks to the server only when a test asks, the item, ledger and
// material repositories and the material stock service.

#include "backend/backend_client.h"
#include "data/local/app_database.h"
#include "data/session/clinic_session.h"
#include "data/stock/offline_inventory_repository.h"
#include "data/stock/offline_inventory_transaction_repository.h"
#include "data/stock/offline_material_stock_service.h"
#include "data/stock/offline_treatment_material_repository.h"
#include "data/sync/sync_engine.h"
#include "support/backend/local_backend.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <map>
#include <memory>

namespace qiv::test {

class StockDevice {
 public:
  StockDevice(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member);
  ~StockDevice();

  void sync();
  std::vector<Json> queued(const QString& remoteTable);
  qint64 count(const QString& sql, const SqlParams& params = {});
  void exec(const QString& sql, const SqlParams& params = {});
  // The item's cached quantity as stored, -1 when there is no row.
  qint64 quantityOf(const QString& itemId);
  std::vector<InventoryTransaction> moves(const QString& itemId);

  std::unique_ptr<BackendClient> client;
  std::unique_ptr<AppDatabase> db;
  std::map<QString, QString> prefs;
  ClinicSession session;
  std::unique_ptr<SyncEngine> engine;
  std::unique_ptr<OfflineInventoryRepository> items;
  std::unique_ptr<OfflineInventoryTransactionRepository> ledger;
  std::unique_ptr<OfflineTreatmentMaterialRepository> materials;
  std::unique_ptr<OfflineMaterialStockService> service;
};

class StockFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::unique_ptr<StockDevice> newDevice(const QString& name, const BackendStandIn::Account& member);

  QTemporaryDir dir_;
  std::unique_ptr<BackendStandIn> standIn_;
  BackendStandIn::Account owner_;
  std::unique_ptr<StockDevice> device_;
};

}  // namespace qiv::test
