// The engine's lifecycle and cycle: start and stop, requests during a cycle,
// the saved last sync, the liveness tick, connectivity, quiesce and the
// server clock probe.

#include "support/backend/run_task.h"
#include "sync_fixture.h"

#include "core/errors/backend_errors.h"
#include "core/utils/app_logger.h"
#include "core/utils/sync_date.h"
#include "data/local/tables/outbox_entries_table.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_lifecycle_observer.h"
#include "data/sync/sync_session_hooks.h"
#include "support/store_unit.h"
#include "support/temp_preferences.h"

#include <QSignalSpy>
#include <QTest>
#include <future>

namespace qiv::test {
namespace {

using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;

TEST(SyncCycleRules, RetryDelaysDoubleFrom5sTo300sWithinTheirJitter) {
  const std::vector<std::pair<int, int>> bounds = {{4, 6},   {8, 12},    {16, 24},   {32, 48},
                                                   {64, 96}, {128, 192}, {240, 360}, {240, 360}};
  for (int n = 1; n <= 8; ++n) {
    for (int i = 0; i < 50; ++i) {
      const Micros d = SyncEngine::syncRetryDelay(n);
      EXPECT_GE(d, seconds(bounds[n - 1].first)) << n;
      EXPECT_LE(d, seconds(bounds[n - 1].second)) << n;
    }
  }
  EXPECT_LE(SyncEngine::syncRetryDelay(0), seconds(6));  // clamped to the first step
}

TEST(SyncCycleRules, TheLivenessTickPullsWhenStaleAndPushesWhenChangesWait) {
  const DateTime now = DateTime::utc(2026, 1, 1, 12);
  const auto ago = [&](int s) { return std::optional<DateTime>(now.subtract(seconds(s))); };
  struct Case {
    const char* name;
    std::optional<DateTime> synced, pushed;
    bool live;
    int pending;
    FallbackAction expected;
  };
  const std::vector<Case> cases = {
      {"never synced", std::nullopt, std::nullopt, true, 0, FallbackAction::pull},
      {"clock set back before the last sync", ago(-30), std::nullopt, true, 0, FallbackAction::pull},
      {"live, 599 s", ago(599), std::nullopt, true, 0, FallbackAction::none},
      {"live, 600 s", ago(600), std::nullopt, true, 0, FallbackAction::pull},
      {"realtime down, 120 s", ago(120), std::nullopt, false, 0, FallbackAction::pull},
      {"realtime down, 119 s, nothing waits", ago(119), std::nullopt, false, 0, FallbackAction::none},
      {"changes wait, pushed 10 s ago", ago(60), ago(10), true, 2, FallbackAction::none},
      {"changes wait, pushed 30 s ago", ago(60), ago(30), true, 2, FallbackAction::push},
      {"changes wait, never pushed", ago(60), std::nullopt, true, 2, FallbackAction::push},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SyncEngine::fallbackAction(c.synced, c.pushed, c.live, now, c.pending), c.expected) << c.name;
}

class SyncCycleTest : public SyncFixture {
 protected:
  // Full passes, as the status shows them: each one announces its tables once.
  static int passesIn(const QSignalSpy& spy) {
    int n = 0;
    int previous = 0;
    for (const auto& args : spy) {
      const int total = args[0].value<SyncSnapshot>().tablesTotal;
      if (total > 0 && previous == 0) ++n;
      previous = total;
    }
    return n;
  }
  void slowPushes(int delayMs = 300) {
    StandInFault slow;
    slow.path = QStringLiteral("/rest/v1/notes");
    slow.action = StandInFault::Action::delay;
    slow.delayMs = delayMs;
    slow.times = -1;
    standIn_->addFault(slow);
  }
  void replaceEngine() {
    notes_.reset();
    engine_ = makeEngine();
    notes_ = std::make_unique<NotesRepository>(*db_, *engine_);
  }
};

TEST_F(SyncCycleTest, StartRunsOneFullCycleAndSavesTheLastSyncOfTheClinic) {
  standIn_->setRealtimeMode({.refuseJoins = true});  // a channel going live after the sync would catch up once more
  QSignalSpy spy(&engine_->status(), &SyncStatus::changed);
  await(engine_->start());
  settle();
  await(engine_->firstCycle());
  const SyncSnapshot s = engine_->snapshot();
  EXPECT_EQ(s.phase, SyncPhase::idle);
  ASSERT_TRUE(s.lastSyncedAt);
  EXPECT_EQ(s.lastSyncedSaved, s.lastSyncedAt);
  EXPECT_TRUE(s.hasPulled("notes"));
  EXPECT_EQ(SyncEngine::globalStatus().value(), s);
  ASSERT_TRUE(prefs_.count(SyncEngine::kLastSyncKey));
  const auto saved = tryParseJson(prefs_[SyncEngine::kLastSyncKey]);
  ASSERT_TRUE(saved);
  EXPECT_EQ(jsonString(*saved, "clinic"), owner_.clinicId);
  EXPECT_EQ(SyncDate::parse(saved->value("at", Json())), s.lastSyncedAt->toLocal());

  // A second start changes nothing and asks for no second sync.
  const int passes = passesIn(spy);
  EXPECT_EQ(passes, 1);
  await(engine_->start());
  settle();
  EXPECT_EQ(passesIn(spy), passes);

  // A stop publishes a fresh idle snapshot everywhere.
  await(engine_->dispose());
  EXPECT_EQ(engine_->snapshot().lastSyncedAt, std::nullopt);
  EXPECT_EQ(SyncEngine::globalStatus().value().lastSyncedAt, std::nullopt);
  EXPECT_TRUE(engine_->isStopped());
}

TEST_F(SyncCycleTest, TheSavedLastSyncCountsOnlyForItsOwnRealClinic) {
  struct Case {
    const char* name;
    QString savedClinic;
    QString sessionClinic;
    bool known;
  };
  const QString at = QStringLiteral("2026-01-02T03:04:05.000Z");
  const std::vector<Case> cases = {
      {"own clinic", owner_.clinicId, owner_.clinicId, true},
      {"another clinic's record", QStringLiteral("other"), owner_.clinicId, false},
      {"a clinic not yet on the server", QStringLiteral("pending:x"), QStringLiteral("pending:x"), false},
  };
  for (const auto& c : cases) {
    prefs_[SyncEngine::kLastSyncKey] = toJsonText(Json{{"clinic", c.savedClinic}, {"at", at}});
    const QString clinic = c.sessionClinic;
    hooks_.clinicId = [clinic] { return clinic; };
    replaceEngine();
    QSignalSpy spy(&engine_->status(), &SyncStatus::changed);
    await(engine_->start());
    settle();
    // The first pass of the cycle knows the saved sync, and is watched only without one.
    std::optional<SyncSnapshot> first;
    for (const auto& args : spy) {
      const auto s = args[0].value<SyncSnapshot>();
      if (s.phase == SyncPhase::syncing) {
        first = s;
        break;
      }
    }
    ASSERT_TRUE(first) << c.name;
    EXPECT_EQ(first->lastSyncedSaved.has_value(), c.known) << c.name;
    if (c.known) {
      EXPECT_EQ(first->lastSyncedSaved, SyncDate::parse(at)) << c.name;
    }
    EXPECT_EQ(first->watched, !c.known) << c.name;
    await(engine_->dispose());
  }
}

TEST_F(SyncCycleTest, ASyncAskedForDuringACycleRunsOneMorePass) {
  slowPushes();
  save(note("a"));
  QSignalSpy spy(&engine_->status(), &SyncStatus::changed);
  auto first = engine_->syncNow();
  ASSERT_TRUE(engine_->isRunning());
  save(note("b"));  // queued while the first pass pushes "a"
  auto second = engine_->syncNow();
  // The running loop picks the request up, and its caller waits for that pass.
  EXPECT_FALSE(second.isReady());
  await(std::move(second));
  EXPECT_EQ(passesIn(spy), 2);
  EXPECT_TRUE(outbox().empty());
  settle();
  EXPECT_EQ(passesIn(spy), 2);
}

TEST_F(SyncCycleTest, AStopDuringThePushEndsTheCycleQuietly) {
  slowPushes();
  save(note("a"));
  auto cycle = engine_->syncNow();
  QTest::qWait(100);  // the push is on the wire
  await(engine_->dispose());
  EXPECT_EQ(engine_->snapshot().phase, SyncPhase::idle);
  QSignalSpy spy(&engine_->status(), &SyncStatus::changed);
  settle();
  EXPECT_EQ(spy.count(), 0);
  EXPECT_FALSE(engine_->isBackingOff());
  EXPECT_FALSE(engine_->snapshot().lastSyncedAt);
}

TEST_F(SyncCycleTest, AnEngineGoneWhileItsPullWaitsOnTheStoreIsNeverResumedInto) {
  // The store is held up as the pull begins, so the pull's first read (the
  // rows that failed to apply before) waits behind it; the engine goes meanwhile.
  auto gate = std::make_shared<std::promise<void>>();
  std::optional<QCoro::Task<>> holdUp;
  QObject::connect(&engine_->status(), &SyncStatus::changed, &engine_->status(), [&](const SyncSnapshot& s) {
    if (holdUp || s.phase != SyncPhase::syncing || s.tablesTotal == 0) return;
    holdUp = db_->run([held = gate->get_future().share()](Connection&) { held.wait(); });
  });
  auto cycle = engine_->syncNow();
  ASSERT_TRUE(waitUntil([&] { return holdUp.has_value(); }, seconds(10)));
  notes_.reset();
  engine_.reset();
  gate->set_value();
  await(std::move(*holdUp));
  // Every unit posted before this one has been answered.
  EXPECT_EQ(onStore(*db_, [](Connection& c) { return c.scalar(QStringLiteral("SELECT 1")).toInteger(); }), 1);
}

TEST_F(SyncCycleTest, ARestartWhileTheOldCycleRunsStartsANewCycleAfterIt) {
  slowPushes();
  save(note("a"));
  auto cycle = engine_->syncNow();
  QTest::qWait(100);
  await(engine_->dispose());
  await(engine_->start());
  EXPECT_TRUE(engine_->isRunning());  // still the old cycle
  settle();
  await(engine_->firstCycle());
  EXPECT_TRUE(engine_->snapshot().lastSyncedAt);
  EXPECT_TRUE(outbox().empty());
}

TEST_F(SyncCycleTest, TheLivenessTickPullsWhenTheLastSyncIsStale) {
  standIn_->setRealtimeMode({.refuseJoins = true});  // realtime stays down
  await(engine_->start());
  settle();
  const DateTime first = *engine_->snapshot().lastSyncedAt;
  advance(seconds(60));
  EXPECT_EQ(engine_->snapshot().lastSyncedAt, first);
  advance(seconds(60));  // 120 s without realtime
  ASSERT_TRUE(engine_->snapshot().lastSyncedAt);
  EXPECT_GT(*engine_->snapshot().lastSyncedAt, first);
  // The device clock set back before the last sync also asks for a pull.
  const DateTime second = *engine_->snapshot().lastSyncedAt;
  timers_->setWallClock(second.subtract(minutes(10)));
  advance(seconds(60));
  EXPECT_NE(engine_->snapshot().lastSyncedAt, second);
}

TEST_F(SyncCycleTest, TheTickPushesWaitingChangesWhenNoPushBeganLately) {
  hooks_.pushGather = std::chrono::hours(1);  // so only the tick can send
  replaceEngine();
  await(engine_->start());
  settle();
  save(note("t1"));
  advance(seconds(60));
  EXPECT_TRUE(outbox().empty());
  EXPECT_TRUE(standIn_->row("notes", "t1"));
}

TEST_F(SyncCycleTest, ComingBackAfterBeingHiddenSyncsAtOnce) {
  await(engine_->start());
  settle();
  SyncLifecycleObserver observer([this] { return engine_.get(); });
  QSignalSpy spy(&engine_->status(), &SyncStatus::changed);
  observer.didChangeAppLifecycleState(Qt::ApplicationInactive);
  observer.didChangeAppLifecycleState(Qt::ApplicationActive);  // a short loss of focus
  settle();
  EXPECT_EQ(passesIn(spy), 0);
  observer.didChangeAppLifecycleState(Qt::ApplicationHidden);
  EXPECT_TRUE(observer.wasHidden());
  observer.didChangeAppLifecycleState(Qt::ApplicationActive);
  EXPECT_FALSE(observer.wasHidden());
  settle();
  EXPECT_EQ(passesIn(spy), 1);
}

TEST_F(SyncCycleTest, TheSignedInSessionAndThePreferencesStoreFeedTheEngine) {
  ClinicSession session;
  session.clinicId = owner_.clinicId;
  session.userId = owner_.userId;
  session.role = UserRole::owner;
  TempPreferences store;
  FlakyPreferences prefs(store.prefs());
  SyncEngineHooks hooks = sessionHooks(session, [&prefs]() -> Preferences* { return &prefs; });
  hooks.timers = timers_;
  notes_.reset();
  engine_ = std::make_unique<SyncEngine>(*db_, *client_, hooks);
  notes_ = std::make_unique<NotesRepository>(*db_, *engine_);

  save(note("s1"));
  await(engine_->start());
  settle();
  EXPECT_TRUE(standIn_->row("notes", "s1"));
  EXPECT_EQ(serverRows("audit_log"), 1);  // written under the session's member
  const auto saved = SettingsPreferences(store.path()).getString(SyncEngine::kLastSyncKey);
  ASSERT_TRUE(saved);
  EXPECT_TRUE(saved->contains(owner_.clinicId));

  // An unreadable store leaves the saved sync unknown, and says so.
  await(engine_->dispose());
  prefs.failReads = true;
  const int mark = logMark();
  await(engine_->start());
  settle();
  EXPECT_EQ(logSince(mark).filter("last sync time not read: ").size(), 1);
}

TEST_F(SyncCycleTest, WhileStartedTheEngineLogsASessionThatFailedToRefreshUnderItsOwnTag) {
  const auto failRefresh = [this] {
    Q_EMIT client_->auth().sessionFailed(
        std::make_exception_ptr(NetworkException(NetworkException::Kind::httpSocket, QStringLiteral("offline"))));
  };
  await(engine_->start());
  int mark = logMark();
  failRefresh();
  const QStringList logged = logSince(mark).filter(QStringLiteral("Session refresh or restore failed"));
  ASSERT_EQ(logged.size(), 1);
  EXPECT_TRUE(logged.front().contains(SyncEngine::kTag)) << logged.front().toStdString();

  await(engine_->dispose());
  mark = logMark();
  failRefresh();
  EXPECT_TRUE(logSince(mark).filter(QStringLiteral("Session refresh or restore failed")).isEmpty())
      << "a stopped engine no longer follows the session";
}

class FakeConnectivity : public SyncConnectivity {
 public:
  void report(const QStringList& kinds) { Q_EMIT changed(kinds); }
};

TEST_F(SyncCycleTest, NoConnectionIsCheckedAgainstTheServerBeforeGoingOffline) {
  FakeConnectivity connectivity;
  hooks_.connectivity = &connectivity;
  replaceEngine();
  await(engine_->start());
  settle();

  // The system says offline, the server answers: stay online.
  int mark = logMark();
  connectivity.report({"none"});
  EXPECT_TRUE(waitUntil([&] { return !logSince(mark).filter("staying online").isEmpty(); }, std::chrono::seconds(5)));
  EXPECT_EQ(engine_->snapshot().phase, SyncPhase::idle);

  // Gone for real: offline.
  const quint16 port = standIn_->port();
  standIn_->stop();
  connectivity.report({"wifi"});
  settle();
  connectivity.report({"none"});
  EXPECT_TRUE(waitUntil([&] { return engine_->snapshot().phase == SyncPhase::offline; }, std::chrono::seconds(10)));
  EXPECT_EQ(engine_->snapshot().phase, SyncPhase::offline);
  EXPECT_EQ(engine_->snapshot().errorKind, SyncErrorKind::network);

  // Back: sync at once.
  ASSERT_TRUE(standIn_->start(port));
  mark = logMark();
  const bool wasBackingOff = engine_->isBackingOff();
  connectivity.report({"wifi"});
  settle();
  EXPECT_EQ(logSince(mark).filter("Back online — syncing").size(), 1);
  EXPECT_EQ(engine_->snapshot().phase, SyncPhase::idle) << wasBackingOff;
}

TEST_F(SyncCycleTest, QuiesceFlushesAWaitingPushAndWaitsAtMostFiveSeconds) {
  await(engine_->quiesce());  // nothing to wait for
  save(note("q1"));
  await(engine_->quiesce());
  EXPECT_TRUE(standIn_->row("notes", "q1"));
  EXPECT_TRUE(outbox().empty());

  hooks_.requestTimeout = milliseconds(1500);
  replaceEngine();
  StandInFault silent;
  silent.path = QStringLiteral("/rest/v1/notes");
  silent.action = StandInFault::Action::noReply;
  standIn_->addFault(silent);
  save(note("q2"));
  const int mark = logMark();
  auto waiting = engine_->quiesce();
  EXPECT_FALSE(waiting.isReady());
  timers_->advance(seconds(5));
  EXPECT_TRUE(waitUntil([&] { return waiting.isReady(); }, std::chrono::seconds(1)));
  EXPECT_TRUE(engine_->isRunning());
  EXPECT_EQ(logSince(mark).filter("quiesce: cycle still running after 0:00:05.000000").size(), 1);
  settle();
}

TEST_F(SyncCycleTest, TheClockProbeMeasuresAndCorrectsTheSkewOnce) {
  standIn_->setClockOffsetSeconds(-180);  // the server is 3 minutes behind this device
  int mark = logMark();
  await(engine_->probeServerClock(true));
  ASSERT_TRUE(engine_->snapshot().clockSkew);
  const auto skew = std::chrono::duration_cast<seconds>(*engine_->snapshot().clockSkew).count();
  EXPECT_NEAR(double(skew), 180.0, 2.0);
  EXPECT_EQ(SyncClock::offset(), engine_->snapshot().clockSkew);
  EXPECT_EQ(logSince(mark).filter("device clock is ahead of the server by 3 min").size(), 1);
  await(engine_->probeServerClock(true));
  EXPECT_EQ(logSince(mark).filter("device clock is").size(), 1);  // no second warning

  // A small skew is applied without a word.
  standIn_->setClockOffsetSeconds(-90);
  mark = logMark();
  await(engine_->probeServerClock(true));
  EXPECT_NEAR(double(std::chrono::duration_cast<seconds>(*SyncClock::offset()).count()), 90.0, 2.0);
  EXPECT_TRUE(logSince(mark).filter("device clock is").isEmpty());

  // Not due again within 15 minutes, unless the device clock jumps.
  const auto heads = [this] { return standIn_->requestLog().filter(QRegularExpression("^HEAD /rest/v1/")).size(); };
  int before = heads();
  await(engine_->probeServerClock(false));
  EXPECT_EQ(heads(), before);
  timers_->setWallClock(timers_->now().add(minutes(5)));
  await(engine_->syncNow());
  settle();
  EXPECT_GT(heads(), before);

  // An answer without a date changes nothing.
  const auto measured = SyncClock::offset();
  standIn_->setSendDate(false);
  standIn_->setClockOffsetSeconds(-600);
  await(engine_->probeServerClock(true));
  EXPECT_EQ(SyncClock::offset(), measured);
}

// The server's date has whole seconds: a skew within that grain is none,
// so that devices of one clinic do not each stamp by a noise of their own.
TEST_F(SyncCycleTest, ASkewWithinTheServerDatesGrainIsNone) {
  standIn_->setClockOffsetSeconds(-180);
  await(engine_->probeServerClock(true));
  ASSERT_TRUE(SyncClock::offset());
  standIn_->setClockOffsetSeconds(0);
  await(engine_->probeServerClock(true));
  ASSERT_TRUE(engine_->snapshot().clockSkew);
  EXPECT_LT(std::abs(std::chrono::duration_cast<std::chrono::milliseconds>(*engine_->snapshot().clockSkew).count()),
            2000);
  EXPECT_FALSE(SyncClock::offset()) << "the device clock is taken as it is";
}

TEST_F(SyncCycleTest, TheServerClockIsTakenOnlyFromTheBackendsOwnAnswerAndWithinReason) {
  // A gateway that answers in the backend's place has a clock of its own.
  standIn_->setClockOffsetSeconds(-3 * 3600);
  StandInFault gateway;
  gateway.path = QStringLiteral("/rest/v1/");
  gateway.method = "HEAD";
  gateway.status = 502;
  standIn_->addFault(gateway);
  await(engine_->probeServerClock(true));
  EXPECT_FALSE(SyncClock::offset());
  EXPECT_FALSE(engine_->snapshot().clockSkew);

  // A date years away is no clock to correct by: refused, and said so.
  standIn_->setClockOffsetSeconds(-10LL * 365 * 24 * 3600);
  const int mark = logMark();
  await(engine_->probeServerClock(true));
  EXPECT_FALSE(SyncClock::offset());
  EXPECT_FALSE(engine_->snapshot().clockSkew);
  EXPECT_EQ(logSince(mark).filter(QStringLiteral("server clock refused")).size(), 1)
      << logSince(mark).join(u'\n').toStdString();

  // The backend's own answer with a believable date is taken.
  standIn_->setClockOffsetSeconds(-180);
  await(engine_->probeServerClock(true));
  ASSERT_TRUE(SyncClock::offset());
  EXPECT_NEAR(double(std::chrono::duration_cast<seconds>(*SyncClock::offset()).count()), 180.0, 2.0);
}

}  // namespace
}  // namespace qiv::test
