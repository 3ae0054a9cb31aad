#include "sync_status_fixture.h"
#include "support/backend/run_task.h"

#include "core/utils/app_logger.h"
#include "data/local/connection.h"
#include "data/local/tables/audit_log_table.h"
#include "data/local/tables/outbox_entries_table.h"
#include "data/local/tables/sync_checkpoints_table.h"
#include "data/sync/changed_columns.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_contract.h"
#include "support/store_unit.h"
#include "support/test_paths.h"
#include "support/test_store_key.h"
#include "support/ui_test_helpers.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QWidget>

namespace qiv::test {

QIV_DEFINE_TABLE(StatusNotesTable, QIV_SYNC_STATUS_NOTES_COLUMNS)

namespace {

const Schema& schema() {
  static const Schema schema{
      .version = 1,
      .tables = {&OutboxEntriesTable::info(), &AuditLogsTable::info(), &SyncCheckpointsTable::info(),
                 &StatusNotesTable::info()},
      .indexes = {},
      .steps = {},
  };
  return schema;
}

}  // namespace

// Any code other than "fa" gives US English, left to right. Both settings are process-wide and are
// best set before a screen is built.
void useLanguage(const QString& code) {
  const QLocale locale(code == u"fa" ? QLocale::Persian : QLocale::English,
                       code == u"fa" ? QLocale::Iran : QLocale::UnitedStates);
  QLocale::setDefault(locale);
  QApplication::setLayoutDirection(code == u"fa" ? Qt::RightToLeft : Qt::LeftToRight);
}

QString shotsDir() {
  const QString dir = qiv::test::testBuildDir() + QStringLiteral("/../shots");
  QDir().mkpath(dir);
  return QDir(dir).absolutePath();
}

void saveShot(QWidget* widget, const QString& name) {
  savePicture(widget->grab(), shotsDir() + QLatin1Char('/') + name + QStringLiteral(".png"));
}

void SyncStatusFixture::SetUp() {
  // A failed ASSERT here ends SetUp and skips the test body, but TearDown still runs, which is why
  // it checks engine_ and db_ for null.
  ASSERT_TRUE(dir_.isValid());
  AppLogger::resetForTesting();
  LocalDataGeneration::instance().resetForTesting();
  SyncClock::setOffset(std::nullopt);
  useLanguage(QStringLiteral("en"));
  standIn_ = std::make_unique<BackendStandIn>(dir_.filePath(QStringLiteral("standin")));
  ASSERT_TRUE(standIn_->start());
  standIn_->acceptTestTable(QStringLiteral("notes"));  // the tests' own synced table
  owner_ = standIn_->seedClinic(QStringLiteral("Lotus Dental"), QStringLiteral("owner@clinic.test"),
                                QStringLiteral("owner-pass-1"), QStringLiteral("Dr Owner"));
  // Kept apart from owner_, so a test can pose as another member by changing user_ while the
  // client stays signed in as the owner.
  user_ = owner_.userId;
  BackendConfig config;
  config.baseUrl = standIn_->baseUrl();
  config.anonKey = standIn_->anonKey();
  // Three seconds for each request, so one that gets no answer fails well within the 20 seconds
  // settle() allows.
  config.restTimeout = std::chrono::milliseconds(3000);
  config.authTimeout = std::chrono::milliseconds(3000);
  config.clockProbeTimeout = std::chrono::milliseconds(3000);
  client_ = std::make_unique<BackendClient>(config, nullptr);
  await(client_->auth().signInWithPassword(owner_.email, owner_.password));
  const QString path = dir_.filePath(QStringLiteral("local.db"));
  db_ = std::make_unique<Database>(
      [path]() -> QCoro::Task<ConnectionSetup> {
        co_return ConnectionSetup{path, testStoreKey()};
      },
      schema());
  // The engine's clocks start at the device clock, which the audit entries use too.
  timers_ = std::make_shared<VirtualTimers>(DateTime::now());
  // The hooks read the fixture's members at each call, so a later change to user_ or prefs_ takes
  // effect without a new engine. They capture this, so the engine must not outlive the fixture;
  // TearDown resets it first.
  SyncEngineHooks hooks;
  hooks.clinicId = [this] { return owner_.clinicId; };
  hooks.userId = [this] { return std::optional<QString>(user_); };
  hooks.readPreference = [this](const QString& key) -> std::optional<QString> {
    auto it = prefs_.find(key);
    if (it == prefs_.end()) return std::nullopt;
    return it->second;
  };
  hooks.writePreference = [this](const QString& key, const QString& value) { prefs_[key] = value; };
  hooks.timers = timers_;
  hooks.requestTimeout = std::chrono::milliseconds(3000);
  engine_ = std::make_unique<SyncEngine>(*db_, *client_, hooks);
  // Stores what the engine brings in for the notes. A row without the "__deleted" mark counts as
  // live and is written over any row with the same id, so receiving it twice leaves one copy.
  engine_->registerHandler(
      std::make_shared<FunctionSyncHandler>(QStringLiteral("notes"), [](Connection& c, const Json& row) {
        if (row.value("__deleted", false)) {
          c.deleteWhere<StatusNotesTable>(QStringLiteral("id = ?"), {jsonString(row, "id")});
          return;
        }
        c.insertOrUpdate(StatusNotesCompanion::fromWire(row));
      }));
}

void SyncStatusFixture::TearDown() {
  if (engine_) {
    await(engine_->dispose());
    settle();
  }
  engine_.reset();
  if (db_) await(db_->close());
  db_.reset();
  client_.reset();
  standIn_.reset();
  SyncClock::setOffset(std::nullopt);
  LocalDataGeneration::instance().resetForTesting();
  useLanguage(QStringLiteral("en"));
}

// Idle once is not enough: handling the events that are waiting may start another run, so the
// check is made three times. A run longer than 20 s is reported as a failure but does not stop the
// test.
void SyncStatusFixture::settle() {
  for (int round = 0; round < 3; ++round) {
    EXPECT_TRUE(waitUntil([&] { return !engine_ || !engine_->isRunning(); }, std::chrono::seconds(20)));
    QCoreApplication::processEvents();
    QTest::qWait(5);
  }
}

// The timers are virtual but the work they set off is not, so settle() is handed along to let that
// work finish.
void SyncStatusFixture::advance(Micros by) {
  timers_->advance(by, [this] { settle(); });
}

// The row already held is read before anything is queued, because the changed columns are worked
// out against it; with no such row the note goes whole. The local write is passed as a closure
// that carries its own copy of the note, so the engine decides when it runs.
void SyncStatusFixture::save(const QString& id, const QString& title) {
  StatusNoteRow note;
  note.id = id;
  note.clinicId = owner_.clinicId;
  note.title = title;
  note.updatedAt = SyncClock::now();
  // Whole for a new note; over one this device holds, naming what changes.
  const auto held = onStore(
      *db_, [id](Connection& c) { return c.selectOne<StatusNotesTable>(QStringLiteral("WHERE id = ?"), {id}); });
  await(engine_->enqueueUpsert(QStringLiteral("notes"), id,
                               withChangedColumns(note.toWire(), held ? std::optional(held->toWire()) : std::nullopt),
                               [note](Connection& c) { c.insertOrUpdate(note); }));
}

std::vector<OutboxEntry> SyncStatusFixture::outbox() {
  return onStore(*db_, [](Connection& c) { return c.selectRows<OutboxEntriesTable>(QStringLiteral("ORDER BY id")); });
}

// Gives the oldest queued row of the note, since outbox() sorts by id, or -1 when none is queued.
// Tests take a negative result to mean that the change has left the queue.
qint64 SyncStatusFixture::outboxIdOf(const QString& rowId) {
  for (const auto& r : outbox())
    if (r.rowId == rowId) return r.id;
  return -1;
}

// Writes to the outbox table directly, past the engine, so counts the engine has already published
// do not follow by themselves. An absent lastError is stored as NULL.
void SyncStatusFixture::mark(const QString& rowId, qint64 attempts, const std::optional<QString>& lastError) {
  onStore(*db_, [rowId, attempts, lastError](Connection& c) {
    c.execute(QStringLiteral("UPDATE outbox_entries SET attempts = ?, last_error = ? WHERE row_id = ?"),
              {attempts, lastError ? SqlValue(*lastError) : SqlValue(), rowId});
  });
}

std::optional<StatusNoteRow> SyncStatusFixture::local(const QString& id) {
  return onStore(*db_,
                 [id](Connection& c) { return c.selectOne<StatusNotesTable>(QStringLiteral("WHERE id = ?"), {id}); });
}

}  // namespace qiv::test
