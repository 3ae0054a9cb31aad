#pragma once

// A device of one clinic over the local backend: its own encrypted store, a
// client of the backend on 127.0.0.1 signed in as its member, the member's
// session and rights, and a sync engine that talks to the server only when a
// test asks it to. A feature's device adds its stores, and its destructor
// calls stop() before it lets them go: a store must not outlive the engine it
// registered with, nor go while the engine may still call it.

#include "backend/backend_client.h"
#include "data/access/permissions.h"
#include "data/local/app_database.h"
#include "data/local/tables/outbox_entries_table.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"
#include "support/backend/local_backend.h"
#include "support/backend/run_task.h"
#include "support/store_unit.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <vector>

namespace qiv::test {

// The local data generation and the server clock's offset belong to the
// process; a test starts and ends with neither.
void resetSyncedDeviceClocks();

class SyncedDevice {
 public:
  // `clientRelease`: the release its client says it is on each write (0:
  // none, as a desk of the release before said).
  SyncedDevice(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member, UserRole role,
               int clientRelease = BackendConfig{}.clientRelease);
  virtual ~SyncedDevice();
  SyncedDevice(const SyncedDevice&) = delete;
  SyncedDevice& operator=(const SyncedDevice&) = delete;

  // Ends the engine's work; safe to call twice.
  void stop();
  // Sends what is queued and pulls what the server has.
  void sync();
  template <typename F>
  auto run(F work) {
    return onStore(*db, std::move(work));
  }
  // The queued payloads of one remote table, oldest first.
  std::vector<Json> queued(const QString& remoteTable);
  // The queued entries themselves, oldest first.
  std::vector<OutboxEntry> queuedEntries(const QString& remoteTable);
  int outboxCount();
  // Runs SQL on the store (test set-up only).
  void exec(const QString& sql, const SqlParams& params = {});
  qint64 count(const QString& sql, const SqlParams& params = {});

  std::unique_ptr<BackendClient> client;
  std::unique_ptr<AppDatabase> db;
  std::map<QString, QString> prefs;
  ClinicSession session;
  std::unique_ptr<Permissions> permissions;
  std::unique_ptr<SyncEngine> engine;

 private:
  bool stopped_ = false;
};

// A local backend with one seeded clinic and its owner's device. `Device` is
// made from (store path, backend, member, role).
template <typename Device>
class SyncedDeviceFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    resetSyncedDeviceClocks();
    standIn_ = std::make_unique<BackendStandIn>(dir_.filePath(QStringLiteral("standin")));
    ASSERT_TRUE(standIn_->start());
    owner_ = standIn_->seedClinic(QStringLiteral("Lotus Dental"), QStringLiteral("owner@clinic.test"),
                                  QStringLiteral("owner-pass-1"), QStringLiteral("Dr Owner"));
    device_ = newDevice(QStringLiteral("owner"), owner_);
  }
  void TearDown() override {
    device_.reset();
    standIn_.reset();
    resetSyncedDeviceClocks();
  }
  std::unique_ptr<Device> newDevice(const QString& name, const BackendStandIn::Account& member,
                                    UserRole role = UserRole::owner) {
    return std::make_unique<Device>(dir_.filePath(name + QStringLiteral(".db")), *standIn_, member, role);
  }

  QTemporaryDir dir_;
  std::unique_ptr<BackendStandIn> standIn_;
  BackendStandIn::Account owner_;
  std::unique_ptr<Device> device_;
};

}  // namespace qiv::test
