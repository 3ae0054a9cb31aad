#include "stock_device.h"

#include "data/local/connection.h"
#include "data/local/local_data_generation.h"
#include "data/local/tables/outbox_entries_table.h"
#include "data/sync/sync_clock.h"
#include "support/backend/run_task.h"
#include "support/clinic_data_schema.h"

#include <QCoreApplication>

namespace qiv::test {

StockDevice::StockDevice(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member) {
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
  session.role = UserRole::owner;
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
  items = std::make_unique<OfflineInventoryRepository>(*db, *engine, session);
  ledger = std::make_unique<OfflineInventoryTransactionRepository>(*db, *engine, session);
  OfflineTreatmentMaterialRepository::Sources sources;
  sources.inventory = items.get();
  sources.rememberedText = [this]() -> std::optional<QString> {
    const auto it = prefs.find(QStringLiteral("procedure_last_materials_v1"));
    if (it == prefs.end()) return std::nullopt;
    return it->second;
  };
  materials = std::make_unique<OfflineTreatmentMaterialRepository>(*db, *engine, session, sources);
  service = std::make_unique<OfflineMaterialStockService>(*materials, *items, *ledger,
                                                          [] { return ProcedureCatalog::builtIn(); });
}

StockDevice::~StockDevice() {
  runTask(engine->dispose());
  waitUntil([this] { return !engine->isRunning(); });
  QCoreApplication::processEvents();
  service.reset();
  materials.reset();
  ledger.reset();
  items.reset();
  engine.reset();
  runTask(db->close());
  db.reset();
  client.reset();
}

void StockDevice::sync() { runTask(engine->syncNow()); }

std::vector<Json> StockDevice::queued(const QString& remoteTable) {
  return runTask(db->run([remoteTable](Connection& c) {
    std::vector<Json> out;
    for (const auto& row :
         c.selectRows<OutboxEntriesTable>(QStringLiteral("WHERE remote_table = ? ORDER BY id"), {remoteTable}))
      out.push_back(tryParseJson(row.payload.value_or(QString())).value_or(Json()));
    return out;
  }));
}

qint64 StockDevice::count(const QString& sql, const SqlParams& params) {
  return runTask(db->run([sql, params](Connection& c) { return c.scalar(sql, params).toInteger(); }));
}

void StockDevice::exec(const QString& sql, const SqlParams& params) {
  runTask(db->run([sql, params](Connection& c) { c.execute(sql, params); }));
}

qint64 StockDevice::quantityOf(const QString& itemId) {
  return runTask(db->run([itemId](Connection& c) -> qint64 {
    const auto row = c.selectOne<InventoryItemsTable>(QStringLiteral("WHERE id = ?"), {itemId});
    return row ? row->quantity : -1;
  }));
}

std::vector<InventoryTransaction> StockDevice::moves(const QString& itemId) {
  return runTask(ledger->getForItem(itemId));
}

void StockFixture::SetUp() {
  ASSERT_TRUE(dir_.isValid());
  LocalDataGeneration::instance().resetForTesting();
  SyncClock::setOffset(std::nullopt);
  standIn_ = std::make_unique<BackendStandIn>(dir_.filePath(QStringLiteral("standin")));
  ASSERT_TRUE(standIn_->start());
  owner_ = standIn_->seedClinic(QStringLiteral("Lotus Dental"), QStringLiteral("owner@clinic.test"),
                                QStringLiteral("owner-pass-1"), QStringLiteral("Dr Owner"));
  device_ = newDevice(QStringLiteral("owner"), owner_);
}

void StockFixture::TearDown() {
  device_.reset();
  standIn_.reset();
  SyncClock::setOffset(std::nullopt);
  LocalDataGeneration::instance().resetForTesting();
}

std::unique_ptr<StockDevice> StockFixture::newDevice(const QString& name, const BackendStandIn::Account& member) {
  return std::make_unique<StockDevice>(dir_.filePath(name + QStringLiteral(".db")), *standIn_, member);
}

}  // namespace qiv::test
