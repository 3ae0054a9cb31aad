#include "patient_fixture.h"

#include "data/local/connection.h"
#include "data/local/local_data_generation.h"
#include "data/sync/sync_clock.h"
#include "support/backend/run_task.h"
#include "support/clinic_data_schema.h"

#include <QCoreApplication>

namespace qiv::test {

PatientDevice::PatientDevice(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member,
                             UserRole role) {
  BackendConfig config;
  config.baseUrl = standIn.baseUrl();
  config.anonKey = standIn.anonKey();
  config.restTimeout = std::chrono::milliseconds(3000);
  config.authTimeout = std::chrono::milliseconds(3000);
  config.clockProbeTimeout = std::chrono::milliseconds(3000);
  client = std::make_unique<BackendClient>(config, nullptr);
  runTask(client->auth().signInWithPassword(member.email, member.password));
  // The app's real schema: the patient tables as the app declares them.
  db = std::make_unique<AppDatabase>(fixedKeyStore(storePath));
  session.clinicId = member.clinicId;
  session.userId = member.userId;
  session.role = role;
  session.status = MemberStatus::active;
  session.scopeKnown = true;
  permissions = std::make_unique<Permissions>(session);

  SyncEngineHooks hooks;
  // The hooks capture this and read the session when called, so a test that changes session.role
  // is seen without a new engine. The device must not move while the engine lives.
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
  patients =
      std::make_unique<OfflinePatientRepository>(*db, *engine, session, *permissions, PatientSeatSync::of(*engine));
  families = std::make_unique<OfflineFamilyRepository>(*db, *engine, session, *permissions);
  tags = std::make_unique<OfflinePatientTagRepository>(*db, *engine, session, *permissions);
  contactPrefs = std::make_unique<OfflinePatientContactPrefsRepository>(*db, *engine, session, *permissions);
}

PatientDevice::~PatientDevice() {
  // The engine stops while the store and client it was given still exist. One pass of the event
  // loop then lets posted callbacks run before their targets go.
  runTask(engine->dispose());
  waitUntil([this] { return !engine->isRunning(); });
  QCoreApplication::processEvents();
  // The repositories refer to the engine and the store, so they go before both.
  contactPrefs.reset();
  tags.reset();
  families.reset();
  patients.reset();
  engine.reset();
  runTask(db->close());
  db.reset();
  client.reset();
}

void PatientDevice::sync() { runTask(engine->syncNow()); }

std::vector<Json> PatientDevice::queued(const QString& remoteTable) {
  return runTask(db->run([remoteTable](Connection& c) {
    std::vector<Json> out;
    // Ascending id puts the newest write at the back, which callers rely on. A missing or
    // unreadable payload becomes a null Json, so the result keeps one element per row.
    for (const auto& row :
         c.selectRows<OutboxEntriesTable>(QStringLiteral("WHERE remote_table = ? ORDER BY id"), {remoteTable}))
      out.push_back(tryParseJson(row.payload.value_or(QString())).value_or(Json()));
    return out;
  }));
}

int PatientDevice::outboxCount() { return int(count(QStringLiteral("SELECT COUNT(*) FROM outbox_entries"))); }

void PatientDevice::exec(const QString& sql, const SqlParams& params) {
  runTask(db->run([sql, params](Connection& c) { c.execute(sql, params); }));
}

qint64 PatientDevice::count(const QString& sql, const SqlParams& params) {
  return runTask(db->run([sql, params](Connection& c) { return c.scalar(sql, params).toInteger(); }));
}

void PatientFixture::SetUp() {
  ASSERT_TRUE(dir_.isValid());
  LocalDataGeneration::instance().resetForTesting();
  SyncClock::setOffset(std::nullopt);
  standIn_ = std::make_unique<BackendStandIn>(dir_.filePath(QStringLiteral("standin")));
  ASSERT_TRUE(standIn_->start());
  owner_ = standIn_->seedClinic(QStringLiteral("Lotus Dental"), QStringLiteral("owner@clinic.test"),
                                QStringLiteral("owner-pass-1"), QStringLiteral("Dr Owner"));
  device_ = newDevice(QStringLiteral("owner"), owner_);
}

void PatientFixture::TearDown() {
  device_.reset();
  standIn_.reset();
  SyncClock::setOffset(std::nullopt);
  LocalDataGeneration::instance().resetForTesting();
}

std::unique_ptr<PatientDevice> PatientFixture::newDevice(const QString& name, const BackendStandIn::Account& member,
                                                         UserRole role) {
  // The name becomes the store's file name, so "second" opens second.db and shares nothing with
  // owner.db but the backend.
  return std::make_unique<PatientDevice>(dir_.filePath(name + QStringLiteral(".db")), *standIn_, member, role);
}

Patient PatientFixture::patient(const QString& id, const QString& first, const QString& last) {
  Patient p;
  p.id = id;
  p.firstName = first;
  p.lastName = last;
  // Going through whole seconds drops the fraction: a time ending in 05.7 becomes 05.000000.
  p.createdAt = DateTime::fromMicrosecondsSinceEpoch(DateTime::now().secondsSinceEpoch() * 1000000);
  return p;
}

}  // namespace qiv::test
