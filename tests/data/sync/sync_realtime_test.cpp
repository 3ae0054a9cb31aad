// Realtime change notices: the clinic's broadcast channel brings other
// devices' changes and deletions between cycles, foreign rows are ignored,
// and failing broadcast joins fall back to table change streams.

#include "backend/backend_client.h"
#include "support/backend/run_task.h"
#include "sync_fixture.h"

#include "data/sync/realtime_notice.h"

#include <QSignalSpy>
#include <QTest>

namespace qiv::test {
namespace {

using std::chrono::seconds;

class SyncRealtimeTest : public SyncFixture {
 protected:
  Json serverNote(const QString& id, const QString& title, const QString& clinic) const {
    Json row = Json::object();
    row["id"] = id;
    row["clinic_id"] = clinic;
    row["title"] = title;
    row["body"] = nullptr;
    row["updated_at"] = QStringLiteral("2026-01-01T08:00:00.000Z");
    row["deleted"] = false;
    return row;
  }
  std::optional<TestNoteRow> local(const QString& id) { return await(notes_->find(id)); }
  // Polls the engine's snapshot for up to five seconds and returns false on a timeout, so callers
  // assert on it before relying on notices.
  bool waitLive() {
    return waitUntil([this] { return engine_->snapshot().live; }, std::chrono::seconds(5));
  }
};

TEST(RealtimeRules, NoticesAreReadFromThePayloadOrTheMessage) {
  struct Case {
    const char* name;
    Json message;
    // An empty table means the message must give no change at all. The operation is read only when
    // a table is set.
    std::optional<QString> table, operation;
  };
  const std::vector<Case> cases = {
      {"payload",
       Json{{"event", "x"}, {"payload", {{"table", "notes"}, {"operation", "update"}, {"record", {{"id", "1"}}}}}},
       QStringLiteral("notes"), QStringLiteral("UPDATE")},
      {"flat message", Json{{"table", "notes"}, {"operation", "INSERT"}}, QStringLiteral("notes"),
       QStringLiteral("INSERT")},
      {"event as operation", Json{{"event", "delete"}, {"payload", {{"table", "notes"}}}}, QStringLiteral("notes"),
       QStringLiteral("DELETE")},
      {"no table", Json{{"payload", {{"operation", "INSERT"}}}}, std::nullopt, std::nullopt},
      {"empty table", Json{{"payload", {{"table", ""}, {"operation", "INSERT"}}}}, std::nullopt, std::nullopt},
      {"no operation", Json{{"payload", {{"table", "notes"}}}}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto change = parseBroadcastChange(c.message);
    EXPECT_EQ(change.has_value(), c.table.has_value()) << c.name;
    // Both optionals are dereferenced below, so a case that should parse but did not is reported
    // above and then skipped instead of crashing the run.
    if (!change || !c.table) continue;
    EXPECT_EQ(change->table, *c.table) << c.name;
    EXPECT_EQ(change->operation, *c.operation) << c.name;
    // Both records must be objects even when the message carries neither, as in the flat message,
    // so code that reads a change can look up keys without a null check.
    EXPECT_TRUE(change->record.is_object()) << c.name;
    EXPECT_TRUE(change->oldRecord.is_object()) << c.name;
  }
  // The wait starts at 2 seconds, doubles with each attempt and stops at 60: attempt 4 waits 32,
  // and attempt 5 would wait 64 but is held to 60.
  const std::vector<int> delays = {2, 4, 8, 16, 32, 60, 60};
  for (int n = 0; n < int(delays.size()); ++n) EXPECT_EQ(SyncEngine::realtimeRetryDelay(n), seconds(delays[n])) << n;
  EXPECT_EQ(SyncEngine::broadcastTopic(QStringLiteral("c1")), QStringLiteral("clinic:c1"));
}

TEST_F(SyncRealtimeTest, OtherDevicesChangesAndDeletionsArriveBetweenCycles) {
  await(engine_->start());
  settle();
  ASSERT_TRUE(waitLive());
  EXPECT_EQ(engine_->transport(), RealtimeTransport::broadcast);
  // Requests to both pull routes are added up, so a pull by either one would change the sum
  // compared after the two notices.
  const int pulls = standIn_->requestCount(QStringLiteral("/rest/v1/rpc/sync_pull")) +
                    standIn_->requestCount(QStringLiteral("/rest/v1/notes"));

  standIn_->putRow(QStringLiteral("notes"),
                   serverNote(QStringLiteral("r1"), QStringLiteral("From the front desk"), owner_.clinicId));
  EXPECT_TRUE(waitUntil([this] { return local(QStringLiteral("r1")).has_value(); }, std::chrono::seconds(5)));
  standIn_->deleteRow(QStringLiteral("notes"), QStringLiteral("r1"));
  EXPECT_TRUE(waitUntil([this] { return !local(QStringLiteral("r1")).has_value(); }, std::chrono::seconds(5)));
  EXPECT_EQ(standIn_->requestCount(QStringLiteral("/rest/v1/rpc/sync_pull")) +
                standIn_->requestCount(QStringLiteral("/rest/v1/notes")),
            pulls)
      << "notices are applied without a pull";

  // An unsent local edit is not overwritten by a notice.
  save(note(QStringLiteral("mine"), QStringLiteral("Local")));
  // The first argument tells a delete from an upsert; false means the first record is the one to
  // apply. The save above has not been pushed, so the local title must win.
  await(engine_->applyRealtimeEvent(false,
                                    serverNote(QStringLiteral("mine"), QStringLiteral("Server"), owner_.clinicId),
                                    Json::object(), QStringLiteral("notes")));
  EXPECT_EQ(local(QStringLiteral("mine"))->title, QStringLiteral("Local"));

  // A row of another clinic or of none, a table without a handler and a delete without an id change nothing.
  const int mark = logMark();
  await(engine_->applyRealtimeEvent(
      false, serverNote(QStringLiteral("f1"), QStringLiteral("Foreign"), QStringLiteral("other-clinic")),
      Json::object(), QStringLiteral("notes")));
  EXPECT_FALSE(local(QStringLiteral("f1")));
  // The row starts with the right clinic and then loses the key, so this tests a missing clinic
  // and not a wrong one. The two cases log different reasons.
  Json unowned = serverNote(QStringLiteral("f3"), QStringLiteral("Nobody's"), owner_.clinicId);
  unowned.erase("clinic_id");
  await(engine_->applyRealtimeEvent(false, unowned, Json::object(), QStringLiteral("notes")));
  EXPECT_FALSE(local(QStringLiteral("f3")));
  await(engine_->applyRealtimeEvent(false, serverNote(QStringLiteral("f2"), QStringLiteral("X"), owner_.clinicId),
                                    Json::object(), QStringLiteral("unknown_table")));
  EXPECT_FALSE(local(QStringLiteral("f2"))) << "no other table's handler takes the row";
  const QStringList log = logSince(mark);
  EXPECT_EQ(log.filter(QStringLiteral("dropped 1 notes row(s) from realtime: another clinic (first id=f1)")).size(), 1)
      << log.join(u'\n').toStdString();
  EXPECT_EQ(log.filter(QStringLiteral("dropped 1 notes row(s) from realtime: no clinic (first id=f3)")).size(), 1);
  EXPECT_TRUE(log.filter(QStringLiteral("applyRemote failed")).isEmpty()) << "a dropped row is no failure";
  EXPECT_EQ(engine_->snapshot().unapplied, 0) << "nor does it wait for another pass";
  // The row is pushed first so that no unsent edit protects it. Otherwise its survival below could
  // come from the local-edit rule and not from the missing id.
  save(note(QStringLiteral("kept")));
  await(engine_->push());
  settle();
  await(engine_->applyRealtimeEvent(true, Json::object(), Json{{"title", "no id"}}, QStringLiteral("notes")));
  EXPECT_TRUE(local(QStringLiteral("kept")));
}

TEST_F(SyncRealtimeTest, TwoFailedBroadcastJoinsFallBackToTableStreamsForTheEngineLifetime) {
  StandInRealtimeMode refuse;
  refuse.refuseJoins = true;
  standIn_->setRealtimeMode(refuse);
  const int mark = logMark();
  await(engine_->start());
  settle();
  // The join count rises for refused joins too, so it shows that the first attempt reached the
  // server. The short real wait after it gives the refusal time to arrive.
  ASSERT_TRUE(waitUntil([this] { return standIn_->joinCount() >= 1; }, std::chrono::seconds(5)));
  QTest::qWait(50);
  EXPECT_FALSE(engine_->snapshot().live);
  EXPECT_EQ(engine_->transport(), RealtimeTransport::broadcast) << "one failure retries on broadcast";
  // Two seconds is the delay for attempt 0, so this releases the second join, which is refused as
  // well and triggers the switch.
  advance(seconds(2));
  ASSERT_TRUE(waitUntil([this] { return engine_->transport() == RealtimeTransport::postgresChanges; },
                        std::chrono::seconds(5)));
  EXPECT_EQ(logSince(mark).filter(QStringLiteral("falling back to postgres_changes for this session")).size(), 1);
  EXPECT_EQ(logSince(mark).filter(QStringLiteral("realtime channel down (")).size(), 2);

  standIn_->setRealtimeMode(StandInRealtimeMode{});
  // The retry count carries on across the change of transport: the next wait is the 4 seconds of
  // attempt 1, not 2 again.
  advance(seconds(4));
  ASSERT_TRUE(waitLive());
  standIn_->putRow(QStringLiteral("notes"),
                   serverNote(QStringLiteral("s1"), QStringLiteral("Streamed"), owner_.clinicId));
  EXPECT_TRUE(waitUntil([this] { return local(QStringLiteral("s1")).has_value(); }, std::chrono::seconds(5)));

  // A stop and a start keep the fallback.
  await(engine_->dispose());
  settle();
  EXPECT_FALSE(engine_->snapshot().live);
  // The same engine object is started again, so this checks state kept in the engine across
  // dispose, not a fresh choice of transport.
  await(engine_->start());
  settle();
  EXPECT_EQ(engine_->transport(), RealtimeTransport::postgresChanges);
}

TEST_F(SyncRealtimeTest, AServerThatStopsIsOfflineAtOnceAndBackAtTheFirstAnswer) {
  await(engine_->start());
  settle();
  ASSERT_TRUE(waitLive());
  ASSERT_EQ(engine_->snapshot().phase, SyncPhase::idle);
  // The port is kept so the restarted server answers at the address the client already uses.
  const quint16 port = standIn_->port();
  standIn_->stop();
  // No cycle runs and no time passes: the lost socket and the failed check tell.
  ASSERT_TRUE(waitUntil([this] { return engine_->snapshot().phase == SyncPhase::offline; }, std::chrono::seconds(10)));
  EXPECT_EQ(engine_->snapshot().errorKind, SyncErrorKind::network);
  EXPECT_FALSE(engine_->snapshot().live);

  ASSERT_TRUE(standIn_->start(port));
  // The channel's rebuild is the engine's next request: its answer brings the status back.
  advance(SyncEngine::realtimeRetryDelay(0));
  ASSERT_TRUE(waitUntil([this] { return engine_->snapshot().phase == SyncPhase::idle; }, std::chrono::seconds(10)));
  EXPECT_EQ(engine_->snapshot().errorKind, SyncErrorKind::none);
  EXPECT_TRUE(waitLive());
}

// A desk whose member is turned off or reset from Team, with nothing to
// write and no time passing: the server closes its channel, and the engine
// asks it at once; the refusal ends the session here, where before the desk
// went on showing the clinic's data until its next cycle.
TEST_F(SyncRealtimeTest, AChannelTheServerClosesIsAskedAboutAtOnceAndAnEndedSessionEndsHere) {
  const struct {
    const char* name;
    const char* function;
    const char* action;  // of "manage-member"; none for the reset
  } roads[] = {
      {"turned off", "manage-member", "disable"},
      {"reset from Team", "admin-reset-member-password", nullptr},
  };
  // The owner needs a client of its own, because client_ is signed in as the desk in each round
  // and the owner's session must stay valid for the calls below.
  BackendClient owner(client_->config(), nullptr);
  await(owner.auth().signInWithPassword(owner_.email, owner_.password));
  int n = 0;
  for (const auto& road : roads) {
    SCOPED_TRACE(road.name);
    ++n;
    const auto desk = standIn_->addMember(owner_.clinicId, QStringLiteral("desk%1@clinic.test").arg(n),
                                          QStringLiteral("desk-molar-canal-%1").arg(n), QStringLiteral("receptionist"));
    await(client_->auth().signInWithPassword(desk.email, desk.password));
    // A new spy in each round starts empty, so the wait below cannot be met by the signal of the
    // round before.
    QSignalSpy ended(&client_->auth(), &AuthClient::sessionEndedByServer);
    // The repository is built on a reference to the engine, so it goes before the engine is
    // replaced and is built again on the new one.
    notes_.reset();
    engine_ = makeEngine();
    notes_ = std::make_unique<NotesRepository>(*db_, *engine_);
    await(engine_->start());
    settle();
    ASSERT_TRUE(waitLive());
    // With nothing pending there is no push whose refusal could end the session, which leaves the
    // closed channel as the trigger.
    ASSERT_EQ(engine_->snapshot().pending, 0);

    Json body{{"member_id", desk.memberId}};
    // The reset takes no action, so the key is left out of the body rather than sent as null.
    if (road.action) body["action"] = road.action;
    ASSERT_EQ(await(owner.functions().invoke(QString::fromLatin1(road.function), body)).status, 200);
    ASSERT_TRUE(waitUntil([&] { return !ended.isEmpty(); }, seconds(10))) << "signed out without a write or a cycle";
    EXPECT_EQ(ended.first().first().toString(), desk.email);
    EXPECT_FALSE(engine_->snapshot().live);
    await(engine_->dispose());
    settle();
  }
}

TEST_F(SyncRealtimeTest, ALabSeatAlwaysUsesTableStreamsOfItsScope) {
  bool lab = false;
  // The hook reads the local variable by reference, so setting it later changes the answer for the
  // running engine. The engine is rebuilt after the hook is set.
  hooks_.labSeat = [&lab] { return lab; };
  await(engine_->dispose());
  settle();
  engine_ = makeEngine();
  notes_ = std::make_unique<NotesRepository>(*db_, *engine_);
  await(engine_->start());
  settle();
  ASSERT_TRUE(waitLive());
  EXPECT_EQ(engine_->transport(), RealtimeTransport::broadcast);
  const int joins = standIn_->joinCount();
  lab = true;
  engine_->onSeatMaybeChanged();
  // Checked without a wait: the transport changes within the call, while the new join follows
  // later and is awaited through the count.
  EXPECT_EQ(engine_->transport(), RealtimeTransport::postgresChanges);
  EXPECT_TRUE(waitUntil([&] { return standIn_->joinCount() > joins; }, std::chrono::seconds(5)))
      << "the seat change rebuilt the channel";
  // The row carries the desk's own clinic, so the foreign-row rule cannot be what drops it; the
  // seat's scope is.
  await(engine_->applyRealtimeEvent(false, serverNote(QStringLiteral("lab1"), QStringLiteral("X"), owner_.clinicId),
                                    Json::object(), QStringLiteral("notes")));
  EXPECT_FALSE(local(QStringLiteral("lab1"))) << "notes are outside the lab scope";
  settle();
}

}  // namespace
}  // namespace qiv::test
