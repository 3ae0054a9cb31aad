#pragma once

// Devices of one clinic with the real lab case store: each has its own
// encrypted store, a signed-in client of the local backend on 127.0.0.1,
// its member's session and rights, a sync engine that talks to the server
// only when a test asks it to, and the lab case repository.

#include "backend/backend_client.h"
#include "data/access/permissions.h"
#include "data/lab_cases/offline_lab_case_repository.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "data/local/local_data_generation.h"
#include "data/local/tables/lab_cases_table.h"
#include "data/local/tables/outbox_entries_table.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_engine.h"
#include "support/backend/local_backend.h"
#include "support/backend/run_task.h"
#include "support/clinic_data_schema.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <map>

namespace qiv::test {

class LabDevice {
 public:
  LabDevice(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member, UserRole role) {
    BackendConfig config;
    config.baseUrl = standIn.baseUrl();
    config.anonKey = standIn.anonKey();
    config.restTimeout = std::chrono::milliseconds(3000);
    config.authTimeout = std::chrono::milliseconds(3000);
    config.clockProbeTimeout = std::chrono::milliseconds(3000);
    client = std::make_unique<BackendClient>(config, nullptr);
    runTask(client->auth().signInWithPassword(member.email, member.password));
    db = std::make_unique<AppDatabase>(fixedKeyStore(storePath));
    session.clinicId = member.clinicId;
    session.userId = member.userId;
    session.role = role;
    session.status = MemberStatus::active;
    session.scopeKnown = true;
    permissions = std::make_unique<Permissions>(session);
    SyncEngineHooks hooks;
    hooks.clinicId = [this] { return session.clinicId; };
    hooks.userId = [this] { return session.userId; };
    hooks.labSeat = [this] { return session.role == UserRole::lab; };
    hooks.readPreference = [this](const QString& key) -> std::optional<QString> {
      const auto it = prefs.find(key);
      if (it == prefs.end()) return std::nullopt;
      return it->second;
    };
    hooks.writePreference = [this](const QString& key, const QString& value) { prefs[key] = value; };
    hooks.requestTimeout = std::chrono::milliseconds(3000);
    hooks.pushGather = std::chrono::hours(1);
    engine = std::make_unique<SyncEngine>(*db, *client, hooks);
    repo = std::make_unique<OfflineLabCaseRepository>(*db, *engine, session, *permissions);
  }
  ~LabDevice() {
    runTask(engine->dispose());
    waitUntil([this] { return !engine->isRunning(); });
    QCoreApplication::processEvents();
    repo.reset();
    engine.reset();
    runTask(db->close());
    db.reset();
    client.reset();
  }
  void sync() { runTask(engine->syncNow()); }
  template <typename F>
  auto run(F work) {
    return runTask(db->run(std::move(work)));
  }
  std::optional<LabCaseRow> row(const QString& id) {
    return run([id](Connection& c) { return c.selectOne<LabCasesTable>(QStringLiteral("WHERE id = ?"), {id}); });
  }
  // The queued payloads of a table, oldest first.
  std::vector<Json> queued(const QString& table = QStringLiteral("lab_cases")) {
    return run([table](Connection& c) {
      std::vector<Json> out;
      for (const auto& r :
           c.selectRows<OutboxEntriesTable>(QStringLiteral("WHERE remote_table = ? ORDER BY id"), {table}))
        out.push_back(tryParseJson(r.payload.value_or(QString())).value_or(Json()));
      return out;
    });
  }
  int outboxCount() {
    return int(
        run([](Connection& c) { return c.scalar(QStringLiteral("SELECT COUNT(*) FROM outbox_entries")).toInteger(); }));
  }
  void exec(const QString& sql, const SqlParams& params = {}) {
    run([sql, params](Connection& c) { c.execute(sql, params); });
  }

  std::unique_ptr<BackendClient> client;
  std::unique_ptr<AppDatabase> db;
  std::map<QString, QString> prefs;
  ClinicSession session;
  std::unique_ptr<Permissions> permissions;
  std::unique_ptr<SyncEngine> engine;
  std::unique_ptr<OfflineLabCaseRepository> repo;
};

class LabCaseStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    LocalDataGeneration::instance().resetForTesting();
    SyncClock::setOffset(std::nullopt);
    standIn_ = std::make_unique<BackendStandIn>(dir_.filePath(QStringLiteral("standin")));
    ASSERT_TRUE(standIn_->start());
    owner_ = standIn_->seedClinic(QStringLiteral("Lotus Dental"), QStringLiteral("owner@clinic.test"),
                                  QStringLiteral("owner-pass-1"), QStringLiteral("Dr Owner"));
    device_ = newDevice(QStringLiteral("owner"), owner_, UserRole::owner);
  }
  void TearDown() override {
    other_.reset();
    device_.reset();
    standIn_.reset();
    SyncClock::setOffset(std::nullopt);
    LocalDataGeneration::instance().resetForTesting();
  }
  std::unique_ptr<LabDevice> newDevice(const QString& name, const BackendStandIn::Account& member, UserRole role) {
    return std::make_unique<LabDevice>(dir_.filePath(name + QStringLiteral(".db")), *standIn_, member, role);
  }
  // The lab technician's device of the same clinic.
  LabDevice& labSeat() {
    if (!other_) {
      const auto tech = standIn_->addMember(owner_.clinicId, QStringLiteral("tech@lab.test"),
                                            QStringLiteral("tech-pass-1"), QStringLiteral("lab"));
      other_ = newDevice(QStringLiteral("tech"), tech, UserRole::lab);
    }
    return *other_;
  }

  static LabCase labCase(const QString& id, const QString& status = QStringLiteral("Sent")) {
    LabCase c;
    c.id = id;
    c.patientId = QStringLiteral("p1");
    c.labName = QStringLiteral("Apex Lab");
    c.sentDate = DateTime::local(2026, 1, 20);
    c.expectedReturnDate = DateTime::local(2026, 2, 3);
    c.status = status;
    c.createdAt = DateTime::fromMillisecondsSinceEpoch(DateTime::now().secondsSinceEpoch() * 1000);
    return c;
  }
  static QStringList keys(const Json& payload) {
    QStringList out;
    for (const auto& item : payload.items()) out.append(QString::fromStdString(item.key()));
    return out;
  }

  QTemporaryDir dir_;
  std::unique_ptr<BackendStandIn> standIn_;
  BackendStandIn::Account owner_;
  std::unique_ptr<LabDevice> device_;
  std::unique_ptr<LabDevice> other_;
};

}  // namespace qiv::test
