#pragma once

// Devices of one clinic with the real prescription stores: each has its own
// encrypted store, a signed-in client of the local backend on 127.0.0.1, its
// member's session and a sync engine that talks to the server only when a
// test asks it to.

#include "backend/backend_client.h"
#include "data/local/app_database.h"
#include "data/prescriptions/offline_prescription_repository.h"
#include "data/prescriptions/offline_rx_template_repository.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"
#include "support/backend/local_backend.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <map>
#include <memory>

namespace qiv::test {

class RxDevice {
 public:
  RxDevice(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member, UserRole role);
  ~RxDevice();

  void sync();
  std::vector<Json> queued(const QString& remoteTable);
  qint64 count(const QString& sql, const SqlParams& params = {});
  // Applies one pulled row as the engine would, in a transaction of its own.
  void pull(const Json& row);

  std::unique_ptr<BackendClient> client;
  std::unique_ptr<AppDatabase> db;
  std::map<QString, QString> prefs;
  ClinicSession session;
  std::unique_ptr<SyncEngine> engine;
  std::unique_ptr<OfflinePrescriptionRepository> prescriptions;
  std::unique_ptr<OfflineRxTemplateRepository> templates;
};

class RxStoreFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::unique_ptr<RxDevice> newDevice(const QString& name, const BackendStandIn::Account& member,
                                      UserRole role = UserRole::owner);

  QTemporaryDir dir_;
  std::unique_ptr<BackendStandIn> standIn_;
  BackendStandIn::Account owner_;
  std::unique_ptr<RxDevice> device_;
};

}  // namespace qiv::test
