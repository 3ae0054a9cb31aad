#include "sync_fixture.h"
#include "support/backend/run_task.h"

#include "core/utils/app_logger.h"
#include "data/local/connection.h"
#include "data/local/tables/audit_log_table.h"
#include "data/local/tables/insurance_claims_table.h"
#include "data/local/tables/outbox_entries_table.h"
#include "data/local/tables/payment_requests_table.h"
#include "data/local/tables/sync_checkpoints_table.h"
#include "data/sync/changed_columns.h"
#include "data/sync/sync_clock.h"
#include "support/store_unit.h"
#include "support/test_store_key.h"

#include <QCoreApplication>
#include <QTest>

namespace qiv::test {

QIV_DEFINE_TABLE(TestNotesTable, QIV_SYNC_TEST_NOTES_COLUMNS)

const Schema& syncTestSchema() {
  // A single static instance keeps the returned reference valid for as long as a store uses it.
  static const Schema schema{
      .version = 1,
      .tables = {&OutboxEntriesTable::info(), &AuditLogsTable::info(), &SyncCheckpointsTable::info(),
                 &TestNotesTable::info(), &PaymentRequestsTable::info(), &InsuranceClaimsTable::info()},
      .indexes = {},
      .steps = {},
  };
  return schema;
}

// ---------------------------------------------------------------- notes repository

NotesRepository::NotesRepository(Database& db, SyncContract& sync) : db_(db), sync_(sync) {
  // Registration happens on construction, so an engine that replaces another needs a new
  // repository before it can apply notes rows.
  sync_.registerHandler(
      std::make_shared<FunctionSyncHandler>(QStringLiteral("notes"), [](Connection& c, const Json& row) {
        const QString id = jsonString(row, "id");
        // A row without the "__deleted" mark counts as live and is written; a marked one removes
        // the local row by id.
        if (row.value("__deleted", false)) {
          c.deleteWhere<TestNotesTable>(QStringLiteral("id = ?"), {id});
          return;
        }
        c.insertOrUpdate(TestNotesCompanion::fromWire(row));
      }));
}

QCoro::Task<> NotesRepository::save(TestNoteRow note, GenerationStamp job) {
  // The check comes before the read and the write, so a refused save leaves the store and outbox
  // untouched.
  sync_.assertCanWrite(QStringLiteral("notes"), job);
  // The stamp uses the server-corrected clock, so a device 3 minutes ahead still writes server
  // time.
  note.updatedAt = SyncClock::now();
  // Whole for a new note; over one this device holds, naming what changes.
  const std::optional<TestNoteRow> held = co_await find(note.id);
  // The lambda holds its own copy of the note, as the write runs later on the store's connection.
  co_await sync_.enqueueUpsert(
      QStringLiteral("notes"), note.id,
      withChangedColumns(wire(note), held ? std::optional(wire(*held)) : std::nullopt),
      [note](Connection& c) { c.insertOrUpdate(note); }, job);
}

QCoro::Task<std::optional<TestNoteRow>> NotesRepository::find(QString id) {
  co_return co_await db_.run(
      [id](Connection& c) { return c.selectOne<TestNotesTable>(QStringLiteral("WHERE id = ?"), {id}); });
}

Json NotesRepository::wire(const TestNoteRow& note) { return note.toWire(); }

// ---------------------------------------------------------------- fixture

void SyncFixture::SetUp() {
  ASSERT_TRUE(dir_.isValid());
  // Each test reads the log from an empty ring, so a mark always finds its lines.
  AppLogger::resetForTesting();
  LocalDataGeneration::instance().resetForTesting();
  SyncClock::setOffset(std::nullopt);
  standIn_ = std::make_unique<BackendStandIn>(dir_.filePath(QStringLiteral("standin")));
  ASSERT_TRUE(standIn_->start());
  standIn_->acceptTestTable(QStringLiteral("notes"));  // the tests' own synced table
  owner_ = standIn_->seedClinic(QStringLiteral("Lotus Dental"), QStringLiteral("owner@clinic.test"),
                                QStringLiteral("owner-pass-1"), QStringLiteral("Dr Owner"));
  BackendConfig config;
  config.baseUrl = standIn_->baseUrl();
  config.anonKey = standIn_->anonKey();
  config.restTimeout = safetyNet(std::chrono::milliseconds(3000));
  config.authTimeout = safetyNet(std::chrono::milliseconds(3000));
  config.clockProbeTimeout = safetyNet(std::chrono::milliseconds(3000));
  client_ = std::make_unique<BackendClient>(config, nullptr);
  await(client_->auth().signInWithPassword(owner_.email, owner_.password));

  const QString path = dir_.filePath(QStringLiteral("local.db"));
  db_ = std::make_unique<Database>(
      [path]() -> QCoro::Task<ConnectionSetup> {
        co_return ConnectionSetup{path, testStoreKey()};
      },
      syncTestSchema());
  timers_ = std::make_shared<VirtualTimers>(DateTime::now());
  hooks_.clinicId = [this] { return owner_.clinicId; };
  hooks_.userId = [this] { return std::optional<QString>(owner_.userId); };
  // A key never written reads as nullopt, not as an empty string. The map belongs to the fixture,
  // so a second engine made in the same test finds what the first one saved.
  hooks_.readPreference = [this](const QString& key) -> std::optional<QString> {
    auto it = prefs_.find(key);
    if (it == prefs_.end()) return std::nullopt;
    return it->second;
  };
  hooks_.writePreference = [this](const QString& key, const QString& value) { prefs_[key] = value; };
  hooks_.timers = timers_;
  hooks_.requestTimeout = safetyNet(std::chrono::milliseconds(3000));
  // The hooks must be filled before this call; a test that changes one afterwards has to make a
  // new engine.
  engine_ = makeEngine();
  notes_ = std::make_unique<NotesRepository>(*db_, *engine_);
}

void SyncFixture::TearDown() {
  if (engine_) {
    // Disposing can return while a cycle is still unwinding, so settle waits for it before the
    // objects it uses go away.
    await(engine_->dispose());
    settle(*engine_);
  }
  // Teardown runs against the order of building: the repository refers to the engine and the
  // store, and the engine to the store and the client.
  notes_.reset();
  engine_.reset();
  if (db_) await(db_->close());
  db_.reset();
  client_.reset();
  standIn_.reset();
  SyncClock::setOffset(std::nullopt);
  LocalDataGeneration::instance().resetForTesting();
}

std::unique_ptr<SyncEngine> SyncFixture::makeEngine() { return std::make_unique<SyncEngine>(*db_, *client_, hooks_); }

void SyncFixture::settle(SyncEngine& engine) {
  // One idle moment is not enough, since a finished cycle may have queued work that starts
  // another. Each round waits up to 20 s for idle, then runs pending events, so such a cycle is
  // caught by the next round.
  for (int round = 0; round < 3; ++round) {
    EXPECT_TRUE(waitUntil([&] { return !engine.isRunning(); }, std::chrono::seconds(20)))
        << "the sync cycle did not end";
    QCoreApplication::processEvents();
    QTest::qWait(5);
  }
}

void SyncFixture::advance(Micros by) {
  // The callback settles engine_, so an engine must exist whenever time is advanced.
  timers_->advance(by, [this] { settle(); });
}

TestNoteRow SyncFixture::note(const QString& id, const QString& title) const {
  TestNoteRow row;
  row.id = id;
  row.clinicId = owner_.clinicId;
  row.title = title;
  return row;
}

void SyncFixture::save(const TestNoteRow& note) { await(notes_->save(note)); }

std::vector<OutboxEntry> SyncFixture::outbox() {
  return onStore(*db_, [](Connection& c) { return c.selectRows<OutboxEntriesTable>(QStringLiteral("ORDER BY id")); });
}

int SyncFixture::logMark() { return int(AppLogger::recentLines().size()); }

QStringList SyncFixture::logSince(int mark) const {
  const QStringList lines = AppLogger::recentLines();
  // A full ring drops its oldest lines: a mark would no longer find the new ones.
  EXPECT_LT(lines.size(), AppLogger::kRecentLimit) << "the in-memory log is full";
  // A mark is the number of lines held when it was taken: with a mark of 40 and 43 lines now, the
  // last 3 are returned.
  return lines.mid(mark);
}

}  // namespace qiv::test
