/*
 * Builds a signed-in device from a backend client, a store and a sync engine, and takes it apart
 * so that nothing goes while another part still uses it. The constructor signs in first, then
 * fills the session that the permissions and the engine's hooks work from. The query helpers each
 * run as one unit on the store and block the test until it ends.
 */
#include "support/synced_device.h"

#include "data/local/connection.h"
#include "data/local/local_data_generation.h"
#include "data/sync/sync_clock.h"
#include "support/clinic_data_schema.h"

#include <QCoreApplication>

namespace qiv::test {

SyncedDevice::SyncedDevice(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member,
                           UserRole role, int clientRelease) {
  BackendConfig config;
  config.clientRelease = clientRelease;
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
  // The hooks read the session when they are called, so a test that changes it later changes what
  // the engine sees.
  hooks.clinicId = [this] { return session.clinicId; };
  hooks.userId = [this] { return session.userId; };
  hooks.labSeat = [this] { return session.role == UserRole::lab; };
  // Preferences live in a map and last as long as this device; a key not yet written answers
  // nullopt, which differs from an empty value.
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
}

// The engine was made over the store and the client, so it goes before both. Closing the store is
// a task that needs the event loop, so it is run to its end before the object is destroyed.
SyncedDevice::~SyncedDevice() {
  stop();
  engine.reset();
  runTask(db->close());
  db.reset();
  client.reset();
}

void SyncedDevice::stop() {
  // A derived device's destructor stops the engine first, and the base destructor calls this
  // again; the second call must not dispose the engine twice.
  if (stopped_) return;
  stopped_ = true;
  runTask(engine->dispose());
  waitUntil([this] { return !engine->isRunning(); });
  // Lets events already posted arrive while the store and the client still exist.
  QCoreApplication::processEvents();
}

void SyncedDevice::sync() { runTask(engine->syncNow()); }

std::vector<Json> SyncedDevice::queued(const QString& remoteTable) {
  std::vector<Json> out;
  // An entry whose payload is missing or does not parse yields a default Json instead of being
  // skipped, so the result has one item for each queued entry.
  for (const auto& entry : queuedEntries(remoteTable))
    out.push_back(tryParseJson(entry.payload.value_or(QString())).value_or(Json()));
  return out;
}

std::vector<OutboxEntry> SyncedDevice::queuedEntries(const QString& remoteTable) {
  return run([remoteTable](Connection& c) {
    return c.selectRows<OutboxEntriesTable>(QStringLiteral("WHERE remote_table = ? ORDER BY id"), {remoteTable});
  });
}

int SyncedDevice::outboxCount() { return int(count(QStringLiteral("SELECT COUNT(*) FROM outbox_entries"))); }

void SyncedDevice::exec(const QString& sql, const SqlParams& params) {
  run([sql, params](Connection& c) { c.execute(sql, params); });
}

qint64 SyncedDevice::count(const QString& sql, const SqlParams& params) {
  return run([sql, params](Connection& c) { return c.scalar(sql, params).toInteger(); });
}

void resetSyncedDeviceClocks() {
  LocalDataGeneration::instance().resetForTesting();
  SyncClock::setOffset(std::nullopt);
}

}  // namespace qiv::test
