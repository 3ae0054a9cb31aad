#include "support/receipt_print_fixture.h"

#include "data/local/connection.h"
#include "data/local/local_data_generation.h"
#include "data/sync/sync_clock.h"
#include "support/backend/run_task.h"
#include "support/clinic_data_schema.h"

#include <QCoreApplication>

namespace qiv::test {

ReceiptPrintDevice::ReceiptPrintDevice(const QString& storePath, BackendStandIn& standIn,
                                       const BackendStandIn::Account& member) {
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

  SyncEngineHooks hooks;
  hooks.clinicId = [this] { return session.clinicId; };
  hooks.userId = [this] { return session.userId; };
  hooks.readPreference = [this](const QString& key) -> std::optional<QString> {
    const auto it = prefs.find(key);
    if (it == prefs.end()) return std::nullopt;
    return it->second;
  };
  hooks.writePreference = [this](const QString& key, const QString& value) { prefs[key] = value; };
  hooks.requestTimeout = std::chrono::milliseconds(3000);
  // Queued changes wait for the test.
  hooks.pushGather = std::chrono::hours(1);
  engine = std::make_unique<SyncEngine>(*db, *client, hooks);
  log = std::make_unique<OfflineReceiptPrintRepository>(*db, *engine, session);
}

ReceiptPrintDevice::~ReceiptPrintDevice() {
  runTask(engine->dispose());
  waitUntil([this] { return !engine->isRunning(); });
  QCoreApplication::processEvents();
  log.reset();
  engine.reset();
  runTask(db->close());
  db.reset();
  client.reset();
}

void ReceiptPrintDevice::sync() { runTask(engine->syncNow()); }

std::vector<ReceiptPrintRow> ReceiptPrintDevice::prints() {
  return runTask(db->run(
      [](Connection& c) { return c.selectRows<ReceiptPrintsTable>(QStringLiteral("ORDER BY printed_at, id")); }));
}

std::vector<OutboxEntry> ReceiptPrintDevice::queued(const QString& remoteTable) {
  return runTask(db->run([remoteTable](Connection& c) {
    return c.selectRows<OutboxEntriesTable>(QStringLiteral("WHERE remote_table = ? ORDER BY id"), {remoteTable});
  }));
}

void ReceiptPrintFixture::SetUp() {
  ASSERT_TRUE(dir_.isValid());
  LocalDataGeneration::instance().resetForTesting();
  SyncClock::setOffset(std::nullopt);
  standIn_ = std::make_unique<BackendStandIn>(dir_.filePath(QStringLiteral("standin")));
  ASSERT_TRUE(standIn_->start());
  owner_ = standIn_->seedClinic(QStringLiteral("Lotus Dental"), QStringLiteral("owner@clinic.test"),
                                QStringLiteral("owner-pass-1"), QStringLiteral("Dr Owner"));
  device_ = newDevice(QStringLiteral("owner"), owner_);
}

void ReceiptPrintFixture::TearDown() {
  device_.reset();
  standIn_.reset();
  SyncClock::setOffset(std::nullopt);
  LocalDataGeneration::instance().resetForTesting();
}

std::unique_ptr<ReceiptPrintDevice> ReceiptPrintFixture::newDevice(const QString& name,
                                                                   const BackendStandIn::Account& member) {
  return std::make_unique<ReceiptPrintDevice>(dir_.filePath(name + QStringLiteral(".db")), *standIn_, member);
}

}  // namespace qiv::test
