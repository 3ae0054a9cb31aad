// The alert engine on the real encrypted store and a virtual clock: the wait
// for the sync engine's first cycle, the debounce, merged reruns, the
// reconciliation of drafts with stored alerts, the purge, and the readers of
// the local tables on a clinic clock unlike the device's.

#include "support/chart_store_fixture.h"

#include "core/utils/calendar_date.h"
#include "core/utils/clinic_clock.h"
#include "data/alerts/alert_engine.h"
#include "data/alerts/alert_fact_readers.h"
#include "data/alerts/alert_fact_seams.h"
#include "data/alerts/offline_alert_repository.h"
#include "data/local/tables/alerts_table.h"
#include "data/session/clinic_config.h"
#include "support/store_unit.h"
#include "support/sync/virtual_timers.h"

#include <QScopeGuard>

namespace qiv::test {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

// 00:30 on 6 March in Tehran, the clinic's zone; 21:00 on the 5th in UTC.
const DateTime kEngineNow = DateTime::utc(2024, 3, 5, 21, 0);

// Runs the engine over the fixture's encrypted store, with virtual time in place of a real clock
// and the clinic's zone fixed to Tehran. A test fills tables through patient(), visit() and sql(),
// then either builds an engine with makeEngine() and drives passes, or calls the fact readers
// directly on a connection and needs no engine.
class AlertEngineTest : public ChartStoreFixture {
 protected:
  void SetUp() override {
    ChartStoreFixture::SetUp();
    // The engine reads the clinic's configuration, whose first use links the
    // clock to it: made first, so that the zone set here is put back after.
    ClinicConfig::instance();
    zoneBefore_ = ClinicClock::zoneProvider();
    ClinicClock::setZoneProvider([] { return QStringLiteral("Asia/Tehran"); });
    alerts_ = std::make_unique<OfflineAlertRepository>(*db_, *engine_, session_);
  }
  void TearDown() override {
    // The pointer is null in tests that only call readers. Where an engine exists, its stop has to
    // finish before the engine goes, and the engine goes before alerts_, which it was given by
    // reference.
    if (alertEngine_) runTask(alertEngine_->stop());
    alertEngine_.reset();
    alerts_.reset();
    // The zone provider is shared by the whole process, so leaving Tehran in place would shift the
    // clinic's day for tests that run later.
    ClinicClock::setZoneProvider(zoneBefore_);
    ChartStoreFixture::TearDown();
  }
  ClinicClock::ZoneProvider zoneBefore_;
  // With the default arguments there is no first cycle to wait for, so start() runs a pass
  // straight away. A second call replaces the engine, which leaves earlier references dangling; a
  // test that loops stops the old engine first.
  AlertEngine& makeEngine(std::function<std::optional<QCoro::Task<>>()> firstCycle = {},
                          std::function<bool()> stillPulling = {}) {
    AlertEngine::Options o;
    o.timers = &timers_;
    // Looks up muted_ when it is called rather than copying it here, so a test can mute or unmute
    // a kind after the engine is built and see the effect at the next evaluate().
    o.mutedKinds = [this] { return muted_; };
    o.worksOn = [](int) { return true; };
    o.overdueDays = [] { return 60; };
    o.firstCycle = std::move(firstCycle);
    o.stillPulling = std::move(stillPulling);
    alertEngine_ = std::make_unique<AlertEngine>(*alerts_, *db_, session_, &seams_, std::move(o));
    return *alertEngine_;
  }
  // Moves virtual time on, letting each pass it starts finish.
  void advance(Micros by) {
    timers_.advance(by, [] { QCoreApplication::processEvents(); });
    settle();
  }
  // Waits until no chain of passes runs.
  void settle() {
    // Events already queued may be what starts a pass. They are delivered before isEvaluating() is
    // asked, or the wait could end while a pass is still about to begin.
    QCoreApplication::processEvents();
    // A fatal assertion leaves only this helper, not the test that called it, so a timeout here is
    // recorded as a failure while the test goes on.
    ASSERT_TRUE(waitUntil([&] { return !alertEngine_->isEvaluating(); }));
  }
  QList<Alert> stored() { return runTask(alerts_->getAlerts()); }
  // Resolved alerts are found as well as open ones, which the checks on resolvedAt rely on. The
  // result is a fresh read of the store, and it is empty once an alert is purged, so tests assert
  // on it before following it.
  std::optional<Alert> storedById(const QString& id) {
    for (const Alert& a : stored())
      if (a.id == id) return a;
    return std::nullopt;
  }
  // Counts outbox entries for alerts. Tests take it before and after a pass: an equal count means
  // that nothing was queued for sync.
  int alertWrites() {
    return int(onStore(*db_, [](Connection& c) {
                 return c.scalar(QStringLiteral("SELECT COUNT(*) FROM outbox_entries WHERE remote_table = 'alerts'"));
               }).toInteger());
  }
  static qint64 at(const DateTime& t) { return t.secondsSinceEpoch(); }
  // Values go into the statement unescaped, so an id or name must not contain a quote. The surname
  // is fixed, which is why the tests expect full names such as "Sara Karimi".
  void patient(const QString& id, const QString& first, const QString& status = QStringLiteral("active"),
               bool deleted = false) {
    sql(QStringLiteral("INSERT INTO patients (id, first_name, last_name, status, clinic_id, created_at, updated_at, "
                       "deleted) VALUES ('%1', '%2', 'Karimi', '%3', 'clinic-1', 1, 1, %4)")
            .arg(id, first, status)
            .arg(deleted ? 1 : 0));
  }
  void visit(const QString& id, const QString& patientId, const DateTime& start, Micros length, const QString& chair,
             const QString& visitStatus = QStringLiteral("scheduled"),
             const QString& confirmation = QStringLiteral("unconfirmed")) {
    // arg() fills the lowest numbered places left, so the calls must follow the order of the
    // placeholders: two strings for %1 and %2, the two times for %3 and %4, then three strings for
    // %5 to %7. Times are stored as whole epoch seconds.
    sql(QStringLiteral("INSERT OR REPLACE INTO appointments (id, patient_id, start_time, end_time, operatory_id, "
                       "visit_status, confirmation_status, clinic_id, created_at, updated_at) VALUES "
                       "('%1', '%2', %3, %4, '%5', '%6', '%7', 'clinic-1', 1, 1)")
            .arg(id, patientId)
            .arg(at(start))
            .arg(at(start.add(length)))
            .arg(chair, visitStatus, confirmation));
  }

  VirtualTimers timers_{kEngineNow};
  // Passed to the engine by address and declared before it, so it outlives the engine. Tests
  // change a seam's read after the engine is built, and the next pass uses the new one.
  AlertFactSeams seams_;
  QSet<QString> muted_;
  std::unique_ptr<OfflineAlertRepository> alerts_;
  std::unique_ptr<AlertEngine> alertEngine_;
};

// The clinic id is cleared before the engine is built. Both start() and evaluate() must still
// complete, since runTask waits for them, yet leave no timer, no table watch and no counted pass.
TEST_F(AlertEngineTest, WithoutAClinicNothingStartsAndEvaluateEndsAtOnce) {
  session_.clinicId.clear();
  AlertEngine& engine = makeEngine();
  runTask(engine.start());
  EXPECT_EQ(timers_.activeTimers(), 0);
  EXPECT_FALSE(engine.isWatching());
  runTask(engine.evaluate());
  EXPECT_EQ(engine.passCount(), 0);
}

TEST_F(AlertEngineTest, TheFirstPassWaitsForTheSyncEnginesFirstCycle) {
  struct Case {
    const char* name;
    bool pulling;
    bool cycleEnds;
    Micros opensAfter;
  };
  // For the two cases whose cycle does not end, opensAfter is the virtual time by which the hold
  // must be over. At 45 seconds before that the engine must still be holding: at 0 for the
  // 45-second case, at 585 for the 630-second one.
  for (const Case& c :
       {Case{"no sync engine", false, false, Micros(0)}, Case{"first cycle completes", true, true, Micros(0)},
        Case{"sync in error", false, false, seconds(45)}, Case{"still pulling", true, false, seconds(630)}}) {
    SCOPED_TRACE(c.name);
    auto cycle = std::make_shared<SyncCompletion>();
    // A zero opensAfter is shared by the first two cases, so cycleEnds is needed to tell the one
    // without a sync engine from the one whose cycle completes.
    const bool noSync = c.opensAfter == Micros(0) && !c.cycleEnds;
    AlertEngine& engine =
        noSync ? makeEngine()
               : makeEngine([cycle]() -> std::optional<QCoro::Task<>> { return SyncCompletion::wait(cycle); },
                            [pulling = c.pulling] { return pulling; });
    runTask(engine.start());
    if (noSync) {
      EXPECT_EQ(engine.passCount(), 1);  // start completed after the first chain
      runTask(engine.stop());
      continue;
    }
    EXPECT_TRUE(engine.isHolding());
    // The request has to return while the hold is still on. If it waited for the first cycle,
    // runTask would block here, because the cycle is completed further down.
    runTask(engine.evaluate());  // a request while holding does no work
    EXPECT_EQ(engine.passCount(), 0);
    if (c.cycleEnds) {
      cycle->complete();
      // Completing the cycle resumes the engine's wait through the event loop, so the pass is
      // waited for instead of being expected at once.
      ASSERT_TRUE(waitUntil([&] { return engine.passCount() == 1; }));
    } else {
      advance(c.opensAfter - seconds(45));
      EXPECT_TRUE(engine.isHolding());
      EXPECT_EQ(engine.passCount(), 0);
      advance(seconds(45));
      ASSERT_TRUE(waitUntil([&] { return engine.passCount() == 1; }));
    }
    EXPECT_FALSE(engine.isHolding());
    runTask(engine.stop());
  }
}

// A stop does not end the wait on the first cycle, which may complete after the engine has been
// started again. That late end must not lift the hold of the new run.
TEST_F(AlertEngineTest, ARestartMakesTheEarlierSyncWaitDoNothing) {
  auto first = std::make_shared<SyncCompletion>();
  auto second = std::make_shared<SyncCompletion>();
  std::shared_ptr<SyncCompletion> current = first;
  // current is captured by reference, so each start() waits on the completion it points to at that
  // moment: first for the first start, second after the switch.
  AlertEngine& engine = makeEngine(
      [&current]() -> std::optional<QCoro::Task<>> { return SyncCompletion::wait(current); }, [] { return true; });
  runTask(engine.start());
  runTask(engine.stop());
  current = second;
  runTask(engine.start());
  first->complete();  // the old wait's end opens nothing
  // Lets the resumed old wait run to its end. Without this the two checks below could pass merely
  // because nothing had been delivered yet.
  QCoreApplication::processEvents();
  EXPECT_TRUE(engine.isHolding());
  EXPECT_EQ(engine.passCount(), 0);
  second->complete();
  ASSERT_TRUE(waitUntil([&] { return engine.passCount() == 1; }));
}

TEST_F(AlertEngineTest, ChangesAreDebouncedAndRequestsDuringAPassMergeIntoOne) {
  AlertEngine& engine = makeEngine();
  runTask(engine.start());
  ASSERT_EQ(engine.passCount(), 1);
  // The changes come at 0, 100 and so on to 900 ms, and the clock ends at 1000. At 2800 ms, 1900
  // after the last change, no pass has run; at 3000 it has. Had the wait been counted from the
  // first change, a pass would already have run by 2800.
  for (int i = 0; i < 10; ++i) {
    Q_EMIT db_->tablesChanged({QStringLiteral("appointments")});
    timers_.advance(std::chrono::milliseconds(100));
  }
  // A pass writes to the alerts table itself, so watching that table would let a pass that writes
  // call for another one.
  Q_EMIT db_->tablesChanged({QStringLiteral("alerts"), QStringLiteral("patients")});  // not watched
  timers_.advance(std::chrono::milliseconds(1800));
  EXPECT_EQ(engine.passCount(), 1);
  timers_.advance(std::chrono::milliseconds(200));
  ASSERT_TRUE(waitUntil([&] { return engine.passCount() == 2; }));

  // Three requests while one pass runs: that pass and exactly one more.
  auto a = engine.evaluate();
  // The tasks start running when they are created, so the first request is already in its pass
  // when this one and the next arrive. They share one further pass, which takes the count from 2
  // to 4 and not to 5.
  auto b = engine.evaluate();
  auto c = engine.evaluate();
  runTask(std::move(a));
  runTask(std::move(b));
  runTask(std::move(c));
  EXPECT_EQ(engine.passCount(), 4);

  // The periodic pass; a change of the clinic settings; then none after a stop.
  advance(seconds(600));
  EXPECT_EQ(engine.passCount(), 5);
  // Changes the clinic's settings without touching a table. The pass it causes is waited for with
  // the same two seconds as a table change.
  ClinicConfig::instance().markSettingsAbsent();
  advance(seconds(2));
  EXPECT_EQ(engine.passCount(), 6);
  runTask(engine.stop());
  // After the stop, the three triggers used above are tried again: a settings change, a watched
  // table, and 1200 seconds, which is two of the 600-second periods. The count must stay at 6.
  ClinicConfig::instance().clear();
  Q_EMIT db_->tablesChanged({QStringLiteral("appointments")});
  timers_.advance(seconds(1200));
  QCoreApplication::processEvents();
  EXPECT_EQ(engine.passCount(), 6);
  EXPECT_EQ(timers_.activeTimers(), 0);
}

// Calls reconcile() directly with drafts and a time of its own, so the ages below come from the
// now passed in, not from the virtual timers. A stored alert is matched to its draft by dedupeKey,
// and its id is the clinic id, a colon and that key.
TEST_F(AlertEngineTest, ReconcileRaisesUpdatesReopensAndResolves) {
  AlertEngine& engine = makeEngine();
  AlertDraft draft;
  draft.kind = AlertKind::urgentRequest;
  draft.dedupeKey = QStringLiteral("urgent_request:r-1");
  draft.label = QStringLiteral("Walk-in");
  draft.args = Json{{"reason", "pain"}};
  const QString id = QStringLiteral("clinic-1:urgent_request:r-1");
  DateTime now = kEngineNow;

  runTask(engine.reconcile({draft}, now));
  auto a = storedById(id);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->raisedAt, now.toLocal());
  const int writes = alertWrites();
  runTask(engine.reconcile({draft}, now.add(minutes(1))));
  // The same draft comes in at every pass while its condition lasts. If it were written each time,
  // every pass would queue a row for sync.
  EXPECT_EQ(alertWrites(), writes);  // unchanged: nothing written

  draft.label = QStringLiteral("Walk-in patient");
  runTask(engine.reconcile({draft}, now.add(minutes(2))));
  EXPECT_EQ(storedById(id)->label, "Walk-in patient");
  // A changed label keeps the first raising time. Read and dismiss receipts belong to a raising,
  // so a new raisedAt here would make an alert that was already read unread again.
  EXPECT_EQ(storedById(id)->raisedAt, now.toLocal());

  // Gone, then back within 30 minutes: the same raising; after 31: a new one.
  struct Case {
    Micros away;
    bool keepsRaise;
  };
  for (const Case c : {Case{minutes(10), true}, Case{minutes(31), false}}) {
    // Moves past the previous return, so times stay in order. In UTC: resolved at 22:00 and back
    // at 22:10, the alert keeps its raising of 21:00; resolved at 23:00 and back at 23:31, it is
    // raised anew at 23:31.
    now = now.add(hours(1));
    runTask(engine.reconcile({}, now));
    const DateTime raised = storedById(id)->raisedAt;
    ASSERT_TRUE(storedById(id)->resolvedAt);
    runTask(engine.reconcile({draft}, now.add(c.away)));
    EXPECT_FALSE(storedById(id)->resolvedAt);
    EXPECT_EQ(storedById(id)->raisedAt, c.keepsRaise ? raised : now.add(c.away).toLocal());
  }

  // Two open alerts under one key: the later raised stays.
  Alert twin = *storedById(id);
  // A second open row with the same dedupeKey under another id, raised at 22:31 against 23:31 for
  // the first. The draft can keep only one of them open, so the earlier raising is resolved.
  twin.id = QStringLiteral("clinic-1:twin");
  twin.raisedAt = twin.raisedAt.subtract(hours(1));
  runTask(alerts_->save(twin));
  runTask(engine.reconcile({draft}, now.add(hours(2))));
  EXPECT_TRUE(storedById(QStringLiteral("clinic-1:twin"))->resolvedAt);
  EXPECT_FALSE(storedById(id)->resolvedAt);

  // Alerts resolved more than 30 days before are purged.
  runTask(engine.reconcile({draft}, now.add(hours(24 * 31))));
  // The twin was resolved at now plus 2 hours and this pass runs at now plus 31 days, so it has
  // been resolved for 30 days and 22 hours. The other alert was raised more than 30 days ago too,
  // but it is open and stays.
  EXPECT_FALSE(storedById(QStringLiteral("clinic-1:twin")));
  EXPECT_TRUE(storedById(id));
}

TEST_F(AlertEngineTest, MutedKindsResolveAndAFailingReaderWritesNothing) {
  patient(QStringLiteral("p-1"), QStringLiteral("Sara"));
  visit(QStringLiteral("ap-1"), QStringLiteral("p-1"), kEngineNow.add(hours(10)), minutes(30),
        QStringLiteral("chair-1"), QStringLiteral("cancelled"));
  AlertEngine& engine = makeEngine();
  runTask(engine.start());
  const QString id = QStringLiteral("clinic-1:appointment_cancelled:ap-1");
  ASSERT_TRUE(storedById(id));
  EXPECT_EQ(storedById(id)->label, "Sara Karimi");

  // The cancelled visit is still there, so it is the muting alone that resolves the alert, and
  // lifting it reopens the same row at the next pass.
  muted_ = {QStringLiteral("appointment_cancelled")};
  runTask(engine.evaluate());
  EXPECT_TRUE(storedById(id)->resolvedAt);
  muted_.clear();
  runTask(engine.evaluate());
  EXPECT_FALSE(storedById(id)->resolvedAt);

  // The chair is booked again: resolved. A reader that throws changes nothing.
  visit(QStringLiteral("ap-2"), QStringLiteral("p-2"), kEngineNow.add(hours(10)), minutes(30),
        QStringLiteral("chair-1"));
  seams_.lowStock.read = [](DateTime) -> QCoro::Task<std::vector<LowStockInput>> {
    throw std::runtime_error("stock table unreadable");
    // Not reached, but its co_return makes the lambda a coroutine. The exception is therefore held
    // in the returned task and comes out when the engine awaits it, as it would from a real
    // reader, instead of being thrown by the call itself.
    co_return {};
  };
  const int writes = alertWrites();
  runTask(engine.evaluate());
  EXPECT_EQ(alertWrites(), writes);
  // By now ap-2 fills the chair, so a complete pass would resolve this alert. It stays open
  // because a pass that lacks some facts must write nothing: missing facts would look like
  // conditions that had ended.
  EXPECT_FALSE(storedById(id)->resolvedAt);
  seams_.lowStock.read = {};
  runTask(engine.evaluate());
  EXPECT_TRUE(storedById(id)->resolvedAt);
}

TEST_F(AlertEngineTest, ReadersSelectTheirRowsOnTheClinicsClock) {
  const QString clinic = QStringLiteral("clinic-1");
  patient(QStringLiteral("p-1"), QStringLiteral("Sara"));
  patient(QStringLiteral("p-arch"), QStringLiteral("Old"), QStringLiteral("archived"));
  // Cancelled 30 minutes ago is read (the rule drops it), 2 hours ago is not.
  visit(QStringLiteral("c-recent"), QStringLiteral("p-1"), kEngineNow.subtract(minutes(30)), minutes(30), "",
        QStringLiteral("cancelled"));
  // The reader looks back a limited time before now, to a point between 30 minutes and 2 hours
  // ago.
  visit(QStringLiteral("c-old"), QStringLiteral("p-1"), kEngineNow.subtract(hours(2)), minutes(30), "chair-1",
        QStringLiteral("cancelled"));
  const auto cancelled =
      onStore(*db_, [&](Connection& c) { return AlertFactReaders::cancelledVisits(c, clinic, kEngineNow); });
  ASSERT_EQ(cancelled.size(), 1u);
  EXPECT_EQ(cancelled[0].appointmentId, "c-recent");
  // Without a chair it takes no part in the booked-slot window.
  EXPECT_TRUE(
      onStore(*db_, [&](Connection& c) { return AlertFactReaders::bookedSlots(c, clinic, cancelled); }).empty());

  // One row for each outcome: a patient id without a patient row is kept and named from the
  // trimmed contact name, an archived patient's request is dropped, and so is one of normal
  // priority.
  sql(QStringLiteral(
      "INSERT INTO appointment_requests (id, patient_id, priority, status, contact_name, reason, created_at, "
      "clinic_id, updated_at) VALUES ('r-missing', 'p-none', 'urgent', 'waiting', ' Caller ', 'pain', 1, "
      "'clinic-1', 1), ('r-arch', 'p-arch', 'urgent', 'waiting', '', '', 2, 'clinic-1', 1), "
      "('r-normal', 'p-1', 'normal', 'waiting', '', '', 3, 'clinic-1', 1)"));
  const auto requests = onStore(*db_, [&](Connection& c) { return AlertFactReaders::urgentRequests(c, clinic); });
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].requestId, "r-missing");
  EXPECT_EQ(requests[0].name, "Caller");
  EXPECT_EQ(requests[0].patientId, "p-none");

  // Today is 6 March on the clinic's clock: a finished visit gives no record.
  const DateTime morning = ClinicClock::instant(DateTime::local(2024, 3, 6, 9));
  // Nine o'clock in Tehran is 05:30 UTC on 6 March, while kEngineNow is still 5 March in UTC. A
  // reader that took today from the UTC date would miss this visit.
  visit(QStringLiteral("t-1"), QStringLiteral("p-1"), morning, minutes(30), "chair-1");
  visit(QStringLiteral("t-2"), QStringLiteral("p-arch"), morning, minutes(30), "chair-2", QStringLiteral("completed"));
  sql(
      QStringLiteral("INSERT INTO patient_alerts (id, patient_id, label, severity, created_at, clinic_id, updated_at) "
                     "VALUES ('w-1', 'p-1', 'Penicillin', 'critical', 1, 'clinic-1', 1), "
                     "('w-2', 'p-arch', 'Latex', 'warning', 1, 'clinic-1', 1)"));
  const auto medical =
      onStore(*db_, [&](Connection& c) { return AlertFactReaders::medicalAlertsToday(c, clinic, kEngineNow); });
  ASSERT_EQ(medical.size(), 1u);
  EXPECT_EQ(medical[0].patientId, "p-1");
  EXPECT_EQ(medical[0].patientName, "Sara Karimi");
  ASSERT_EQ(medical[0].flags.size(), 1u);

  // The next working day's unconfirmed visits; none with no working day ahead.
  const DateTime tomorrow = ClinicClock::instant(DateTime::local(2024, 3, 7, 10));
  visit(QStringLiteral("u-1"), QStringLiteral("p-1"), tomorrow, minutes(30), "chair-1");
  visit(QStringLiteral("u-2"), QStringLiteral("p-1"), tomorrow, minutes(30), "chair-2", QStringLiteral("scheduled"),
        QStringLiteral("confirmed"));
  // The callback decides which weekdays are worked. When it refuses all of them, the search for
  // the next working day has to end with an empty result instead of going on for ever.
  const auto unconfirmed = onStore(*db_, [&](Connection& c) {
    return AlertFactReaders::unconfirmedTomorrow(c, clinic, kEngineNow, [](int) { return true; });
  });
  ASSERT_EQ(unconfirmed.size(), 1u);
  EXPECT_TRUE(onStore(*db_, [&](Connection& c) {
                return AlertFactReaders::unconfirmedTomorrow(c, clinic, kEngineNow, [](int) { return false; });
              }).empty());

  // Two replies on one ticket: one record, for the newer message.
  sql(
      QStringLiteral("INSERT INTO support_tickets (id, clinic_id, number, title, last_message_at, created_at, "
                     "updated_at) VALUES ('tk-1', 'clinic-1', 12, 'Printer', 1, 1, 1)"));
  // The single arg() for %1 fills both places, so m-a and m-b have the same created_at and time
  // cannot choose between them. The expected record is m-b, the greater id, written by the
  // clinic's side; m-old is eight days old.
  sql(QStringLiteral("INSERT INTO support_messages (id, clinic_id, ticket_id, side, body, created_at, updated_at) "
                     "VALUES ('m-a', 'clinic-1', 'tk-1', 'team', 'x', %1, 1), ('m-b', 'clinic-1', 'tk-1', 'clinic', "
                     "'y', %1, 1), ('m-old', 'clinic-1', 'tk-1', 'team', 'z', %2, 1)")
          .arg(at(kEngineNow.subtract(hours(1))))
          .arg(at(kEngineNow.subtract(hours(24 * 8)))));
  const auto replies =
      onStore(*db_, [&](Connection& c) { return AlertFactReaders::supportReplies(c, clinic, kEngineNow); });
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].messageId, "m-b");
  EXPECT_FALSE(replies[0].fromTeam);
  EXPECT_EQ(replies[0].ticketNumber, 12);

  // Names of many patients are read in slices.
  QSet<QString> many;
  // Together with p-1 this makes 1201 ids in a set without order, so p-1 may fall in any slice and
  // the results of all slices have to be merged. Ids without a patient row get no entry, hence one
  // name.
  for (int i = 0; i < 1200; ++i) many.insert(QStringLiteral("n-%1").arg(i));
  many.insert(QStringLiteral("p-1"));
  const auto names = onStore(*db_, [&](Connection& c) { return AlertFactReaders::patientNames(c, many); });
  EXPECT_EQ(names.size(), 1);
  EXPECT_EQ(names.value(QStringLiteral("p-1")), "Sara Karimi");
}

// What each seam feeds, filled with one record that raises an alert.
template <typename T>
auto oneRecord(T record) {
  // Taking any arguments lets one lambda fill seams whose readers have different parameters. The
  // record is read from the closure, not from the coroutine's frame, so the seam must keep this
  // function until the task has ended.
  return [record](auto&&...) -> QCoro::Task<std::vector<T>> { co_return std::vector<T>{record}; };
}

// Filling all seams again at the start of a round also restores the one emptied in the round
// before. Each seam's table is set to its own name, so liveTables() can be checked by seam name.
void fillEverySeam(AlertFactSeams& seams, const DateTime& now) {
  // The amount is in ten-thousandths, so this is a balance of 500.
  seams.overdueBalances.read = oneRecord(OverdueBalanceInput{QStringLiteral("p-owes"), 500 * 10000});
  seams.lowStock.read = oneRecord(LowStockInput{QStringLiteral("gloves"), QStringLiteral("Gloves"), 2, 5, "box"});
  seams.labCasesDue.read = oneRecord(LabCaseDueInput{QStringLiteral("lab-1"), now.subtract(hours(48)),
                                                     now.add(hours(30)), QStringLiteral("p-1"), "", "Lab"});
  seams.urgentInterviews.read =
      oneRecord(InterviewUrgentInput{QStringLiteral("iv-1"), QStringLiteral("p-1"), now, false, "", {}, {}});
  seams.interviewProblems.read = oneRecord(InterviewProblemInput{
      QStringLiteral("iv-1"), QStringLiteral("p-1"), QStringLiteral("turn-1"), QStringLiteral("pain"), now, "", {}});
  seams.orphanedRx.read = oneRecord(OrphanedRxInput{{QStringLiteral("dr-1")}});
  seams.followUps.read = oneRecord(FollowUpAlertInput{QStringLiteral("fu-1"), true, false, {}, "", {}});
  seams.forEach([](const char* name, auto& seam) { seam.tables = {QString::fromLatin1(name)}; });
}

// Each seam left unfilled: the engine reads nothing of its kind and watches
// none of its tables, while every filled one raises its alert.
TEST_F(AlertEngineTest, AnUnfilledSeamRaisesNothingOfItsKindAndWatchesNoneOfItsTables) {
  const QHash<QString, AlertKind> kindOf{{"overdueBalances", AlertKind::overdueBalance},
                                         {"lowStock", AlertKind::lowStock},
                                         {"labCasesDue", AlertKind::labCaseLate},
                                         {"urgentInterviews", AlertKind::interviewUrgent},
                                         {"interviewProblems", AlertKind::interviewProblem},
                                         {"orphanedRx", AlertKind::orphanedRxDrafts},
                                         {"followUps", AlertKind::followUpsOverdue}};
  QStringList names;
  seams_.forEach([&names](const char* name, const auto&) { names.append(QString::fromLatin1(name)); });
  // Stops the test when a seam is added without its kind being listed in the map; otherwise the
  // new seam would go unchecked.
  ASSERT_EQ(names.size(), kindOf.size()) << "every seam has the kind it feeds";
  AlertEngine& engine = makeEngine();
  for (const QString& unfilled : names) {
    SCOPED_TRACE(unfilled.toStdString());
    ASSERT_TRUE(kindOf.contains(unfilled));
    fillEverySeam(seams_, kEngineNow);
    // Clears the reader and leaves the tables set, so liveTables() has to go by whether read is
    // filled, not by whether tables are listed.
    seams_.forEach([&](const char* name, auto& seam) {
      if (unfilled == QLatin1String(name)) seam.read = {};
    });
    EXPECT_FALSE(seams_.liveTables().contains(unfilled));
    EXPECT_EQ(seams_.liveTables().size(), names.size() - 1);
    runTask(engine.evaluate());
    // The engine and store are kept between rounds, so the newly emptied seam's alert must be
    // resolved and the one emptied before must open again. Resolved rows stay in the store and are
    // therefore left out here.
    QSet<AlertKind> open;
    for (const Alert& a : stored())
      if (!a.resolvedAt) open.insert(a.kind);
    for (auto it = kindOf.cbegin(); it != kindOf.cend(); ++it)
      EXPECT_EQ(open.contains(*it), it.key() != unfilled) << it.key().toStdString();
  }
}

// The readers the ledger, stock and lab cases fill their seams with.
TEST_F(AlertEngineTest, OwnersReadersReadTheAgedLedgerTheStockAndTheLabCasesAtRisk) {
  const QString clinic = QStringLiteral("clinic-1");
  patient(QStringLiteral("p-1"), QStringLiteral("Sara"));
  patient(QStringLiteral("p-2"), QStringLiteral("Reza"));
  patient(QStringLiteral("p-gone"), QStringLiteral("Gone"), QStringLiteral("active"), true);
  patient(QStringLiteral("p-arch"), QStringLiteral("Old"), QStringLiteral("archived"));

  // Sara's charge of 90 days is paid down to 120.5; her charge of 10 days is
  // not overdue. Reza's old charge is reversed; the deleted patient's is not read.
  const auto ledger = [&](const char* id, const char* patientId, const char* type, double amount, int daysAgo) {
    sql(QStringLiteral("INSERT INTO ledger_entries (id, patient_id, type, amount, date, description, clinic_id, "
                       "updated_at) VALUES ('%1', '%2', '%3', %4, %5, '', 'clinic-1', 1)")
            .arg(QString::fromLatin1(id), QString::fromLatin1(patientId), QString::fromLatin1(type))
            .arg(amount)
            .arg(at(kEngineNow.subtract(hours(24 * daysAgo)))));
  };
  ledger("l-1", "p-1", "Charge", 300.25, 90);
  ledger("l-2", "p-1", "Payment", 179.75, 80);
  ledger("l-3", "p-1", "Charge", 50, 10);
  ledger("l-4", "p-2", "Charge", 400, 90);
  ledger("rev-l-4", "p-2", "Charge", -400, 89);
  ledger("l-5", "p-gone", "Charge", 400, 90);
  const auto overdue =
      onStore(*db_, [&](Connection& c) { return AlertFactReaders::overdueBalances(c, kEngineNow, 60); });
  ASSERT_EQ(overdue.size(), 1u);
  EXPECT_EQ(overdue[0].patientId, "p-1");
  // 300.25 less 179.75 is 120.50, or 1205000 ten-thousandths. The charge of 50 is 10 days old,
  // within the 60 days passed in, and is not added. Reza's 400 and its reversal of -400 sum to
  // zero, so he gets no record.
  EXPECT_EQ(overdue[0].amountTenThousandths, 1205000);

  // Every live item of the clinic, low or not; the rule decides.
  sql(
      QStringLiteral("INSERT INTO inventory_items (id, name, quantity, reorder_level, unit, clinic_id, updated_at, "
                     "deleted) VALUES ('i-1', 'Gloves', 3, 5, 'box', 'clinic-1', 1, 0), ('i-2', 'Bibs', 50, 5, '', "
                     "'clinic-1', 1, 0), ('i-3', 'Old', 0, 5, '', 'clinic-1', 1, 1), ('i-4', 'Other', 0, 5, '', "
                     "'clinic-2', 1, 0)"));
  const auto stock = onStore(*db_, [&](Connection& c) { return AlertFactReaders::lowStock(c, clinic); });
  // The deleted item and the other clinic's item are left out, while the well stocked Bibs stays
  // in. Gloves comes second although its id is the lower one, so callers cannot count on id order.
  ASSERT_EQ(stock.size(), 2u);
  EXPECT_EQ(stock[1].itemId, "i-1");
  EXPECT_EQ(stock[1].quantity, 3);
  EXPECT_EQ(stock[1].reorderLevel, 5);
  EXPECT_EQ(stock[1].unit, "box");

  // Lab cases still out whose patient has a visit ahead.
  const qint64 due = at(DateTime::local(2024, 3, 4));
  // Both dates use %3 and are filled by one arg(). The day is a plain local date, not turned into
  // a clinic instant as the visit times are, and the last loop expects calendarDate() to give 4
  // March back.
  const auto lab = [&](const char* id, const char* patientId, const char* status) {
    sql(QStringLiteral("INSERT INTO lab_cases (id, patient_id, lab_name, sent_date, expected_return_date, status, "
                       "created_at, clinic_id, updated_at) VALUES ('%1', '%2', 'Dent Lab', %3, %3, '%4', 1, "
                       "'clinic-1', 1)")
            .arg(QString::fromLatin1(id), QString::fromLatin1(patientId))
            .arg(due)
            .arg(QString::fromLatin1(status)));
  };
  lab("lc-sent", "p-1", "Sent");
  lab("lc-received", "p-1", "received");
  lab("lc-deleted-patient", "p-gone", "Sent");
  lab("lc-archived", "p-arch", "Sent");
  // A patient id that has no row still counts, unlike a deleted or archived patient. The case is
  // reported with an empty patient name.
  lab("lc-no-row", "p-missing", "Sent");
  lab("lc-no-visit", "p-2", "Sent");
  lab("lc-no-patient", "", "Sent");
  const DateTime ahead = kEngineNow.add(hours(30));
  // Sara has visits 2 hours ago, 30 hours ahead and 54 hours ahead. The past one must not be taken
  // as the next visit, and the nearer of the other two must win.
  visit(QStringLiteral("v-past"), QStringLiteral("p-1"), kEngineNow.subtract(hours(2)), minutes(30), "chair-1");
  visit(QStringLiteral("v-1"), QStringLiteral("p-1"), ahead, minutes(30), "chair-1");
  visit(QStringLiteral("v-2"), QStringLiteral("p-1"), ahead.add(hours(24)), minutes(30), "chair-1");
  visit(QStringLiteral("v-cancelled"), QStringLiteral("p-2"), ahead, minutes(30), "chair-2",
        QStringLiteral("cancelled"));
  // Gives these patients a visit ahead too, the empty id included. Their cases can then be left
  // out only because of the patient, not for want of a visit.
  for (const char* p : {"p-gone", "p-arch", "p-missing", ""})
    visit(QStringLiteral("v-") + QString::fromLatin1(p), QString::fromLatin1(p), ahead, minutes(30), "chair-3");
  const auto cases = onStore(*db_, [&](Connection& c) { return AlertFactReaders::labCasesDue(c, clinic, kEngineNow); });
  QStringList ids;
  for (const LabCaseDueInput& c : cases) ids.append(c.labCaseId);
  // The order in which the reader returns the cases is not part of what is checked here.
  ids.sort();
  EXPECT_EQ(ids, QStringList({"lc-no-row", "lc-sent"}));
  for (const LabCaseDueInput& c : cases) {
    EXPECT_EQ(c.nextVisitStart.secondsSinceEpoch(), ahead.secondsSinceEpoch()) << "the earliest visit ahead";
    EXPECT_EQ(c.labName, "Dent Lab");
    EXPECT_EQ(calendarDate(c.expectedReturnDate), QDate(2024, 3, 4));
    EXPECT_EQ(c.patientName, c.labCaseId == u"lc-sent" ? "Sara Karimi" : "");
  }
}

}  // namespace
}  // namespace qiv::test
