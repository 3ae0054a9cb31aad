/*
 * Seeds a local store with patients, plans, plan lines, visits and wrap-ups, runs the follow-up
 * pass over it and checks which follow-up rows it leaves. The seeding helpers write through the
 * store's connection and queue nothing, so the outbox count shows what the pass itself wrote. Most
 * tests call the pass directly with a chosen time and read the rows back. The last two go further:
 * one lets the engine start passes by its watches and virtual timers, the other holds a pass
 * inside its rules to show that the event loop keeps running.
 */
#include "data/follow_ups/follow_up_pass.h"
#include "data/follow_ups/follow_up_engine.h"
#include "data/follow_ups/offline_follow_up_repository.h"
#include "data/local/connection.h"
#include "data/local/tables/appointments_table.h"
#include "data/local/tables/patients_table.h"
#include "data/local/tables/treatment_plan_items_table.h"
#include "data/local/tables/treatment_plans_table.h"
#include "data/local/tables/visit_records_table.h"
#include "data/session/clinic_config.h"
#include "domain/entities/visit_record.h"
#include "support/offline_store_fixture.h"
#include "support/qstring_printer.h"
#include "support/store_work_back.h"
#include "support/sync/virtual_timers.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDate>
#include <QSemaphore>
#include <QThread>
#include <atomic>

namespace qiv::test {
namespace {

// Fixture with one clinic, c1, and a clock fixed at noon on 2031-05-20. The expected ids, days and
// anchors in the tests are worked out from that day.
class FollowUpPassTest : public OfflineStoreTest {
 protected:
  void SetUp() override {
    openStore();
    followUps_ = std::make_unique<OfflineFollowUpRepository>(*db_, *engine_, session_);
  }
  void TearDown() override {
    // The repository was built on the store and the engine, so the engine stops first, the
    // repository goes next and the store closes last.
    stopEngine();
    followUps_.reset();
    closeStore();
  }
  // The id doubles as the last name. Ids starting with demo- stand for demo patients, whom the
  // pass leaves out.
  void patient(const QString& id, const QString& status = "active") {
    PatientRow p;
    p.id = id;
    p.firstName = QStringLiteral("Sara");
    p.lastName = id;
    p.status = status;
    p.clinicId = QStringLiteral("c1");
    p.createdAt = now_;
    p.updatedAt = now_;
    run([p](Connection& c) { c.insertOrUpdate(p); });
  }
  void plan(const QString& id, const QString& patientId, int createdDaysAgo) {
    TreatmentPlanRow r;
    r.id = id;
    r.patientId = patientId;
    // Plan date, creation and last update are all the same moment, so createdDaysAgo alone sets
    // the age: 20 gives 2031-04-30.
    r.planDate = now_.subtract(std::chrono::hours(24 * createdDaysAgo));
    r.createdAt = r.planDate;
    r.clinicId = QStringLiteral("c1");
    r.updatedAt = r.planDate;
    run([r](Connection& c) { c.insertOrUpdate(r); });
  }
  // Lines are accepted in all cases, so the status alone tells work still to do from work done.
  // The fee of 250 and the description "Work " plus the id come back in the reason JSON the tests
  // compare.
  void line(const QString& id, const QString& planId, const QString& status, const QString& code, int visitNumber = 1) {
    TreatmentPlanItemRow r;
    r.id = id;
    r.planId = planId;
    r.procedureCode = code;
    r.description = QStringLiteral("Work ") + id;
    r.status = status;
    r.acceptance = QStringLiteral("Accepted");
    r.visitNumber = visitNumber;
    r.fee = 250;
    r.clinicId = QStringLiteral("c1");
    r.updatedAt = now_;
    run([r](Connection& c) { c.insertOrUpdate(r); });
  }
  // Calling this again with the same id overwrites the wrap-up; the engine test uses that to
  // change nothing but the check-in choice.
  void signedWrapup(const QString& id, const QString& patientId, const QString& appointmentId, const QString& check) {
    VisitRecordRow r;
    r.id = id;
    r.patientId = patientId;
    r.appointmentId = appointmentId;
    r.occurredAt = now_;
    r.status = QStringLiteral("signed");
    r.signedAt = now_;
    r.postOpCheck = check;
    r.createdAt = now_;
    r.clinicId = QStringLiteral("c1");
    r.updatedAt = now_;
    run([r](Connection& c) { c.insertOrUpdate(r); });
  }
  // Writes a half-hour visit at 10:00, daysAgo days before the fixture's today; a negative number
  // books ahead, so -3 is 2031-05-23. The same id written again replaces the visit, which is how
  // tests close one. visitStatus is the newer code and legacy the older word, and the two may
  // disagree on purpose.
  void visitOn(const QString& id, int daysAgo, const QString& visitStatus, const QString& legacy = "Scheduled",
               const QString& clinic = "c1", const QString& patientId = "p1",
               std::optional<QString> planId = std::nullopt) {
    // The same day as now_, written out again; the two must move together or the day counts in the
    // tests go wrong.
    const QDate day = QDate(2031, 5, 20).addDays(-daysAgo);
    AppointmentRow r;
    r.id = id;
    r.patientId = patientId;
    r.planId = planId;
    // Matches the default visitNumber of line(), so a plan's visit and its lines carry the same
    // number.
    if (planId) r.visitNumber = 1;
    r.startTime = DateTime::local(day.year(), day.month(), day.day(), 10);
    r.endTime = r.startTime.add(std::chrono::minutes(30));
    r.operatoryId = QStringLiteral("op1");
    r.status = legacy;
    r.visitStatus = visitStatus;
    r.confirmationStatus = QStringLiteral("unconfirmed");
    r.clinicId = clinic;
    r.createdAt = r.startTime;
    r.updatedAt = r.startTime;
    run([r](Connection& c) { c.insertOrUpdate(r); });
  }
  // Sorted by id, so the tests can address rows by index.
  std::vector<FollowUpRow> stored() {
    return run([](Connection& c) { return c.selectRows<FollowUpsTable>("ORDER BY id"); });
  }
  // Runs one pass to its end without the engine, so neither watches nor debounce play a part and
  // the time is the caller's.
  void pass(const DateTime& now) { runTask(runFollowUpPass(*db_, *followUps_, QStringLiteral("c1"), now)); }

  const DateTime now_ = DateTime::local(2031, 5, 20, 12);
  std::unique_ptr<OfflineFollowUpRepository> followUps_;
};

// Of the five visits just a and c count as left open: b is completed by its legacy word, d was
// missed and e belongs to clinic c2. Hence a count of 2 for 2031-05-19.
TEST_F(FollowUpPassTest, OpenDaysRaiseFollowUpsThatCloseWithoutChurn) {
  visitOn("a", 1, "scheduled");
  visitOn("b", 1, "scheduled", "Completed");  // the legacy word decides while the code says scheduled
  visitOn("c", 1, "in_chair");
  visitOn("d", 2, "no_show", "Scheduled");
  visitOn("e", 1, "scheduled", "Scheduled", "c2");  // another clinic's
  pass(now_);
  auto rows = stored();
  ASSERT_EQ(rows.size(), 1u);
  // The id is made of clinic, kind and day, so later passes find this row again instead of adding
  // a second one for the same day.
  EXPECT_EQ(rows[0].id, u"c1:visits_unclosed:2031-05-19");
  EXPECT_EQ(rows[0].reasonJson, u"{\"count\":2,\"day\":\"2031-05-19\"}");
  // The anchor is the start of the day after the unclosed one: visits of the 19th are due on the
  // 20th.
  EXPECT_EQ(rows[0].anchorOn, DateTime::local(2031, 5, 20));
  EXPECT_EQ(rows[0].status, u"open");
  EXPECT_EQ(outboxCount(), 1);

  // Nothing moved: the next pass writes nothing.
  pass(now_.add(std::chrono::minutes(10)));
  // An unchanged row must not be written again, or each pass would queue another entry to sync.
  // The equal updatedAt shows that the row itself was left alone too.
  EXPECT_EQ(outboxCount(), 1);
  EXPECT_EQ(stored()[0].updatedAt, rows[0].updatedAt);

  // One visit closed: the count follows; all closed: the day is done.
  visitOn("a", 1, "checked_out");
  pass(now_.add(std::chrono::hours(1)));
  // Visit a is closed and c still in the chair, so the count drops from 2 to 1 in the same row.
  EXPECT_EQ(stored()[0].reasonJson, u"{\"count\":1,\"day\":\"2031-05-19\"}");
  visitOn("c", 1, "completed");
  pass(now_.add(std::chrono::hours(2)));
  rows = stored();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].status, u"done");
  EXPECT_TRUE(rows[0].closedAt);
  // Taken after the close, so what follows compares against whatever the earlier changes queued.
  const int queuedAfterClose = outboxCount();
  pass(now_.add(std::chrono::hours(3)));
  EXPECT_EQ(outboxCount(), queuedAfterClose);  // a finished day is never touched again
}

// The visit of 2031-05-06 is 14 days old in the first pass and still raises a follow-up; a day
// later it is 15 days old and the follow-up expires. The manual one is anchored even earlier, on
// 2031-05-01, yet stays open, because the age limit of unclosed days does not touch it.
TEST_F(FollowUpPassTest, ADayLeftOpenTooLongExpiresAndOtherKindsStayAsTheyAre) {
  visitOn("a", 14, "arrived");
  pass(now_);
  ASSERT_EQ(stored().size(), 1u);
  FollowUp manual;
  manual.id = QStringLiteral("c1:manual:1");
  manual.kind = QStringLiteral("manual");
  manual.patientId = QStringLiteral("p1");
  manual.anchorOn = DateTime::local(2031, 5, 1);
  manual.createdAt = now_;
  manual.updatedAt = now_;
  // Inserted through the connection, so the pass meets a row it did not raise.
  run([manual](Connection& c) { c.insert(OfflineFollowUpRepository::rowOf(manual, QStringLiteral("c1"))); });
  pass(now_.add(std::chrono::hours(24)));  // the day now lies 15 days back
  const auto rows = stored();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].id, u"c1:manual:1");
  EXPECT_EQ(rows[0].status, u"open");
  EXPECT_EQ(rows[1].status, u"expired");
}

// Each patient sets up one case: p1 has accepted work open, p2 a missed visit, p3 surgery finished
// today, p4 the same surgery with the check-in declined, and demo-1 a miss that must not count.
TEST_F(FollowUpPassTest, EveryKindIsRaisedFromTheStoreOnceAndThenLeftAlone) {
  patient("p1");
  plan("pl", "p1", 20);
  line("l1", "pl", "Planned", "D2391", 2);  // accepted work not done
  patient("p2");
  visitOn("m", 5, "no_show", "No-Show", "c1", "p2");  // a miss nobody rebooked
  patient("p3");
  plan("pl3", "p3", 30);
  line("l3", "pl3", "Completed", "D4210");  // surgery finished today
  visitOn("v", 0, "checked_out", "Checked Out", "c1", "p3", QStringLiteral("pl3"));
  patient("p4");
  plan("pl4", "p4", 30);
  line("l4", "pl4", "Completed", "D4210");
  visitOn("w", 0, "completed", "Completed", "c1", "p4", QStringLiteral("pl4"));
  signedWrapup("wr", "p4", "w", "off");  // the dentist said no check-in
  patient("demo-1");
  visitOn("dm", 5, "no_show", "No-Show", "c1", "demo-1");  // demo data is no patient
  pass(now_);
  std::vector<FollowUpRow> rows = stored();
  QStringList ids;
  for (const FollowUpRow& r : rows) ids << r.id + u'=' + r.status;
  // Nothing appears for p4, whose signed wrap-up says off, nor for demo-1. The ids end in the
  // visit or plan they came from.
  EXPECT_EQ(ids, QStringList({"c1:missed:m=open", "c1:postop:v=open", "c1:treatment:pl=open"}));
  // The check-in is due the day after the visit: the visit is on the 20th, the anchor on the 21st.
  EXPECT_EQ(rows[1].anchorOn, DateTime::local(2031, 5, 21));
  EXPECT_EQ(rows[1].reasonJson, u"{\"items\":[{\"c\":\"D4210\",\"d\":\"Work l3\"}],\"visitOn\":\"2031-05-20\"}");
  // Built from line l1: its visit number 2 becomes nextVisit, its fee of 250 the value, and it is
  // the one open line.
  EXPECT_EQ(rows[2].reasonJson,
            u"{\"inProgress\":false,\"items\":[{\"c\":\"D2391\",\"d\":\"Work l1\"}],\"lines\":1,\"nextVisit\":2,"
            u"\"value\":250.0}");
  const int queued = outboxCount();
  // One entry for each of the three rows raised.
  EXPECT_EQ(queued, 3);
  pass(now_.add(std::chrono::minutes(10)));
  EXPECT_EQ(outboxCount(), queued);  // the steady pass writes nothing

  // The plan's work is done: its follow-up is done; the rebooked miss is done too.
  line("l1", "pl", "Completed", "D2391", 2);
  // A booking three days ahead for p2 settles the miss.
  visitOn("b", -3, "scheduled", "Scheduled", "c1", "p2");
  pass(now_.add(std::chrono::minutes(20)));
  ids.clear();
  for (const FollowUpRow& r : stored()) ids << r.id + u'=' + r.status;
  // Nothing changed for p3, so that check-in stays open while the other two are done.
  EXPECT_EQ(ids, QStringList({"c1:missed:m=done", "c1:postop:v=open", "c1:treatment:pl=done"}));
}

// Checks what a pass reads before any rule runs: which patients, visits and stored cases get
// through, and in what form.
TEST_F(FollowUpPassTest, InputsReadOnlyTheWindowThePlanVisitsAndTheClinicsOwnCases) {
  patient("p1");
  patient("demo-9");
  plan("pl", "p1", 1000);
  // One day past the 900-day window and on no plan, so it is left out. The next visit is as old
  // but belongs to plan pl, which keeps it in; the one at exactly 900 days is still inside.
  visitOn("old", 901, "completed");
  visitOn("oldPlan", 901, "completed", "Completed", "c1", "p1", QStringLiteral("pl"));
  visitOn("edge", 900, "completed");
  FollowUp f;
  f.id = QStringLiteral("c1:recall:p1:2031-06-01");
  f.kind = QStringLiteral("recall");
  f.patientId = QStringLiteral("p1");
  f.anchorOn = now_;
  f.createdAt = now_;
  f.updatedAt = now_;
  FollowUp bare = f;
  // An id without the clinic prefix must come through as it is, while the prefix c1: is cut from
  // the others.
  bare.id = QStringLiteral("missed:a1");
  bare.kind = QStringLiteral("missed");
  FollowUp unknown = f;
  unknown.id = QStringLiteral("c1:x");
  // A kind the reader does not know; this row is dropped from the inputs.
  unknown.kind = QStringLiteral("letters");
  run([f, bare, unknown](Connection& c) {
    for (const FollowUp& x : {f, bare, unknown}) {
      FollowUpRow row = OfflineFollowUpRepository::rowOf(x, QStringLiteral("c1"));
      // Text that does not parse must not fail the read; the case arrives with an empty object as
      // its reason.
      row.reasonJson = QStringLiteral("not json");
      c.insert(row);
    }
  });
  const FollowUpInputs in = runTask(readFollowUpInputs(*db_, QStringLiteral("c1"), now_, {}));
  EXPECT_EQ(in.patients.keys(), QStringList({"p1"}));
  QStringList visits;
  for (const FuVisit& v : in.visits) visits << v.id;
  // The order of reading is not part of the check, so both sides are compared sorted.
  visits.sort();
  EXPECT_EQ(visits, QStringList({"edge", "oldPlan"}));
  QStringList cases;
  for (const FuStoredCase& s : in.stored) cases << s.id + u'|' + QString::fromStdString(s.reason.dump());
  cases.sort();
  EXPECT_EQ(cases, QStringList({"missed:a1|{}", "recall:p1:2031-06-01|{}"}));
}

// Changes one thing at a time in the store or the settings and counts the passes the engine
// starts, with time moving by virtual timers alone.
TEST_F(FollowUpPassTest, TheEngineWatchesWhatAPassReadsAndOnlyThat) {
  VirtualTimers timers(now_);
  int passes = 0;
  FollowUpEngine::Deps deps;
  deps.timers = &timers;
  deps.db = db_.get();
  deps.clinicId = [] { return QStringLiteral("c1"); };
  deps.mayWrite = [] { return true; };
  // Counts the call, then runs the real pass at the virtual time, so its writes reach the store as
  // they would in use.
  deps.pass = [&]() -> QCoro::Task<> {
    ++passes;
    co_await runFollowUpPass(*db_, *followUps_, QStringLiteral("c1"), timers.now());
  };
  FollowUpEngine engine(std::move(deps));
  // Waits for the store before moving the clock, so that a change has been noticed and its
  // debounce started, and again afterwards, so that a pass set off by the timer has finished its
  // store work before it is counted.
  auto settle = [this, &timers](std::chrono::milliseconds by) {
    ASSERT_TRUE(waitForStoreWorkBack(*db_));
    timers.advance(by, [this] { waitForStoreWorkBack(*db_); });
    ASSERT_TRUE(waitForStoreWorkBack(*db_));
  };
  runTask(engine.start());
  EXPECT_EQ(passes, 1);  // no sync engine to wait for
  settle(std::chrono::seconds(5));
  EXPECT_EQ(passes, 2);  // what the watches first read

  // One change and whether a pass must follow it.
  struct Step {
    const char* name;
    std::function<void()> change;
    bool passes;
  };
  const Step steps[] = {
      {"an appointment", [&] { visitOn("a", 1, "scheduled"); }, true},
      {"a patient", [&] { patient("p1"); }, true},
      {"a plan and its line",
       [&] {
         plan("pl", "p1", 3);
         line("l1", "pl", "Planned", "D2391");
       },
       true},
      {"a wrap-up signed", [&] { signedWrapup("w1", "p1", "a", "off"); }, true},
      {"the signed wrap-up's check-in choice", [&] { signedWrapup("w1", "p1", "a", "on"); }, true},
      {"another column of the signed wrap-up",
       [&] {
         // Touches one column by SQL; writing the whole row through the helper would not show that
         // the narrative alone is ignored.
         run([](Connection& c) {
           c.execute(QStringLiteral("UPDATE visit_records SET narrative = 'Healing well' WHERE id = 'w1'"));
         });
       },
       false},
      {"a draft wrap-up",
       [&] {
         signedWrapup("w2", "p1", "a", "off");
         run([](Connection& c) {
           c.execute(QStringLiteral("UPDATE visit_records SET status = 'draft' WHERE id = 'w2'"));
         });
       },
       true},  // signed for a moment, then not: two changes of the signed list, one pass
      {"a draft wrap-up edited",
       [&] {
         // The same column that mattered on a signed wrap-up starts nothing here, because w2 is a
         // draft.
         run([](Connection& c) {
           c.execute(QStringLiteral("UPDATE visit_records SET post_op_check = 'on' WHERE id = 'w2'"));
         });
       },
       false},
      {"the clinic settings",
       [] {
         ClinicConfig::instance().clear();
         ClinicConfig::instance().markSettingsAbsent();
       },
       true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // The count runs on through the steps, so each step compares with its own start.
    const int before = passes;
    step.change();
    settle(std::chrono::seconds(2));
    // 2 s after the change is short of the 3 s debounce; the second 2 s make 4 s and take it past.
    EXPECT_EQ(passes, before);  // debounced: nothing before 3 s
    settle(std::chrono::seconds(2));
    EXPECT_EQ(passes, before + (step.passes ? 1 : 0));
  }
  engine.stop();
  // The same kind of change as the first step, now after the stop. Ten seconds would be ample for
  // a debounce, and no timer may be left running.
  visitOn("b", 1, "scheduled");
  settle(std::chrono::seconds(10));
  EXPECT_EQ(timers.activeTimers(), 0);
}

// The rules of a large clinic take most of a second: while they run the
// event loop serves what comes (a click, a paint). The pass is held inside
// its rules, where they ask whether a finished line needs a check-in, until
// an event posted meanwhile has been served; rules run on the event loop
// would answer at once and end the pass first.
TEST_F(FollowUpPassTest, TheEventLoopServesEventsWhileTheRulesRun) {
  patient("p1");
  plan("pl", "p1", 30);
  line("l1", "pl", "Completed", "D4210");
  visitOn("v", 0, "completed", "Completed", "c1", "p1", QStringLiteral("pl"));

  // Starts with no permits, so the first acquire blocks until the test releases one.
  QSemaphore release;
  // A failed ASSERT leaves the test early, and this still frees the worker. It is declared after
  // the semaphore and so destroyed before it.
  struct Release {
    QSemaphore& s;
    ~Release() { s.release(1000); }  // never leaves a worker held
  } releaseAtEnd{release};
  // Atomic because the rules may set these from a worker thread. The plain flags are set on the
  // test's own thread.
  std::atomic<bool> askedOnTheLoop = false;
  std::atomic<bool> held = false;
  QObject relay;
  bool rulesRunning = false;
  FollowUpSettings settings = FollowUpSettings::current();
  settings.needsCheckIn = [&](const QString&) {
    // On the event loop this must not block, since the test could then never go on; it notes the
    // fact and answers.
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
      askedOnTheLoop = true;
    } else if (!held.exchange(true)) {
      // The relay lives on the test's thread, so this queued call runs there once the loop gets to
      // it. Just the first question posts it and waits; later ones pass straight through.
      QMetaObject::invokeMethod(
          &relay, [&] { rulesRunning = true; }, Qt::QueuedConnection);
      release.acquire();
    }
    return true;
  };
  bool passEnded = false;
  auto passThenMark = [&]() -> QCoro::Task<> {
    co_await runFollowUpPass(*db_, *followUps_, QStringLiteral("c1"), now_, settings);
    passEnded = true;
  };
  // The task starts at once and comes back at its first suspension; it is kept here while the pass
  // goes on.
  QCoro::Task<> running = passThenMark();
  // Waiting for either flag lets a pass that never left the event loop fail the checks below
  // instead of running into the time limit.
  ASSERT_TRUE(waitUntil([&] { return rulesRunning || passEnded; }));
  EXPECT_FALSE(askedOnTheLoop);
  ASSERT_TRUE(rulesRunning);

  bool served = false;
  QMetaObject::invokeMethod(
      &relay, [&] { served = true; }, Qt::QueuedConnection);
  ASSERT_TRUE(waitUntil([&] { return served; }));
  // The event was served while the worker was still held, so the pass cannot have ended yet.
  EXPECT_FALSE(passEnded);

  // One permit is enough, as no more than one call waits.
  release.release();
  ASSERT_TRUE(waitUntil([&] { return passEnded; }));
  ASSERT_TRUE(waitForStoreWorkBack(*db_));
  QStringList ids;
  for (const FollowUpRow& r : stored()) ids << r.id + u'=' + r.status;
  EXPECT_EQ(ids, QStringList({"c1:postop:v=open"}));
}

}  // namespace
}  // namespace qiv::test
