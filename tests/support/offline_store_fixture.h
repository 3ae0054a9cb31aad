#pragma once

// One device of the clinic, offline: the real encrypted store, a signed-in
// receptionist of clinic "c1" and her rights, and a sync engine that never
// sends while a test runs (its pushes wait an hour, for a server on a port
// nothing listens on). A feature's fixture adds its stores after openStore()
// and lets them go around stopEngine() and closeStore(), in the order its
// stores need.

#include "backend/backend_client.h"
#include "data/access/permissions.h"
#include "data/local/app_database.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"
#include "support/backend/run_task.h"
#include "support/store_unit.h"

#include <gtest/gtest.h>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace qiv::test {

class OfflineStoreTest : public ::testing::Test {
 protected:
  void openStore();
  // Ends the engine's work; the stores registered with it may go after this.
  void stopEngine();
  // Lets the engine go and closes the store.
  void closeStore();

  template <typename F>
  auto run(F work) {
    return onStore(*db_, std::move(work));
  }
  // The queued payloads of one remote table, oldest first.
  std::vector<Json> queued(const QString& table);
  int outboxCount();
  void clearOutbox();
  // A payload's keys, in its order.
  static QStringList keys(const Json& payload);

  QTemporaryDir dir_;
  std::unique_ptr<AppDatabase> db_;
  ClinicSession session_;
  std::unique_ptr<Permissions> permissions_;
  std::unique_ptr<BackendClient> client_;
  std::unique_ptr<SyncEngine> engine_;
};

}  // namespace qiv::test
