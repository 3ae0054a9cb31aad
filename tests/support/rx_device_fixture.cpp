#include "support/rx_device_fixture.h"

#include "data/local/connection.h"
#include "data/local/local_data_generation.h"
#include "data/local/tables/outbox_entries_table.h"
#include "data/sync/sync_clock.h"
#include "support/backend/run_task.h"
#include "support/clinic_data_schema.h"

#include <QCoreApplication>

namespace qiv::test {

RxDevice::RxDevice(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member,
                   UserRole role) {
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

  SyncEngineHooks hooks;
  hooks.clinicId = [this] { return session.clinicId; };
  hooks.userId = [this] { return session.userId; };
  hooks.labSeat = [] { return false; };
  hooks.readPreference = [this](const QString& key) -> std::optional<QString> {
    const auto it = prefs.find(key);
    if (it == prefs.end()) return std::nullopt;
    return it->second;
  };
  hooks.writePreference = [this](const QString& key, const QString& value) { prefs[key] = value; };
  hooks.requestTimeout = std::chrono::milliseconds(3000);
  hooks.pushGather = std::chrono::hours(1);
  engine = std::make_unique<SyncEngine>(*db, *client, hooks);
  prescriptions = std::make_unique<OfflinePrescriptionRepository>(*db, *engine, session);
  templates = std::make_unique<OfflineRxTemplateRepository>(*db, *engine, session);
}

RxDevice::~RxDevice() {
  runTask(engine->dispose());
  waitUntil([this] { return !engine->isRunning(); });
  QCoreApplication::processEvents();
  templates.reset();
  prescriptions.reset();
  engine.reset();
  runTask(db->close());
  db.reset();
  client.reset();
}

void RxDevice::sync() { runTask(engine->syncNow()); }

std::vector<Json> RxDevice::queued(const QString& remoteTable) {
  return runTask(db->run([remoteTable](Connection& c) {
    std::vector<Json> out;
    for (const auto& row :
         c.selectRows<OutboxEntriesTable>(QStringLiteral("WHERE remote_table = ? ORDER BY id"), {remoteTable}))
      out.push_back(tryParseJson(row.payload.value_or(QString())).value_or(Json()));
    return out;
  }));
}

qint64 RxDevice::count(const QString& sql, const SqlParams& params) {
  return runTask(db->run([sql, params](Connection& c) { return c.scalar(sql, params).toInteger(); }));
}

void RxDevice::pull(const Json& row) {
  runTask(db->run([row](Connection& c) {
    c.transaction([&row](Connection& tx) {
      if (jsonString(row, "__table") == u"rx_templates") OfflineRxTemplateRepository::applyRemote(tx, row);
      else OfflinePrescriptionRepository::applyRemote(tx, row);
    });
  }));
}

void RxStoreFixture::SetUp() {
  ASSERT_TRUE(dir_.isValid());
  LocalDataGeneration::instance().resetForTesting();
  SyncClock::setOffset(std::nullopt);
  standIn_ = std::make_unique<BackendStandIn>(dir_.filePath(QStringLiteral("standin")));
  ASSERT_TRUE(standIn_->start());
  owner_ = standIn_->seedClinic(QStringLiteral("Lotus Dental"), QStringLiteral("owner@clinic.test"),
                                QStringLiteral("owner-pass-1"), QStringLiteral("Dr Owner"));
  device_ = newDevice(QStringLiteral("owner"), owner_);
}

void RxStoreFixture::TearDown() {
  device_.reset();
  standIn_.reset();
  SyncClock::setOffset(std::nullopt);
  LocalDataGeneration::instance().resetForTesting();
}

std::unique_ptr<RxDevice> RxStoreFixture::newDevice(const QString& name, const BackendStandIn::Account& member,
                                                    UserRole role) {
  return std::make_unique<RxDevice>(dir_.filePath(name + QStringLiteral(".db")), *standIn_, member, role);
}

}  // namespace qiv::test
