#pragma once

// Devices of one clinic with the real receipt print log: each has its own
// encrypted store, a signed-in client of the backend stand-in on 127.0.0.1,
// its member's session and a sync engine that only talks to the server when a
// test asks it to.

#include "backend/backend_client.h"
#include "data/ledger/offline_receipt_print_repository.h"
#include "data/local/app_database.h"
#include "data/local/tables/outbox_entries_table.h"
#include "data/local/tables/receipt_prints_table.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"
#include "support/backend/local_backend.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <vector>

namespace qiv::test {

class ReceiptPrintDevice {
 public:
  ReceiptPrintDevice(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member);
  ~ReceiptPrintDevice();

  // Sends what is queued and pulls what the server has.
  void sync();
  // Every print row of the store, by print time.
  std::vector<ReceiptPrintRow> prints();
  // The queued changes of one remote table, oldest first.
  std::vector<OutboxEntry> queued(const QString& remoteTable);

  std::unique_ptr<BackendClient> client;
  std::unique_ptr<AppDatabase> db;
  std::map<QString, QString> prefs;
  ClinicSession session;
  std::unique_ptr<SyncEngine> engine;
  std::unique_ptr<OfflineReceiptPrintRepository> log;
};

// A stand-in with one seeded clinic and the owner's device.
class ReceiptPrintFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::unique_ptr<ReceiptPrintDevice> newDevice(const QString& name, const BackendStandIn::Account& member);

  QTemporaryDir dir_;
  std::unique_ptr<BackendStandIn> standIn_;
  BackendStandIn::Account owner_;
  std::unique_ptr<ReceiptPrintDevice> device_;
};

}  // namespace qiv::test
