/*
 * Checks the lists and states worked out from a patient's history: recalls due, the new,
 * in-treatment and recall flags, planned work nobody booked, and recent no-shows. The tests seed
 * patients, visits, plans and reminders around now_ and query the fixture's service, which asks
 * for settings_ through a callback, so a test can change the recall interval between two queries.
 * The flags are read in three ways, for the whole list, for one patient and ahead of time, and the
 * tests hold these to the same rules. Reading ahead depends on the order of calls: the clock is
 * set first, then the read is started, then something changes, then the list is asked for.
 */
#include "operations_fixture.h"

#include "core/utils/clock.h"
#include "domain/reminders/recall_service.h"

#include <chrono>
#include <functional>

namespace qiv::test {
namespace {

class PatientWorklistsTest : public OperationsFixture {
 protected:
  const DateTime now_ = at(2026, 12, 18, 10, 0);

  // Sets both state fields, because a SeedVisit left at its defaults is an open booking and gives
  // no recall date.
  SeedVisit done(const QString& id, const QString& patient, const DateTime& start) {
    SeedVisit v{id, patient, start};
    v.status = "Completed";
    v.visitStatus = "completed";
    return v;
  }
};

// With the default six months, a visit on 18 June falls due on 18 December. The day decides, not
// the hour: due-14 is listed at 10:00 although its time is 14:00, while the visit of 19 June is
// not listed yet.
TEST_F(PatientWorklistsTest, RecallsDueFollowTheLastCompletedVisit) {
  seed([this](OperationsSeed& s) {
    s.patient({"missed-only", "M", "Missed"});
    // A missed visit is no completed one, so this patient has no date to be recalled from, however
    // long ago it was.
    SeedVisit missed{"m1", "missed-only", at(2024, 1, 1, 9)};
    missed.status = "No Show";
    s.visit(missed);
    s.patient({"due-9", "Due", "Morning"});
    s.visit(done("d1", "due-9", at(2026, 6, 18, 9)));
    s.patient({"due-14", "Due", "Afternoon"});
    s.visit(done("d2", "due-14", at(2026, 6, 18, 14)));
    s.patient({"tomorrow", "Not", "Yet"});
    s.visit(done("d3", "tomorrow", at(2026, 6, 19, 9)));
    s.patient({"booked", "Has", "Booking"});
    s.visit(done("d4", "booked", at(2025, 1, 1, 9)));
    // A booking ahead takes the patient off the list; the declined one further down does not.
    s.visit({"b4", "booked", at(2027, 1, 5, 9)});
    s.patient({"declined", "Declined", "Booking"});
    s.visit(done("d5", "declined", at(2025, 1, 1, 9)));
    SeedVisit no{"b5", "declined", at(2027, 1, 5, 9)};
    no.confirmation = "declined";
    s.visit(no);
    s.patient({"inactive", "In", "Active", "inactive"});
    s.visit(done("d6", "inactive", at(2025, 1, 1, 9)));
    s.patient({"archived", "Ar", "Chived", "archived"});
    s.visit(done("d7", "archived", at(2025, 1, 1, 9)));
    s.patient({"demo-1", "De", "Mo"});
    s.visit(done("d8", "demo-1", at(2025, 1, 1, 9)));
    // Chasing: a recall reminder exactly 14 days before the due time counts, a second earlier does not.
    s.reminder("r1", "due-9", at(2026, 12, 4, 9), "recall");
    s.reminder("r2", "due-14", at(2026, 12, 4, 14).subtract(std::chrono::seconds(1)), "recall");
    // A reminder without a patient and one of another type are both recent enough, yet neither
    // marks anyone as chased.
    s.reminder("r3", "", at(2026, 12, 18, 9), "recall");
    s.reminder("r4", "due-14", at(2026, 12, 18, 9), "custom");
  });
  QStringList ids;
  QList<bool> chasing;
  for (const RecallCandidate& r : runTask(service_->recallsDue(false, now_))) {
    ids.append(r.patientId);
    chasing.append(r.chasing);
  }
  // Longest overdue first: July 2025, then 18 December at 9:00 and at 14:00.
  EXPECT_EQ(ids, (QStringList{"declined", "due-9", "due-14"}));
  EXPECT_EQ(chasing, (QList<bool>{false, true, false}));
  ids.clear();
  // The first argument lets inactive patients in; archived and demo patients stay out either way.
  for (const RecallCandidate& r : runTask(service_->recallsDue(true, now_))) ids.append(r.patientId);
  EXPECT_EQ(ids, (QStringList{"declined", "inactive", "due-9", "due-14"}));
}

// A patient seen on each day of a stretch around the turn of the recall
// interval: due exactly when the recall date worked out for the last visit
// is, through a short month and across a weekend the clinic is closed.
TEST_F(PatientWorklistsTest, RecallsTurnDueOnTheDayTheirRecallDateComes) {
  const struct {
    const char* name;
    int months;
    QList<int> workingDays;
    DateTime now;
    DateTime firstVisit;
  } cases[] = {
      {"a month, into a common February", 1, {}, at(2027, 2, 28, 10), at(2027, 1, 20, 9)},
      {"a month, from a leap February", 1, {}, at(2028, 3, 1, 8), at(2028, 1, 22, 17)},
      {"six months", 6, {}, now_, at(2026, 6, 5, 9)},
      {"a month, Monday to Friday", 1, {1, 2, 3, 4, 5}, at(2027, 3, 1, 10), at(2027, 1, 20, 9)},
  };
  constexpr int kDays = 40;
  int serial = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The service fetches settings_ through a callback, so these take effect without building it
    // again.
    settings_.recallIntervalMonths = c.months;
    settings_.workingDays = c.workingDays;
    // The cases share one store and earlier patients stay in it; the prefix keeps ids unique and
    // picks out this case's own below.
    const QString prefix = QStringLiteral("c%1-").arg(serial++);
    QStringList expected;
    seed([&](OperationsSeed& s) {
      for (int d = 0; d < kDays; ++d) {
        const QString id = prefix + QString::number(d);
        const DateTime last = c.firstVisit.add(std::chrono::hours(24 * d));
        s.patient({id, "Seen", id});
        s.visit(done(id + "-v", id, last));
        // The expected list comes from RecallService itself, so what is tested is that the
        // worklist agrees with that rule, not the dates as such.
        if (RecallService::isDue(RecallService::nextRecallDue(last, c.months, c.workingDays), c.now))
          expected.append(id);
      }
    });
    // Some but not all of the 40 must be due, otherwise the turn lies outside the stretch and the
    // comparison proves little. In the six-month case it comes at d = 13, the visit of 18 June.
    ASSERT_FALSE(expected.isEmpty());
    ASSERT_LT(expected.size(), kDays);
    QStringList due;
    for (const RecallCandidate& r : runTask(service_->recallsDue(false, c.now)))
      if (r.patientId.startsWith(prefix)) due.append(r.patientId);
    // The worklist has its own order and the ids are not padded, so c0-10 sorts before c0-2; both
    // lists are sorted as text to match.
    due.sort();
    expected.sort();
    EXPECT_EQ(due, expected);
  }
}

// Whole days are cut towards zero: 23 hours late gives 0, 49 hours gives 2, and 25 hours early
// gives -1, where rounding down would give -2.
TEST(RecallCandidateTest, OverdueDaysDropTheFraction) {
  const DateTime at = DateTime::utc(2026, 12, 18, 12);
  RecallCandidate c;
  c.recallDue = at.subtract(std::chrono::hours(23));
  EXPECT_EQ(c.overdueDays(at), 0);
  c.recallDue = at.add(std::chrono::hours(25));
  EXPECT_EQ(c.overdueDays(at), -1);
  c.recallDue = at.subtract(std::chrono::hours(49));
  EXPECT_EQ(c.overdueDays(at), 2);
}

TEST_F(PatientWorklistsTest, DerivedStatesOfOnePatientAndOfTheWholeList) {
  const DateTime fourteenDaysAgo = now_.subtract(std::chrono::hours(24 * 14));
  seed([&](OperationsSeed& s) {
    // Exactly 14 days old is still new; one second more, as in old-14, is not.
    s.patient({"new-14", "A", "", "active", fourteenDaysAgo});
    s.patient({"old-14", "B", "", "active", fourteenDaysAgo.subtract(std::chrono::seconds(1))});
    s.patient({"old-upcoming", "C", "", "active", DateTime::utc(2020, 1, 1)});
    s.visit({"u1", "old-upcoming", at(2026, 12, 18, 8)});  // earlier today still counts as upcoming
    // A completed visit ends being new, even for a record made yesterday.
    s.patient({"new-done", "D", "", "active", now_.subtract(std::chrono::hours(24))});
    s.visit(done("c1", "new-done", at(2026, 12, 17, 9)));
    s.patient({"treated", "E", ""});
    s.plan("plan-a", "treated", "Accepted");
    s.patient({"progress", "F", ""});
    // Accepted and In-Progress plans put a patient in treatment; the Proposed and Completed ones
    // below do not.
    s.plan("plan-b", "progress", "In-Progress");
    s.patient({"proposed", "G", ""});
    s.plan("plan-c", "proposed", "Proposed");
    s.plan("plan-d", "proposed", "Completed");
    s.patient({"recall", "H", ""});
    s.visit(done("c2", "recall", at(2026, 1, 1, 9)));
    s.patient({"gone", "I", "", "active", fourteenDaysAgo, {}, {}, {}, true});
    s.plan("plan-e", "gone", "Accepted");
  });
  const PatientDerivedStates all = runTask(service_->patientDerivedStates(now_));
  struct Case {
    const char* id;
    bool isNew, inTreatment, recallDue;
  };
  const Case cases[] = {
      {"new-14", true, false, false},    {"old-14", false, false, false}, {"old-upcoming", true, false, false},
      {"new-done", false, false, false}, {"treated", false, true, false}, {"progress", false, true, false},
      {"proposed", false, false, false}, {"recall", false, false, true},
  };
  // Each patient is asked for twice, through the whole list and alone, so the two ways of reading
  // cannot drift apart unnoticed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(all.isNew(c.id), c.isNew);
    EXPECT_EQ(all.isInTreatment(c.id), c.inTreatment);
    EXPECT_EQ(all.isRecallDue(c.id), c.recallDue);
    const PatientDerivedFlags one = runTask(service_->derivedStateFor(c.id, now_));
    EXPECT_EQ(one, (PatientDerivedFlags{c.isNew, c.inTreatment, c.recallDue}));
  }
  // A deleted patient has no flag set, despite a recent record and an accepted plan.
  EXPECT_EQ(runTask(service_->derivedStateFor("gone", now_)), PatientDerivedFlags{});
  EXPECT_FALSE(all.isNew("gone"));
}

// States read ahead (at a session's start) stand for the list's own read
// only while they are what it would read: each case starts a read ahead at
// now_, changes one thing, then asks as the list does (without an instant).
// "edge" turns 14 days old 10 s after now_ and has no visit; "recall"
// completed a visit 7 months ago (due at 6 months, not at 12).
TEST_F(PatientWorklistsTest, DerivedStatesReadAheadStandOnlyWhileTheListWouldReadTheSame) {
  struct Case {
    const char* name;
    std::function<void(ClockOverride&)> between;
    bool edgeNew, recallDue;  // as the list is handed them
    int asks = 1;             // the last ask's answer is checked
  };
  const Case cases[] = {
      {"kept: 30 s on, nothing written", [](ClockOverride& c) { c.advance(std::chrono::seconds(30)); }, true, true},
      {"a minute and more on", [](ClockOverride& c) { c.advance(std::chrono::seconds(61)); }, false, true},
      {"a visit of edge completed",
       [this](ClockOverride&) {
         seed([this](OperationsSeed& s) { s.visit(done("v-edge", "edge", at(2026, 12, 17, 9))); });
       },
       false, true},
      {"the recall interval changed", [this](ClockOverride&) { settings_.recallIntervalMonths = 12; }, true, false},
      {"taken once: a second ask reads again", [](ClockOverride& c) { c.advance(std::chrono::seconds(30)); }, false,
       true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Undoes the interval set by an earlier case; the two deletes below let the same ids be seeded
    // again.
    settings_ = {};
    sql(QStringLiteral("DELETE FROM appointments"));
    sql(QStringLiteral("DELETE FROM patients"));
    seed([this](OperationsSeed& s) {
      s.patient({"edge", "E", "", "active", now_.subtract(std::chrono::hours(24 * 14)).add(std::chrono::seconds(10))});
      s.patient({"recall", "R", "", "active", DateTime::utc(2020, 1, 1)});
      s.visit(done("v-recall", "recall", at(2026, 5, 18, 9)));
    });
    // Set before reading ahead, since neither that call nor the later ask is given an instant and
    // both go by the clock.
    ClockOverride clock(now_);
    service_->readPatientDerivedStatesAhead();
    c.between(clock);
    PatientDerivedStates handed;
    // Each ask overwrites the one before, so the checks see the last answer.
    for (int i = 0; i < c.asks; ++i) handed = runTask(service_->patientDerivedStates());
    EXPECT_EQ(handed.isNew("edge"), c.edgeNew);
    EXPECT_EQ(handed.isRecallDue("recall"), c.recallDue);
  }
}

TEST_F(PatientWorklistsTest, TreatmentBacklogIsPlannedWorkNobodyBooked) {
  seed([](OperationsSeed& s) {
    s.patient({"p1", "One", ""});
    s.plan("plan1", "p1", "Accepted");
    s.planItem("i1", "plan1", 100, "Planned", "Accepted", 1);
    s.planItem("i2", "plan1", 50, "Planned", "Accepted", 1);
    s.planItem("i3", "plan1", 30, "Planned", "", 2);           // undecided: value only
    s.planItem("i4", "plan1", 999, "Planned", "Declined", 2);  // declined
    s.planItem("i5", "plan1", 70, "Planned", "Accepted", 3);   // booked below
    s.planItem("i6", "plan1", 500, "Completed", "Accepted", 4);
    SeedVisit booked{"v1", "p1", at(2027, 1, 5, 9)};
    // The booking covers visit 3 of the plan, which takes the 70 of i5 out of the backlog and
    // nothing else.
    booked.planId = QStringLiteral("plan1");
    booked.visitNumber = 3;
    s.visit(booked);
    s.patient({"p2", "Two", ""});
    s.plan("plan2", "p2", "Accepted");
    s.plan("plan3", "p2", "Accepted");
    s.planItem("j1", "plan2", 40, "Planned", "Accepted", 1);
    s.planItem("j2", "plan3", 40, "Planned", "Accepted", 1);
    s.planItem("j3", "plan3", 500, "Planned", "Undecided", 2);
    SeedVisit cancelled{"v2", "p2", at(2027, 1, 5, 9)};
    cancelled.planId = QStringLiteral("plan3");
    cancelled.visitNumber = 1;
    // A cancelled booking covers nothing, so the 40 of j2 still counts.
    cancelled.status = "Cancelled";
    s.visit(cancelled);
    s.patient({"p3", "Three", ""});  // same accepted value as p2, smaller total
    s.plan("plan4", "p3", "Accepted");
    s.planItem("k1", "plan4", 80, "Planned", "Accepted", 1);
    s.patient({"arch", "Arch", "", "archived"});
    s.plan("plan5", "arch", "Accepted");
    // Would lead the list with 1000 if archived patients were not left out; the item after it
    // belongs to no stored plan and is left out too.
    s.planItem("m1", "plan5", 1000, "Planned", "Accepted", 1);
    s.planItem("orphan", "no-plan", 1000, "Planned", "Accepted", 1);
  });
  const auto backlog = runTask(service_->unscheduledTreatment());
  ASSERT_EQ(backlog.size(), 3);
  EXPECT_EQ(backlog[0].patientId, "p1");
  // 100 + 50 + 30 = 180 in all, of which the undecided 30 is missing from the accepted 150.
  EXPECT_EQ(backlog[0].value, Money::fromReal(180));
  EXPECT_EQ(backlog[0].acceptedValue, Money::fromReal(150));
  EXPECT_EQ(backlog[0].acceptedPlans, 1);
  // Accepted value ranks first, so p1 with 150 stands above p2 with 80 although p2's total is 580.
  // p2 and p3 tie at 80, and the larger total, 580 against 80, decides.
  EXPECT_EQ(backlog[1].patientId, "p2");
  EXPECT_EQ(backlog[1].acceptedPlans, 2);
  EXPECT_EQ(backlog[1].value, Money::fromReal(580));
  EXPECT_EQ(backlog[2].patientId, "p3");
}

// Both spellings of a missed visit count, and an archived patient's visit 29 days back is still
// listed.
TEST_F(PatientWorklistsTest, RecentNoShowsCarryNames) {
  seed([this](OperationsSeed& s) {
    s.patient({"p1", "Sara", "Ahmadi", "archived"});
    SeedVisit miss{"n1", "p1", now_.subtract(std::chrono::hours(24 * 29))};
    miss.status = "No Show";
    s.visit(miss);
    SeedVisit ghost{"n2", "ghost", now_.subtract(std::chrono::hours(24 * 2))};
    ghost.status = "no_show";
    s.visit(ghost);
    // Neither ghost nor demo-1 has a patient row here, yet only the demo visit is dropped, so it
    // is known by its id.
    SeedVisit demo{"n3", "demo-1", now_.subtract(std::chrono::hours(24 * 2))};
    demo.status = "no_show";
    s.visit(demo);
  });
  const auto list = runTask(service_->recentNoShows(now_));
  ASSERT_EQ(list.size(), 2);
  // Newest first: the visit of two days ago comes before the one of 29 days ago, and a patient who
  // is not stored gets an empty name.
  EXPECT_EQ(list[0].patientId, "ghost");
  EXPECT_EQ(list[0].name, "");
  EXPECT_EQ(list[1].name, "Sara Ahmadi");
}

}  // namespace
}  // namespace qiv::test
