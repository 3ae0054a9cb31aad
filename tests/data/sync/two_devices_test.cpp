// Two devices of one clinic, each with its own encrypted store, session and
// engine, syncing through the stand-in: changes and deletions travel by
// realtime and by the change feed, across a restart of the server and
// injected faults, and nothing is lost or applied twice.

#include "sync_fixture.h"

#include "core/utils/sync_date.h"
#include "data/local/connection.h"
#include "data/local/tables/insurance_claims_table.h"
#include "data/local/tables/payment_requests_table.h"
#include "data/local/tables/sync_checkpoints_table.h"
#include "data/sync/changed_columns.h"
#include "data/sync/sync_clock.h"
#include "support/store_unit.h"
#include "support/test_store_key.h"

#include <QTest>

namespace qiv::test {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

struct Device {
  std::unique_ptr<BackendClient> client;
  std::unique_ptr<Database> db;
  std::shared_ptr<VirtualTimers> timers;
  std::map<QString, QString> prefs;
  std::unique_ptr<SyncEngine> engine;
  std::unique_ptr<NotesRepository> notes;
};

class TwoDevicesTest : public SyncFixture {
 protected:
  void SetUp() override {
    SyncFixture::SetUp();
    member_ = standIn_->addMember(owner_.clinicId, QStringLiteral("dentist@clinic.test"),
                                  QStringLiteral("dentist-pass-1"), QStringLiteral("dentist"));
    BackendConfig config;
    config.baseUrl = standIn_->baseUrl();
    config.anonKey = standIn_->anonKey();
    config.restTimeout = milliseconds(3000);
    config.authTimeout = milliseconds(3000);
    config.clockProbeTimeout = milliseconds(3000);
    config.realtimeJoinTimeout = milliseconds(1500);
    b_.client = std::make_unique<BackendClient>(config, nullptr);
    await(b_.client->auth().signInWithPassword(member_.email, member_.password));
    const QString path = dir_.filePath(QStringLiteral("device-b.db"));
    b_.db = std::make_unique<Database>(
        [path]() -> QCoro::Task<ConnectionSetup> {
          co_return ConnectionSetup{path, testStoreKey()};
        },
        syncTestSchema());
    b_.timers = std::make_shared<VirtualTimers>(DateTime::now());
    SyncEngineHooks hooks = hooks_;
    hooks.userId = [this] { return std::optional<QString>(member_.userId); };
    hooks.readPreference = [this](const QString& key) -> std::optional<QString> {
      auto it = b_.prefs.find(key);
      if (it == b_.prefs.end()) return std::nullopt;
      return it->second;
    };
    hooks.writePreference = [this](const QString& key, const QString& value) { b_.prefs[key] = value; };
    hooks.timers = b_.timers;
    b_.engine = std::make_unique<SyncEngine>(*b_.db, *b_.client, hooks);
    b_.notes = std::make_unique<NotesRepository>(*b_.db, *b_.engine);
  }
  void TearDown() override {
    if (b_.engine) {
      await(b_.engine->dispose());
      settleB();
    }
    b_.notes.reset();
    b_.engine.reset();
    if (b_.db) await(b_.db->close());
    b_.db.reset();
    b_.client.reset();
    SyncFixture::TearDown();
  }
  void settleB() { settle(*b_.engine); }
  void settleBoth() {
    settle();
    settleB();
  }
  std::optional<TestNoteRow> atB(const QString& id) { return await(b_.notes->find(id)); }
  std::optional<TestNoteRow> atA(const QString& id) { return await(notes_->find(id)); }
  std::vector<TestNoteRow> notesOf(Database& db) {
    return onStore(db, [](Connection& c) { return c.selectRows<TestNotesTable>(QStringLiteral("ORDER BY id")); });
  }
  int outboxOf(Database& db) {
    return int(onStore(
        db, [](Connection& c) { return c.scalar(QStringLiteral("SELECT COUNT(*) FROM outbox_entries")).toInteger(); }));
  }
  // Lets both devices' timers run (gathers, backoffs, realtime retries).
  void tick(Micros by) {
    timers_->advance(by, [this] { settle(); });
    b_.timers->advance(by, [this] { settleB(); });
  }
  bool waitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 200; ++i) {
      if (done()) return true;
      tick(seconds(1));
      QTest::qWait(20);
    }
    return done();
  }

  BackendStandIn::Account member_;
  Device b_;
};

TEST_F(TwoDevicesTest, ChangesAndDeletionsTravelBothWaysThroughRestartsAndFaults) {
  // Device A has notes before B ever syncs; B's first download reads them over REST.
  save(note(QStringLiteral("a1"), QStringLiteral("Before B")));
  await(engine_->start());
  settle();
  ASSERT_TRUE(standIn_->row(QStringLiteral("notes"), QStringLiteral("a1")));
  await(b_.engine->start());
  settleB();
  ASSERT_TRUE(atB(QStringLiteral("a1")));
  EXPECT_EQ(standIn_->requestCount(QStringLiteral("/rest/v1/rpc/sync_pull")), 0) << "first downloads go table by table";

  // Realtime: A's edit reaches B between cycles.
  ASSERT_TRUE(waitFor([&] { return engine_->snapshot().live && b_.engine->snapshot().live; }));
  save(note(QStringLiteral("a2"), QStringLiteral("Live from A")));
  ASSERT_TRUE(waitFor([&] { return atB(QStringLiteral("a2")).has_value(); }));
  // And B's edit reaches A.
  await(b_.notes->save(note(QStringLiteral("b1"), QStringLiteral("Live from B"))));
  ASSERT_TRUE(waitFor([&] { return atA(QStringLiteral("b1")).has_value(); }));

  // B is switched off; meanwhile A edits, deletes, and the server restarts.
  await(b_.engine->dispose());
  settleB();
  auto gone = note(QStringLiteral("a2"), QStringLiteral("Live from A"));
  gone.deleted = true;
  save(gone);
  save(note(QStringLiteral("a1"), QStringLiteral("Edited while B slept")));
  ASSERT_TRUE(waitFor([&] { return outboxOf(*db_) == 0; }));
  const quint16 port = standIn_->port();
  standIn_->stop();
  ASSERT_TRUE(standIn_->start(port));

  // A failed feed request and a failed push on the way: each cycle backs off and retries.
  StandInFault feedDown;
  feedDown.path = QStringLiteral("/rest/v1/rpc/sync_pull");
  feedDown.times = 2;  // Qt resends once on a dropped kept-alive connection
  feedDown.action = StandInFault::Action::drop;
  standIn_->addFault(feedDown);
  StandInFault busy;
  busy.path = QStringLiteral("/rest/v1/notes");
  busy.method = "POST";
  busy.status = 503;
  busy.body = Json{{"message", "busy"}};
  standIn_->addFault(busy);

  const int restReadsBefore = standIn_->requestCount(QStringLiteral("/rest/v1/notes?"));
  const int mark = logMark();
  await(b_.notes->save(note(QStringLiteral("b2"), QStringLiteral("Written offline on B"))));
  await(b_.engine->start());
  settleB();
  ASSERT_TRUE(waitFor([&] {
    const auto a1 = atB(QStringLiteral("a1"));
    const auto a2 = atB(QStringLiteral("a2"));
    return a1 && a1->title == u"Edited while B slept" && a2 && a2->deleted && outboxOf(*b_.db) == 0;
  })) << "B caught up through the feed after the faults";
  EXPECT_EQ(standIn_->requestCount(QStringLiteral("/rest/v1/notes?")), restReadsBefore)
      << "B resumed from its checkpoint instead of downloading again";
  EXPECT_TRUE(b_.engine->snapshot().lastSyncedAt);
  EXPECT_GE(standIn_->requestCount(QStringLiteral("/rest/v1/rpc/sync_pull")), 2) << "the feed served B after its fault";
  EXPECT_GE(logSince(mark).filter(QStringLiteral("sync deferred (")).size(), 1)
      << logSince(mark).join(u'\n').toStdString();

  // A hard deletion on the server reaches both devices.
  standIn_->deleteRow(QStringLiteral("notes"), QStringLiteral("b1"));
  ASSERT_TRUE(waitFor([&] { return !atA(QStringLiteral("b1")) && !atB(QStringLiteral("b1")); }));

  // Both full cycles agree with the server: nothing lost, nothing twice.
  await(engine_->syncNow());
  await(b_.engine->syncNow());
  settleBoth();
  ASSERT_TRUE(waitFor([&] { return atA(QStringLiteral("b2")).has_value(); }));
  const auto onA = notesOf(*db_);
  const auto onB = notesOf(*b_.db);
  ASSERT_EQ(onA.size(), onB.size());
  for (size_t i = 0; i < onA.size(); ++i) {
    EXPECT_EQ(onA[i].id, onB[i].id);
    EXPECT_EQ(onA[i].title, onB[i].title) << onA[i].id.toStdString();
    EXPECT_EQ(onA[i].deleted, onB[i].deleted) << onA[i].id.toStdString();
  }
  QStringList ids;
  for (const auto& n : onA) ids.append(n.id);
  EXPECT_EQ(ids, (QStringList{QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("b2")}));
  EXPECT_EQ(standIn_->rows(QStringLiteral("notes")).size(), 3);
  EXPECT_EQ(outboxOf(*db_), 0);
  EXPECT_EQ(outboxOf(*b_.db), 0);
}

// A record of one synced table as the test writes and reads it on a device:
// its row with one value set, stamped by the device's sync clock.
struct SkewCase {
  const char* name;
  const char* table;
  // The value before, A's edit and the one B saves while offline.
  const char *start, *onA, *onB;
  std::function<QCoro::Task<>(NotesRepository& notes, Database& db, SyncEngine& engine, const QString& clinic,
                              QString value)>
      save;
  std::function<std::optional<QString>(Database& db)> read;
  std::function<QString(const Json& serverRow)> onServer;
};

// Rows of a table stored whole from the server, as its repository stores them.
template <typename Table>
std::shared_ptr<SyncTableHandler> pulledRowsOf() {
  return std::make_shared<FunctionSyncHandler>(QString::fromLatin1(Table::sqlName), [](Connection& c, const Json& row) {
    const QString id = jsonString(row, "id");
    if (row.value("__deleted", false) == true) {
      c.deleteWhere<Table>(QStringLiteral("id = ?"), {id});
      return;
    }
    if (auto change = Table::Companion::fromPulled(row)) c.insertOrUpdate(*change);
  });
}

// Saved as a repository saves it: whole where the device holds no row, else
// naming what changes over the row it holds.
template <typename Row>
QCoro::Task<> saveStamped(Database& db, SyncEngine& engine, Row row) {
  using Table = typename Row::Table;
  row.updatedAt = SyncClock::now();
  const std::optional<Row> held = co_await db.run(
      [id = row.id](Connection& c) { return c.selectOne<Table>(QStringLiteral("WHERE id = ?"), {id}); });
  co_await engine.enqueueUpsert(QString::fromLatin1(Table::sqlName), row.id,
                                withChangedColumns(row.toWire(), held ? std::optional(held->toWire()) : std::nullopt),
                                [row](Connection& c) { c.insertOrUpdate(row); });
}

template <typename Table>
std::function<std::optional<QString>(Database&)> readOf(std::function<QString(const typename Table::Row&)> value) {
  return [value](Database& db) -> std::optional<QString> {
    const auto row = onStore(db, [](Connection& c) { return c.selectOne<Table>(QStringLiteral("WHERE id = 'r1'")); });
    if (!row) return std::nullopt;
    return value(*row);
  };
}

void PrintTo(const SkewCase& c, std::ostream* out) { *out << c.name; }

const std::vector<SkewCase>& skewCases() {
  static const std::vector<SkewCase> cases = {
      {"notes", "notes", "Pending", "Cancelled", "Paid",
       [](NotesRepository& notes, Database&, SyncEngine&, const QString& clinic, QString title) {
         return notes.save(
             TestNoteRow{.id = "r1", .clinicId = clinic, .title = title, .body = std::nullopt, .updatedAt = {}});
       },
       readOf<TestNotesTable>([](const TestNoteRow& n) { return n.title; }),
       [](const Json& row) { return jsonString(row, "title"); }},
      {"payment_requests", "payment_requests", "pending", "cancelled", "paid",
       [](NotesRepository&, Database& db, SyncEngine& engine, const QString& clinic, QString status) {
         return saveStamped(db, engine,
                            PaymentRequestRow{.id = "r1",
                                              .patientId = "p1",
                                              .amount = 75.15,
                                              .reference = "PR-ABC123",
                                              .status = status,
                                              .createdAt = DateTime::fromMillisecondsSinceEpoch(1714550400000),
                                              .clinicId = clinic});
       },
       readOf<PaymentRequestsTable>([](const PaymentRequestRow& r) { return r.status; }),
       [](const Json& row) { return jsonString(row, "status"); }},
      {"insurance_claims", "insurance_claims", "200", "300", "250",
       [](NotesRepository&, Database& db, SyncEngine& engine, const QString& clinic, QString total) {
         return saveStamped(db, engine,
                            InsuranceClaimRow{.id = "r1",
                                              .patientId = "p1",
                                              .claimDate = DateTime::fromMillisecondsSinceEpoch(1714550400000),
                                              .status = "Draft",
                                              .totalAmount = total.toDouble(),
                                              .proceduresList = "[]",
                                              .payerName = "Tamin",
                                              .payerId = "tamin",
                                              .insurerShare = total.toDouble() * 0.7,
                                              .patientShare = total.toDouble() * 0.3,
                                              .clinicId = clinic});
       },
       readOf<InsuranceClaimsTable>([](const InsuranceClaimRow& r) { return QString::number(r.totalAmount); }),
       [](const Json& row) { return QString::number(row.value("total_amount", 0.0)); }},
  };
  return cases;
}

// How far B's clock is off, and so which desk's write the server gets last:
// the one whose own stamp is the older.
struct DeskClock {
  const char* name;
  std::chrono::seconds bAhead;  // negative: behind
};

void PrintTo(const DeskClock& c, std::ostream* out) { *out << c.name; }

const std::vector<DeskClock>& deskClocks() {
  static const std::vector<DeskClock> clocks = {
      // B saves after A's edit landed, at what its clock calls a minute
      // before it, and pushes last.
      {"BAMinuteBehind", std::chrono::seconds(-60)},
      // B saves and pushes first, at what its clock calls ten minutes later
      // than A's edit that follows.
      {"BTenMinutesAhead", std::chrono::seconds(600)},
  };
  return clocks;
}

class TwoDevicesSkewTest : public TwoDevicesTest,
                           public ::testing::WithParamInterface<std::tuple<SkewCase, DeskClock>> {
 protected:
  void SetUp() override {
    TwoDevicesTest::SetUp();
    for (SyncEngine* engine : {engine_.get(), b_.engine.get()}) {
      engine->registerHandler(pulledRowsOf<PaymentRequestsTable>());
      engine->registerHandler(pulledRowsOf<InsuranceClaimsTable>());
    }
  }
  const SkewCase& record() const { return std::get<0>(GetParam()); }
  const DeskClock& clock() const { return std::get<1>(GetParam()); }
  std::optional<QString> at(Database& db) { return record().read(db); }
  std::optional<Json> serverRow() { return standIn_->row(QString::fromLatin1(record().table), QStringLiteral("r1")); }
  QString onServer() {
    const auto row = serverRow();
    return row ? record().onServer(*row) : QString();
  }
  // B saves its value offline, stamped by its clock, and answers how far
  // that stamp lies ahead of the server's stamp of the row as it stands.
  Micros saveOnBWithItsClock() {
    const auto stamped = SyncDate::parse(serverRow().value_or(Json::object()).value("updated_at", Json()));
    EXPECT_TRUE(stamped);
    struct ClockBack {
      ~ClockBack() { SyncClock::setOffset(std::nullopt); }
    } clockBack;
    SyncClock::setOffset(-Micros(clock().bAhead));
    await(record().save(*b_.notes, *b_.db, *b_.engine, owner_.clinicId, QString::fromLatin1(record().onB)));
    const auto queued = onStore(*b_.db, [](Connection& c) {
      return c.scalar(QStringLiteral("SELECT payload FROM outbox_entries ORDER BY id DESC LIMIT 1")).toText();
    });
    const auto sent = SyncDate::parse(Json::parse(queued.toStdString()).value("updated_at", Json()));
    EXPECT_TRUE(sent);
    return sent && stamped ? sent->difference(*stamped) : Micros(0);
  }
  void pushedFrom(Database& db, const char* value) {
    ASSERT_TRUE(waitFor([&] { return outboxOf(db) == 0 && onServer() == QString::fromLatin1(value); }));
  }
};

// Two desks save one record, one of them offline on a clock that is off,
// each over the value it holds. The server orders the writes as they reach
// it, whatever stamp a desk gives its own: the later-arriving one is the
// record's value on the server and on both desks, in a table of any kind,
// with nothing held or parked. (A write over a value another desk changed
// since, unseen, is asked about: stale_desk_two_devices_test.cpp.)
TEST_P(TwoDevicesSkewTest, TheLaterArrivingWriteIsTheRecordEverywhereWhateverTheDesksClock) {
  const SkewCase& c = record();
  const bool bLast = clock().bAhead < Micros(0);
  await(c.save(*notes_, *db_, *engine_, owner_.clinicId, QString::fromLatin1(c.start)));
  await(engine_->start());
  settle();
  await(b_.engine->start());
  settleB();
  ASSERT_TRUE(waitFor([&] { return at(*b_.db).has_value(); }));
  await(b_.engine->dispose());
  settleB();

  const auto saveOnA = [&] {
    await(c.save(*notes_, *db_, *engine_, owner_.clinicId, QString::fromLatin1(c.onA)));
    pushedFrom(*db_, c.onA);
  };
  if (bLast) {
    ASSERT_NO_FATAL_FAILURE(saveOnA());
    // B reads A's edit before it goes offline again: its save is made over it.
    await(b_.engine->start());
    settleB();
    ASSERT_TRUE(waitFor([&] { return at(*b_.db) == QString::fromLatin1(c.onA); }));
    await(b_.engine->dispose());
    settleB();
  }
  const Micros bAheadOfServer = saveOnBWithItsClock();
  if (bLast) EXPECT_LT(bAheadOfServer, -std::chrono::seconds(30)) << "B's write is stamped before A's";
  else EXPECT_GT(bAheadOfServer, std::chrono::minutes(9)) << "B's write is stamped after A's to come";
  const int mark = logMark();
  await(b_.engine->start());
  settleB();
  ASSERT_NO_FATAL_FAILURE(pushedFrom(*b_.db, c.onB));
  if (!bLast) ASSERT_NO_FATAL_FAILURE(saveOnA());

  const QString last = QString::fromLatin1(bLast ? c.onB : c.onA);
  ASSERT_TRUE(waitFor([&] { return at(*db_) == last && at(*b_.db) == last; }))
      << logSince(mark).join(u'\n').toStdString();
  await(engine_->syncNow());
  await(b_.engine->syncNow());
  settleBoth();
  EXPECT_EQ(onServer(), last);
  EXPECT_EQ(at(*db_), last);
  EXPECT_EQ(at(*b_.db), last);
  for (auto [db, engine] : {std::pair{db_.get(), engine_.get()}, std::pair{b_.db.get(), b_.engine.get()}}) {
    EXPECT_EQ(outboxOf(*db), 0) << "nothing parked";
    EXPECT_EQ(engine->snapshot().held, 0) << "nothing held";
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, TwoDevicesSkewTest,
                         ::testing::Combine(::testing::ValuesIn(skewCases()), ::testing::ValuesIn(deskClocks())),
                         [](const ::testing::TestParamInfo<std::tuple<SkewCase, DeskClock>>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace qiv::test
