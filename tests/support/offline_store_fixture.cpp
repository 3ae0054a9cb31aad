/*
 * Sets up and takes down one offline device, with helpers to look into its outbox. openStore()
 * builds from the bottom up: database, session, permissions, client, then the engine over them.
 * Teardown runs the other way, stopEngine() first and closeStore() after it. The helpers go
 * through run(), so they work only while the store is open.
 */
#include "support/offline_store_fixture.h"

#include "data/local/connection.h"
#include "data/local/tables/outbox_entries_table.h"
#include "data/sync/sync_clock.h"
#include "support/clinic_data_schema.h"

namespace qiv::test {

void OfflineStoreTest::openStore() {
  ASSERT_TRUE(dir_.isValid());
  // The offset is static, so one set by an earlier test would otherwise carry over into this one.
  SyncClock::setOffset(std::nullopt);
  db_ = std::make_unique<AppDatabase>(fixedKeyStore(dir_.filePath(QStringLiteral("app.db"))));
  session_.clinicId = QStringLiteral("c1");
  session_.userId = QStringLiteral("u1");
  session_.role = UserRole::receptionist;
  session_.status = MemberStatus::active;
  session_.scopeKnown = true;
  permissions_ = std::make_unique<Permissions>(session_);
  BackendConfig config;
  config.baseUrl = QStringLiteral("http://127.0.0.1:9");
  config.anonKey = QStringLiteral("test");
  client_ = std::make_unique<BackendClient>(config, nullptr);
  SyncEngineHooks hooks;
  // The hooks read session_ when called, so a test that changes the clinic or user after
  // openStore() is seen by the engine.
  hooks.clinicId = [this] { return session_.clinicId; };
  hooks.userId = [this] { return session_.userId; };
  hooks.pushGather = std::chrono::hours(1);
  engine_ = std::make_unique<SyncEngine>(*db_, *client_, hooks);
}

void OfflineStoreTest::stopEngine() { runTask(engine_->dispose()); }

void OfflineStoreTest::closeStore() {
  // The engine was built on *db_, so it goes before the database closes.
  engine_.reset();
  runTask(db_->close());
}

std::vector<Json> OfflineStoreTest::queued(const QString& table) {
  return run([table](Connection& c) {
    std::vector<Json> out;
    // A missing or unparsable payload becomes a null Json and is not skipped, so the result still
    // has one element per queued row.
    for (const auto& r : c.selectRows<OutboxEntriesTable>("WHERE remote_table = ? ORDER BY id", {table}))
      out.push_back(tryParseJson(r.payload.value_or(QString())).value_or(Json()));
    return out;
  });
}

int OfflineStoreTest::outboxCount() {
  return int(run([](Connection& c) { return c.scalar("SELECT COUNT(*) FROM outbox_entries").toInteger(); }));
}

void OfflineStoreTest::clearOutbox() {
  run([](Connection& c) { c.execute("DELETE FROM outbox_entries"); });
}

QStringList OfflineStoreTest::keys(const Json& payload) {
  QStringList out;
  for (const auto& item : payload.items()) out.append(QString::fromStdString(item.key()));
  return out;
}

}  // namespace qiv::test
