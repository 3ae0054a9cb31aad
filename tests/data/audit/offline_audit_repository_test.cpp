// The audit log over the real encrypted store: pulled rows through the real
// sync engine and the backend stand-in, the read right followed, the trail.

#include "data/audit/offline_audit_repository.h"
#include "backend/backend_client.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/sync_date.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "data/local/local_data_generation.h"
#include "data/local/tables/audit_log_table.h"
#include "data/local/tables/devices_table.h"
#include "data/local/tables/patients_table.h"
#include "data/local/tables/perio_exams_table.h"
#include "data/local/tables/perio_measurements_table.h"
#include "data/local/tables/sync_checkpoints_table.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_engine.h"
#include "support/backend/local_backend.h"
#include "support/backend/run_task.h"
#include "support/clinic_data_schema.h"
#include "support/qstring_printer.h"
#include "support/receipt_print_fixture.h"
#include "support/store_unit.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <map>

namespace qiv::test {
namespace {

// One name serves as the backend's table, as the key of the engine's handler and as the key of the
// pull checkpoint.
const QString kAudit = QStringLiteral("audit_log");

class AuditLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // The instance is shared by the whole process, so it is reset before and after each test;
    // otherwise one test's state would reach the next.
    LocalDataGeneration::instance().resetForTesting();
    standIn_ = std::make_unique<BackendStandIn>(dir_.filePath(QStringLiteral("standin")));
    ASSERT_TRUE(standIn_->start());
    owner_ = standIn_->seedClinic(QStringLiteral("Lotus Dental"), QStringLiteral("owner@clinic.test"),
                                  QStringLiteral("owner-pass-1"), QStringLiteral("Dr Owner"));
    BackendConfig config;
    config.baseUrl = standIn_->baseUrl();
    config.anonKey = standIn_->anonKey();
    config.restTimeout = std::chrono::milliseconds(3000);
    config.authTimeout = std::chrono::milliseconds(3000);
    config.clockProbeTimeout = std::chrono::milliseconds(3000);
    client_ = std::make_unique<BackendClient>(config, nullptr);
    runTask(client_->auth().signInWithPassword(owner_.email, owner_.password));
    db_ = std::make_unique<AppDatabase>(fixedKeyStore(dir_.filePath(QStringLiteral("device.db"))));
    session_.clinicId = owner_.clinicId;
    session_.userId = owner_.userId;
    session_.role = UserRole::owner;
    session_.isOwner = true;
    session_.scopeKnown = true;

    SyncEngineHooks hooks;
    // The hooks look up session_ when they are called, not when they are set, so a change made in
    // the middle of a test counts from the next call on.
    hooks.clinicId = [this] { return session_.clinicId; };
    hooks.userId = [this] { return session_.userId; };
    // Preferences live in a map of the fixture: they start empty in each test, and a key never
    // written reads as nullopt.
    hooks.readPreference = [this](const QString& key) -> std::optional<QString> {
      const auto it = prefs_.find(key);
      return it == prefs_.end() ? std::nullopt : std::optional(it->second);
    };
    hooks.writePreference = [this](const QString& key, const QString& value) { prefs_[key] = value; };
    hooks.requestTimeout = std::chrono::milliseconds(3000);
    hooks.pushGather = std::chrono::hours(1);
    engine_ = std::make_unique<SyncEngine>(*db_, *client_, hooks);
    repo_ = std::make_unique<OfflineAuditRepository>(*db_, session_, *engine_);
  }

  // Taken down against the order of construction, because the repository holds on to the engine
  // and the engine to the store and the client. The engine has to stop first, and pending events
  // run while all of these objects still exist; a coroutine resumed later would reach freed ones.
  void TearDown() override {
    runTask(engine_->dispose());
    waitUntil([this] { return !engine_->isRunning(); });
    QCoreApplication::processEvents();
    repo_.reset();
    engine_.reset();
    runTask(db_->close());
    db_.reset();
    client_.reset();
    standIn_.reset();
    LocalDataGeneration::instance().resetForTesting();
  }

  // A row as the server holds it.
  Json serverRow(const QString& id, std::optional<QString> userId, const QString& table = QStringLiteral("patients"),
                 int minute = 0) const {
    // The same moment goes into at and updated_at. It is written in UTC, while a stored row reads
    // back in local time, hence the toLocal() in the expectations.
    const DateTime at = DateTime::utc(2026, 3, 2, 9, minute);
    Json row = {{"id", id},
                {"entity_table", table},
                {"row_id", QStringLiteral("r-") + id},
                {"operation", "upsert"},
                {"at", SyncDate::toIso(at)},
                {"clinic_id", owner_.clinicId},
                {"updated_at", SyncDate::toIso(at)},
                {"deleted", false}};
    // An unsigned entry keeps the user_id key with a null value; the key is not left out.
    row["user_id"] = userId ? Json(*userId) : Json(nullptr);
    return row;
  }

  // Skips the network and the checkpoint: the row goes to the handler the engine holds for the
  // table, inside one transaction. What the handler throws comes out through runTask to the
  // caller.
  void applyPulled(const Json& row) {
    SyncTableHandler* handler = engine_->handlerFor(kAudit);
    ASSERT_NE(handler, nullptr);
    runTask(db_->transaction([handler, row](Connection& c) { handler->applyRow(c, row); }));
  }

  // Writes past the handler and its checks, so it can store rows a pull would skip, such as
  // another member's while the right is not held. Without a rowId the entry points at "r-" and its
  // own id, which names no real row.
  void insertLocal(const QString& id, std::optional<QString> userId, const QString& table, DateTime at,
                   const QString& operation = QStringLiteral("upsert"), const QString& rowId = {}) {
    auto row = AuditLogsCompanion::insert(id, table, rowId.isEmpty() ? QStringLiteral("r-") + id : rowId, operation, at,
                                          owner_.clinicId, at);
    row.userId = userId;
    onStore(*db_, [row](Connection& c) { c.insert(row); });
  }

  // Ordered by id, so that tests may index the result: "a1" comes before "a2", whichever was
  // stored first.
  std::vector<AuditLogRow> rows() {
    return onStore(*db_, [](Connection& c) { return c.selectRows<AuditLogsTable>(QStringLiteral("ORDER BY id")); });
  }
  QStringList ids() {
    QStringList out;
    for (const auto& r : rows()) out << r.id;
    return out;
  }
  // One table holds two kinds of keys: the pull's own progress under audit_log, and the
  // repository's marker kMarker, which says that this device pulls as a reader. Only the presence
  // of the row counts here, not its date.
  bool checkpoint(const QString& key) {
    return onStore(*db_, [key](Connection& c) {
      return c.selectOne<SyncCheckpointsTable>(QStringLiteral("WHERE remote_table = ?"), {key}).has_value();
    });
  }
  // Makes the device look as if it had pulled the table before; the tests look only at whether the
  // row is there.
  void setCheckpoint(const QString& key) {
    onStore(*db_, [key](Connection& c) {
      SyncCheckpointsCompanion row;
      row.remoteTable = key;
      row.lastPulledAt = DateTime::utc(2026, 1, 1);
      c.insertOrUpdate(row);
    });
  }

  QTemporaryDir dir_;
  std::unique_ptr<BackendStandIn> standIn_;
  BackendStandIn::Account owner_;
  std::unique_ptr<BackendClient> client_;
  std::unique_ptr<AppDatabase> db_;
  std::map<QString, QString> prefs_;
  ClinicSession session_;
  std::unique_ptr<SyncEngine> engine_;
  std::unique_ptr<OfflineAuditRepository> repo_;
};

TEST_F(AuditLogTest, APulledRowIsStoredOnceAndNeverChangedByALaterPull) {
  // The device has no checkpoint yet, so this only sets the marker. The rows applied below are the
  // owner's own, which are stored with or without the right.
  runTask(repo_->reconcileReadAccess(true));
  applyPulled(serverRow(QStringLiteral("a1"), owner_.userId));
  const auto first = rows();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].entityTable, QStringLiteral("patients"));
  EXPECT_EQ(first[0].at, DateTime::utc(2026, 3, 2, 9).toLocal());

  Json changed = serverRow(QStringLiteral("a1"), owner_.userId, QStringLiteral("ledger_entries"));
  changed["deleted"] = true;
  applyPulled(changed);
  applyPulled(Json{{"id", "a1"}, {"__deleted", true}});
  EXPECT_EQ(rows(), first) << "neither a changed copy, a deleted flag nor a deletion notice touches a stored row";

  // An entry without its moments is skipped with a log line, never dated
  // by this device's clock; a missing clinic reads as the session's.
  struct TimeCase {
    const char* name;
    const char* key;
    Json value;  // null: the key is left out
  };
  const TimeCase timeCases[] = {
      {"no at", "at", nullptr},
      {"unreadable at", "at", "soon"},
      {"no updated_at", "updated_at", nullptr},
  };
  for (const TimeCase& c : timeCases) {
    Json row = serverRow(QStringLiteral("undated"), owner_.userId);
    // A null value stands for an absent key, so the table covers both a missing moment and one
    // that cannot be read.
    if (c.value.is_null()) row.erase(c.key);
    else row[c.key] = c.value;
    applyPulled(row);
    EXPECT_EQ(rows().size(), 1u) << c.name;
    // The last log line must name the key of this very case, which shows that the row was refused
    // for that reason and not for another.
    EXPECT_TRUE(AppLogger::recentLines().last().contains(QStringLiteral("audit entry undated without a readable ") +
                                                         QLatin1String(c.key)))
        << c.name << " " << AppLogger::recentLines().last().toStdString();
  }
  Json bare = serverRow(QStringLiteral("a2"), owner_.userId);
  bare.erase("clinic_id");
  bare.erase("entity_table");
  applyPulled(bare);
  const auto stored = rows();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[1].at, DateTime::utc(2026, 3, 2, 9).toLocal());
  EXPECT_EQ(stored[1].clinicId, owner_.clinicId);
  // A missing table name does not cost the entry: it is stored with an empty name, unlike one with
  // a missing moment.
  EXPECT_EQ(stored[1].entityTable, QString());
  EXPECT_FALSE(stored[1].deleted);

  // Another clinic's row is rejected; an id that is not text goes back to the engine.
  Json foreign = serverRow(QStringLiteral("a3"), owner_.userId);
  foreign["clinic_id"] = "clinic-elsewhere";
  applyPulled(foreign);
  EXPECT_EQ(rows().size(), 2u);
  // The exception leaves the transaction and reaches the caller, whereas an undated or foreign row
  // is passed over without one.
  EXPECT_THROW(applyPulled(Json{{"id", 42}, {"user_id", owner_.userId}}), std::exception);
}

TEST_F(AuditLogTest, ThePullSkipsOtherPeoplesRowsWhileTheRightIsNotHeld) {
  standIn_->putRow(kAudit, serverRow(QStringLiteral("mine"), owner_.userId));
  standIn_->putRow(kAudit, serverRow(QStringLiteral("theirs"), QStringLiteral("u-other")));
  standIn_->putRow(kAudit, serverRow(QStringLiteral("support"), QStringLiteral("vendor")));

  // Before the right is known, and on a device that never pulled as a reader.
  runTask(engine_->syncNow());
  EXPECT_EQ(ids(), QStringList{QStringLiteral("mine")});
  // The checkpoint is set although two of the three rows were skipped. A later pull would go on
  // from there and never bring them, which is why gaining the right has to start the table over.
  EXPECT_TRUE(checkpoint(kAudit));

  // The right gained after a pull without it: the table is pulled again from the beginning.
  bool canRead = true;
  // The follow reconciles by itself, so the test only waits for the rows. It holds canRead by
  // reference and must end before that variable does; hence the unfollow at the end of the test.
  repo_->followReadAccess([&canRead] { return canRead; }, {});
  ASSERT_TRUE(waitUntil([this] { return ids().size() == 3; }));
  EXPECT_TRUE(checkpoint(OfflineAuditRepository::kMarker));

  // The right lost: other people's rows leave, also the support's and unsigned ones; the next pull starts over.
  insertLocal(QStringLiteral("nobody"), std::nullopt, QStringLiteral("patients"), DateTime::utc(2026, 3, 3));
  // Changed before the reconcile, so that the callback and the argument agree, and the pull
  // further down asks a callback that already says no.
  canRead = false;
  runTask(repo_->reconcileReadAccess(false));
  EXPECT_EQ(ids(), QStringList{QStringLiteral("mine")});
  EXPECT_FALSE(checkpoint(OfflineAuditRepository::kMarker));
  EXPECT_FALSE(checkpoint(kAudit));

  // And the pull that follows stores none of them again.
  runTask(engine_->syncNow());
  EXPECT_EQ(ids(), QStringList{QStringLiteral("mine")});
  repo_->unfollowReadAccess();
}

TEST_F(AuditLogTest, AnotherDevicesAuditRowsReachThisDeviceOnlyAsAReader) {
  // A receptionist prints a receipt on the front desk: its engine writes and uploads the audit row.
  const auto desk = standIn_->addMember(owner_.clinicId, QStringLiteral("desk@clinic.test"),
                                        QStringLiteral("desk-pass-1"), QStringLiteral("receptionist"));
  {
    // The desk's device lives only in this block and has its own store, so the row can reach this
    // device through the backend alone.
    ReceiptPrintDevice frontDesk(dir_.filePath(QStringLiteral("desk.db")), *standIn_, desk, UserRole::receptionist);
    runTask(frontDesk.log->recordPrint(QStringLiteral("pay-1"), DateTime::local(2026, 3, 2, 9)));
    frontDesk.sync();
    // An empty queue shows that the row was uploaded. Without this check, the empty list after the
    // first pull could just mean that nothing was there to pull.
    ASSERT_TRUE(frontDesk.queued(kAudit).empty());
  }

  // Pulled before the right is known: not stored, though the table counts as pulled.
  runTask(engine_->syncNow());
  EXPECT_TRUE(ids().isEmpty());
  ASSERT_TRUE(checkpoint(kAudit));

  // With the right, the table is pulled again and the row arrives.
  runTask(repo_->reconcileReadAccess(true));
  ASSERT_TRUE(waitUntil([this] { return ids().size() == 1; }));
  const AuditLogRow row = rows().front();
  EXPECT_EQ(row.entityTable, QStringLiteral("receipt_prints"));
  EXPECT_EQ(row.operation, QStringLiteral("upsert"));
  // The author is the receptionist, not the signed-in owner, so the row was stored because of the
  // read right and not as one of the owner's own.
  EXPECT_EQ(row.userId, desk.userId);
  EXPECT_EQ(row.clinicId, owner_.clinicId);
}

TEST_F(AuditLogTest, GainingTheRightOnADeviceThatNeverPulledOnlySetsTheMarker) {
  runTask(repo_->reconcileReadAccess(true));
  EXPECT_TRUE(checkpoint(OfflineAuditRepository::kMarker));
  // With no earlier pull there is nothing to fetch again, so no checkpoint appears.
  EXPECT_FALSE(checkpoint(kAudit));
  // With the marker, a pull stores everyone's rows even before a follow tells the right.
  repo_->unfollowReadAccess();
  // Written by someone else, so that the marker alone can be what lets it in.
  standIn_->putRow(kAudit, serverRow(QStringLiteral("theirs"), QStringLiteral("u-other")));
  runTask(engine_->syncNow());
  EXPECT_EQ(ids(), QStringList{QStringLiteral("theirs")});
}

TEST_F(AuditLogTest, AFollowEndedDuringTheWaitForSyncLeavesCheckpointAndMarkerAlone) {
  // With a checkpoint present, gaining the right has something to undo, and it waits for a running
  // sync before it touches it. Without one it would only set the marker.
  setCheckpoint(kAudit);
  insertLocal(QStringLiteral("theirs"), QStringLiteral("u-other"), QStringLiteral("patients"),
              DateTime::utc(2026, 3, 3));
  // No sync really runs in this part: the test publishes a snapshot with another phase, and the
  // repository waits on what is published.
  SyncSnapshot busy = engine_->snapshot();
  busy.phase = SyncPhase::syncing;
  engine_->status().publish(busy);

  bool finished = false;
  // The coroutine gets its pointers as parameters because those are copied into its frame;
  // captures would stay in the lambda object. The flag tells the test when the reconcile has
  // returned.
  auto probe = [](OfflineAuditRepository* repo, bool* done) -> QCoro::Task<> {
    co_await repo->reconcileReadAccess(true);
    *done = true;
  };
  startDetached(probe(repo_.get(), &finished), QStringLiteral("test"), QStringLiteral("reconcile"));
  // The condition is never true, so this just runs the event loop for 300 ms and its result is
  // ignored.
  waitUntil([] { return false; }, std::chrono::milliseconds(300));  // it reaches its wait
  EXPECT_FALSE(finished) << "waits while a sync runs";
  repo_->unfollowReadAccess();
  // The published phase is still syncing, so it is the ended follow that releases the wait, not a
  // settled sync. The reconcile then returns without having done its work.
  ASSERT_TRUE(waitUntil([&] { return finished; }));
  EXPECT_TRUE(checkpoint(kAudit));
  EXPECT_FALSE(checkpoint(OfflineAuditRepository::kMarker));

  // Losing the right while a sync runs deletes at once and again once the sync has settled.
  busy.phase = SyncPhase::idle;
  engine_->status().publish(busy);
  runTask(repo_->reconcileReadAccess(true));
  ASSERT_TRUE(checkpoint(OfflineAuditRepository::kMarker));
  busy.phase = SyncPhase::syncing;
  engine_->status().publish(busy);
  finished = false;
  auto lose = [](OfflineAuditRepository* repo, bool* done) -> QCoro::Task<> {
    co_await repo->reconcileReadAccess(false);
    *done = true;
  };
  startDetached(lose(repo_.get(), &finished), QStringLiteral("test"), QStringLiteral("reconcile"));
  // The first deletion happens while the phase is still syncing: other people's rows do not stay
  // until the sync ends.
  ASSERT_TRUE(waitUntil([this] { return ids().isEmpty(); }));
  // Stands for a row that the running sync stores after the first deletion; only the second
  // deletion can remove it.
  insertLocal(QStringLiteral("late"), QStringLiteral("u-other"), QStringLiteral("patients"), DateTime::utc(2026, 3, 4));
  EXPECT_FALSE(finished);
  busy.phase = SyncPhase::idle;
  engine_->status().publish(busy);
  ASSERT_TRUE(waitUntil([&] { return finished; }));
  EXPECT_TRUE(ids().isEmpty()) << "a row stored while the sync ran is deleted after it";
  EXPECT_FALSE(checkpoint(OfflineAuditRepository::kMarker));
}

TEST_F(AuditLogTest, TheTrailPagesByTimeThenIdWithoutRepeatsOrGaps) {
  // 201 rows over a few instants, several sharing one.
  const DateTime base = DateTime::local(2026, 3, 2, 9);
  runTask(db_->transaction([&](Connection& c) {
    // One row more than the 200 a first page holds, so exactly one is left for the next page.
    for (int i = 0; i < 201; ++i) {
      // Padded to three digits so that ids sort as text the way they do as numbers: "a009" before
      // "a010".
      const QString id = QStringLiteral("a%1").arg(i, 3, 10, QChar(u'0'));
      auto row = AuditLogsCompanion::insert(id, QStringLiteral("patients"), id, QStringLiteral("upsert"),
                                            base.add(std::chrono::seconds(i / 3)), owner_.clinicId, base);
      row.userId = owner_.userId;
      c.insert(row);
    }
  }));
  auto watch = repo_->watchTrail({}, std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return watch->value().has_value(); }));
  ASSERT_FALSE(watch->value()->failed()) << watch->value()->error.toStdString();
  // A copy, because the watch replaces its value when the table changes further down.
  const AuditTrail first = *watch->value()->trail;
  ASSERT_EQ(first.entries.size(), 200);
  EXPECT_TRUE(first.hasMore);
  EXPECT_EQ(first.entries[0].id, QStringLiteral("a200"));
  EXPECT_EQ(first.entries[1].id, QStringLiteral("a199")) << "same instant: the greater id first";

  // The cursor carries time and id. The last entry is a001, and a000 shares its instant since 0 /
  // 3 and 1 / 3 are both 0. A cursor of time alone would either lose a000 or give a001 again.
  const auto page = runTask(repo_->getPage(first.entries.last().cursor(), {}));
  ASSERT_EQ(page.size(), 1);
  EXPECT_EQ(page[0].id, QStringLiteral("a000"));

  // Watching down to the last loaded entry holds everything and nothing older.
  auto all = repo_->watchTrail({}, page[0].cursor());
  ASSERT_TRUE(waitUntil([&] { return all->value().has_value(); }));
  EXPECT_EQ(all->value()->trail->entries.size(), 201);
  EXPECT_FALSE(all->value()->trail->hasMore);

  // The watch follows the table: one row fewer leaves exactly 200 and no more.
  onStore(*db_, [](Connection& c) { c.deleteWhere<AuditLogsTable>(QStringLiteral("id = 'a000'")); });
  // The earlier value, with hasMore set, stays in place until the change arrives, so the wait is
  // for the flag to turn and not merely for a value.
  ASSERT_TRUE(waitUntil([&] { return watch->value()->trail && !watch->value()->trail->hasMore; }));
  EXPECT_EQ(watch->value()->trail->entries.size(), 200);
}

TEST_F(AuditLogTest, FiltersByAuthorAndKind) {
  // All rows share one instant, so only the id decides their order, the greatest first: x, s, p,
  // m, k, c.
  const DateTime t = DateTime::local(2026, 3, 2, 9);
  insertLocal(QStringLiteral("p"), owner_.userId, QStringLiteral("patients"), t);
  insertLocal(QStringLiteral("m"), QStringLiteral("u2"), QStringLiteral("ledger_entries"), t);
  insertLocal(QStringLiteral("s"), owner_.userId, QStringLiteral("appointments"), t);
  insertLocal(QStringLiteral("c"), owner_.userId, QStringLiteral("clinical_notes"), t);
  insertLocal(QStringLiteral("x"), QStringLiteral("vendor"), QStringLiteral("table_this_device_lacks"), t, "delete");
  insertLocal(QStringLiteral("k"), owner_.userId, QStringLiteral("clinic_settings"), t, "set");
  struct Case {
    AuditFilter filter;
    QStringList ids;
  };
  // A table this device does not know still shows, under the clinic kind, as "x" does. Filters
  // combine: the owner's clinic entries are "k" alone, because "x" has another author.
  const Case cases[] = {
      {{}, {"x", "s", "p", "m", "k", "c"}},
      {AuditFilter{}.withKind(AuditKind::patients), {"p"}},
      {AuditFilter{}.withKind(AuditKind::money), {"m"}},
      {AuditFilter{}.withKind(AuditKind::schedule), {"s"}},
      {AuditFilter{}.withKind(AuditKind::clinical), {"c"}},
      {AuditFilter{}.withKind(AuditKind::clinic), {"x", "k"}},
      {AuditFilter{}.withUser(QStringLiteral("u2")), {"m"}},
      {AuditFilter{}.withUser(owner_.userId).withKind(AuditKind::clinic), {"k"}},
  };
  for (const Case& c : cases) {
    // A cursor later than every row, with an empty id, reads from the newest entry down.
    const auto page = runTask(repo_->getPage({DateTime::local(2027, 1, 1), QString()}, c.filter));
    QStringList got;
    for (const auto& e : page) got << e.id;
    EXPECT_EQ(got, c.ids);
  }
  const auto authors = runTask(repo_->authors());
  QStringList people;
  for (const auto& a : authors) people << a.userId;
  // Sorted here, so the order in which authors() answers does not matter. The owner wrote four of
  // the six rows and is still listed once.
  people.sort();
  EXPECT_EQ(people, (QStringList{owner_.userId, QStringLiteral("u2"), QStringLiteral("vendor")}));
  for (const auto& a : authors)
    if (a.userId == u"vendor") EXPECT_EQ(a.actor.kind, AuditActorKind::support);
}

TEST_F(AuditLogTest, EntriesNameTheirPatientMemberAndDeviceWithinTheDoctorScope) {
  const DateTime t = DateTime::local(2026, 3, 2, 9);
  runTask(db_->transaction([&](Connection& c) {
    const QString clinic = owner_.clinicId;
    c.insert(PatientsCompanion::insert(QStringLiteral("pat1"), QStringLiteral("Sara"), QStringLiteral("Ahmadi"), clinic,
                                       t, t));
    // The rows form the path the lookup has to walk: reading pm1 belongs to exam1, and exam1 to
    // pat1. The audit entry itself names only pm1.
    c.insert(PerioExamsCompanion::insert(QStringLiteral("exam1"), QStringLiteral("pat1"), t, clinic, t));
    c.insert(PerioMeasurementsCompanion::insert(QStringLiteral("pm1"), QStringLiteral("exam1"), 11,
                                                QStringLiteral("[]"), QStringLiteral("[]"), QStringLiteral("[]"),
                                                clinic, t));
    c.insert(DevicesCompanion::insert(QStringLiteral("dev1"), clinic, QStringLiteral("u"), QStringLiteral("d"), t));
    // The insert above takes no platform, so it is set afterwards. The device's name stays unset,
    // which the test expects to read as nullopt.
    c.execute(QStringLiteral("UPDATE devices SET platform = 'windows'"));
  }));
  // These entries name real rows, so the lookups can find something; the default row id would lead
  // nowhere.
  insertLocal(QStringLiteral("e1"), owner_.userId, QStringLiteral("perio_measurements"), t, "upsert", "pm1");
  insertLocal(QStringLiteral("e2"), owner_.userId, QStringLiteral("devices"), t, "revoke_device", "dev1");
  insertLocal(QStringLiteral("e3"), owner_.userId, QStringLiteral("patients"), t, "merge", "pat1");

  // Reads a new page at each call, so the same entries can be compared before and after the
  // session changes.
  auto entriesNow = [this] {
    const auto page = runTask(repo_->getPage({DateTime::local(2027, 1, 1), QString()}, {}));
    std::map<QString, AuditEntry> byId;
    for (const auto& e : page) byId[e.id] = e;
    return byId;
  };
  auto byId = entriesNow();
  EXPECT_EQ(byId["e1"].patientName, QStringLiteral("Sara Ahmadi"))
      << "a perio reading reaches its patient via the exam";
  EXPECT_EQ(byId["e1"].patientId, QStringLiteral("pat1"));
  ASSERT_TRUE(byId["e2"].device);
  EXPECT_EQ(byId["e2"].device->platform, QStringLiteral("windows"));
  EXPECT_EQ(byId["e2"].device->name, std::nullopt);
  EXPECT_EQ(byId["e3"].patientName, std::nullopt) << "only plain writes are looked up";

  // A scoped assistant with no appointment of a linked dentist sees no patient.
  session_.role = UserRole::assistant;
  session_.isOwner = false;
  session_.hasDoctorLinks = true;
  // The store holds no appointment at all, so nothing ties the patient to prov1, and both the name
  // and the id are withheld from the entry.
  session_.assignedDoctorIds = {QStringLiteral("prov1")};
  // The session's fields are set directly, so its revision is raised by hand, after the last
  // change and before the next read.
  session_.bumpRevision();
  byId = entriesNow();
  EXPECT_EQ(byId["e1"].patientName, std::nullopt);
  EXPECT_EQ(byId["e1"].patientId, std::nullopt);
}

}  // namespace
}  // namespace qiv::test
