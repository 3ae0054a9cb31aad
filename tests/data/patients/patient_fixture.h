#pragma once

// Devices of one clinic with the real patient register: each has its own
// encrypted store, a signed-in client of the backend stand-in on 127.0.0.1,
// its member's session and rights, a sync engine that only talks to the
// server when a test asks it to, and the four patient repositories.

#include "backend/backend_client.h"
#include "data/access/permissions.h"
#include "data/local/app_database.h"
#include "data/local/tables/outbox_entries_table.h"
#include "data/patients/offline_family_repository.h"
#include "data/patients/offline_patient_repository.h"
#include "data/patients/offline_patient_tag_repository.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"
#include "support/backend/local_backend.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <vector>

namespace qiv::test {

class PatientDevice {
 public:
  PatientDevice(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member,
                UserRole role);
  ~PatientDevice();

  // Sends what is queued and pulls what the server has.
  void sync();
  // The queued payloads of one remote table, oldest first.
  std::vector<Json> queued(const QString& remoteTable);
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
  std::unique_ptr<OfflinePatientRepository> patients;
  std::unique_ptr<OfflineFamilyRepository> families;
  std::unique_ptr<OfflinePatientTagRepository> tags;
  std::unique_ptr<OfflinePatientContactPrefsRepository> contactPrefs;
};

class PatientFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::unique_ptr<PatientDevice> newDevice(const QString& name, const BackendStandIn::Account& member,
                                           UserRole role = UserRole::owner);
  static Patient patient(const QString& id, const QString& first, const QString& last);

  QTemporaryDir dir_;
  std::unique_ptr<BackendStandIn> standIn_;
  BackendStandIn::Account owner_;
  std::unique_ptr<PatientDevice> device_;
};

}  // namespace qiv::test
