// The practice's key figures over the encrypted store, the clinic on
// Tehran's clock and the device on Los Angeles time: charges and payments
// of the month to date, the same stretch of the month before, today and six
// months (Gregorian and Jalali), reversal pairs, demo patients and deleted
// entries left out; new patients by their first real visit; case acceptance
// of the month's plans; receivables by age; patients, today's visits, the
// last 30 days' outcomes, lab cases out and recalls due.

#include "operations_fixture.h"

#include "data/analytics/analytics_service.h"

namespace qiv::test {
namespace {

class DashboardFigures : public OperationsFixture {
 protected:
  // 10:00 in Tehran is 06:30 UTC and 22:30 on 17 December in Los Angeles, so the device's calendar
  // still stands on the day before the clinic's.
  const DateTime now_ = at(2026, 12, 18, 10, 0);
  // Built anew for each call and without a worklist, so recallsDue stays empty in whatever this
  // returns.
  DashboardData figures(bool jalali) {
    LocalAnalyticsService analytics(*db_);
    return runTask(analytics.compute(jalali, now_));
  }
  // Writes plan_date directly, as seconds since the epoch. The row must already exist: an UPDATE
  // for an id not yet seeded changes nothing and raises no error, so call this after seed().
  void datePlan(const QString& id, const DateTime& when) {
    sql(QStringLiteral("UPDATE treatment_plans SET plan_date = %1 WHERE id = '%2'")
            .arg(when.secondsSinceEpoch())
            .arg(id));
  }
  // A visit keeps its state twice, as status and as visitStatus. The defaults describe an open
  // booking; a caller that wants another outcome passes both, so that the two agree.
  static SeedVisit visitOf(const QString& id, const QString& patient, const DateTime& start,
                           const QString& status = QStringLiteral("Scheduled"),
                           const QString& visitStatus = QStringLiteral("scheduled")) {
    SeedVisit v(id, patient, start);
    v.status = status;
    v.visitStatus = visitStatus;
    return v;
  }
};

// Apart from the reversal pair no two amounts are equal, so a wrong sum shows which entry slipped
// in or out.
TEST_F(DashboardFigures, ChargesAndPaymentsFallIntoTheirWindowsOnTheClinicsCalendar) {
  seed([](OperationsSeed& s) {
    s.patient({"p1", "Sara", "Ahmadi"});
    s.ledger("today", "p1", "Charge", 100, at(2026, 12, 18, 9));
    // Midnight in Tehran is 12:30 on 30 November in Los Angeles: a month start taken from the
    // device's clock would put this 50 in November.
    s.ledger("first", "p1", "Charge", 50, at(2026, 12, 1, 0, 0));
    s.ledger("paid", "p1", "Payment", 30, at(2026, 12, 5));
    s.ledger("late-nov", "p1", "Charge", 70, at(2026, 11, 30, 23, 59));
    s.ledger("prior", "p1", "Charge", 40, at(2026, 11, 10));
    // Later in the day than now_, yet counted: the earlier stretch runs to the end of 18 November,
    // and the payment at the midnight that follows is the first one outside it.
    s.ledger("prior-paid", "p1", "Payment", 20, at(2026, 11, 18, 23, 0));
    s.ledger("after-prior", "p1", "Payment", 10, at(2026, 11, 19, 0, 0));
    s.ledger("july", "p1", "Charge", 25, at(2026, 7, 1, 0, 0));
    // Before the first of the six buckets, which begin on 1 July, but still owed: it is missing
    // from the months and present in the receivables.
    s.ledger("june", "p1", "Charge", 1000, at(2026, 6, 30, 23, 0));
    s.ledger("c9", "p1", "Charge", 500, at(2026, 12, 18, 8));
    // If the pair were not left out, the 500 would lift today's production from 100 to 600 and the
    // month's from 150 to 650.
    s.ledger("rev-c9", "p1", "Adjustment", 500, at(2026, 12, 18, 8, 30));
    s.ledger("gone", "p1", "Charge", 800, at(2026, 12, 18, 8), true);
    // The type is matched by exact case: this entry is no production, and the receivables subtract
    // it as a credit of 9.
    s.ledger("odd", "p1", "charge", 9, at(2026, 12, 18, 8));
    s.patient({"demo-1", "Demo", "Patient"});
    s.ledger("demo", "demo-1", "Charge", 900, at(2026, 12, 18, 8));
  });
  const DashboardData g = figures(false);
  EXPECT_EQ(g.productionToday, Money::fromReal(100));
  EXPECT_EQ(g.productionMtd, Money::fromReal(150))
      << "from the first instant of the month; a reversal pair counts nowhere";
  EXPECT_EQ(g.collectionsMtd, Money::fromReal(30));
  EXPECT_EQ(g.productionPriorMtd, Money::fromReal(40)) << "1 to 18 November";
  EXPECT_EQ(g.collectionsPriorMtd, Money::fromReal(20));
  ASSERT_EQ(g.months.size(), 6);
  EXPECT_EQ(g.months.front().month, 7);
  EXPECT_EQ(g.months.back().month, 12);
  QList<double> production, collections;
  // Buckets run from the oldest to the current month. November holds 40 + 70 = 110, more than the
  // 40 of the prior stretch, because a bucket spans its whole month; its payments likewise come to
  // 20 + 10 = 30.
  for (const MonthBucket& m : g.months) {
    production << m.production.toReal();
    collections << m.collections.toReal();
  }
  EXPECT_EQ(production, (QList<double>{25, 0, 0, 0, 110, 150}));
  EXPECT_EQ(collections, (QList<double>{0, 0, 0, 0, 30, 30}));

  // Azar 1405 began on 22 November: the month to date takes the late-November charge too.
  const DashboardData j = figures(true);
  EXPECT_TRUE(j.jalali);
  // The same now_ is 27 Azar, so 100 + 50 + 70 = 220. The stretch before it, 23 October to 18
  // November, ends on the same day as the Gregorian one, so 40 and 20 come out again.
  EXPECT_EQ(j.productionMtd, Money::fromReal(220));
  EXPECT_EQ(j.productionPriorMtd, Money::fromReal(40)) << "1 to 27 Aban";
  EXPECT_EQ(j.collectionsPriorMtd, Money::fromReal(20));
  EXPECT_EQ(j.months.back().year, 1405);
  EXPECT_EQ(j.months.back().month, 9);
  // The start is a plain calendar day in local time, not the instant of the clinic's midnight that
  // at() would give.
  EXPECT_EQ(j.months.back().start, DateTime::local(2026, 11, 22));

  // What is owed, by age: every charge less every payment (and the entry of
  // another type, which counts as a credit), the demo patient left out.
  EXPECT_EQ(g.outstandingAr, Money::fromReal(1000 + 285 - 60 - 9));
  // Charges of 1000 + 285 less payments of 60 and the credit of 9 leave 1216; the aging carries
  // its own total, which has to agree with the headline figure.
  EXPECT_EQ(g.aging.total, g.outstandingAr);
  EXPECT_TRUE(g.aging.aged);
}

TEST_F(DashboardFigures, NewPatientsCountFromTheirFirstRealVisitAndAcceptanceFromTheMonthsPlans) {
  seed([](OperationsSeed& s) {
    s.patient({"new", "First", "Visit"});
    s.visit(visitOf("v1", "new", at(2026, 12, 3, 9)));
    s.patient({"known", "Seen", "Before"});
    // The November visit makes this patient known already, so the December one adds nothing.
    s.visit(visitOf("v2", "known", at(2026, 11, 5, 9)));
    s.visit(visitOf("v3", "known", at(2026, 12, 10, 9)));
    s.patient({"later", "Cancelled", "First"});
    // A cancelled visit is no first visit, and the next one falls in January, so the patient is
    // not new in December.
    s.visit(visitOf("v4", "later", at(2026, 12, 4, 9), QStringLiteral("Cancelled"), QStringLiteral("cancelled")));
    s.visit(visitOf("v5", "later", at(2027, 1, 6, 9)));
    s.patient({"missed", "No", "Show"});
    // A missed visit does not use up the first one: the December visit still makes this patient
    // new.
    s.visit(visitOf("v6", "missed", at(2026, 11, 20, 9), QStringLiteral("No-Show"), QStringLiteral("noshow")));
    s.visit(visitOf("v7", "missed", at(2026, 12, 10, 9)));
    s.patient({"guarantor", "Pays", "Only", "non_patient"});
    s.visit(visitOf("v8", "guarantor", at(2026, 12, 11, 9)));
    s.patient({"demo-2", "Demo", "New"});
    s.visit(visitOf("v9", "demo-2", at(2026, 12, 11, 9)));
    s.plan("pl1", "new", "Active");
    s.planItem("i1", "pl1", 100, "Planned", "Accepted", 1);
    s.planItem("i2", "pl1", 50, "Planned", "Declined", 1);
    s.planItem("i3", "pl1", 30, "Planned", "Undecided", 1);
    // Undecided but completed, so it joins the accepted sum, 100 + 20 = 120, and the undecided sum
    // stays at 30.
    s.planItem("i4", "pl1", 20, "Completed", "Undecided", 2);
    s.plan("pl2", "known", "Active");
    s.planItem("j1", "pl2", 400, "Planned", "Declined", 1);
  });
  datePlan(QStringLiteral("pl1"), at(2026, 12, 5));
  // Dated in November, so its declined 400 stays out; with it the rate would be 120 / 600 = 0.2.
  datePlan(QStringLiteral("pl2"), at(2026, 11, 28));
  const DashboardData g = figures(false);
  EXPECT_EQ(g.newPatients, 2) << "the first visit and the one whose earlier visit was missed";
  EXPECT_EQ(g.acceptance.accepted, Money::fromReal(120)) << "a completed line counts as accepted";
  EXPECT_EQ(g.acceptance.declined, Money::fromReal(50));
  EXPECT_EQ(g.acceptance.undecided, Money::fromReal(30));
  // 120 of 200: the undecided 30 belongs to the divisor. Without it the rate would be 120 / 170,
  // about 0.71.
  EXPECT_DOUBLE_EQ(g.acceptanceRate, 0.6);
  // No ledger entry is seeded, so plan lines, even a completed one, add nothing to production or
  // to what is owed.
  EXPECT_EQ(g.productionMtd, Money());
  EXPECT_EQ(g.outstandingAr, Money());
}

TEST_F(DashboardFigures, PatientsTodaysVisitsOutcomesLabCasesAndRecallsAreCountedByTheirRules) {
  const auto done = [](const QString& id, const QString& patient, const DateTime& start) {
    return visitOf(id, patient, start, QStringLiteral("Completed"), QStringLiteral("completed"));
  };
  seed([&](OperationsSeed& s) {
    s.patient({"active", "A", "Active"});
    s.patient({"inactive", "I", "Inactive", "Inactive"});
    s.patient({"odd", "O", "Odd", "someday"});
    s.patient({"archived", "Ar", "Chived", "archived"});
    s.patient({"guarantor", "G", "Pays", "non-patient"});
    s.patient(
        {"gone", "G", "One", "active", DateTime::utc(2020, 1, 1), std::nullopt, std::nullopt, std::nullopt, true});
    s.patient({"demo-1", "De", "Mo"});
    // Today: the visit at the midnight that begins it is not today's; a
    // cancelled one is; tomorrow's first instant is not.
    s.visit(visitOf("midnight", "active", at(2026, 12, 18, 0, 0)));
    s.visit(visitOf("cancelled-today", "active", at(2026, 12, 18, 9), QStringLiteral("Cancelled"),
                    QStringLiteral("cancelled")));
    s.visit(visitOf("later-today", "active", at(2026, 12, 18, 15)));
    s.visit(visitOf("tomorrow", "active", at(2026, 12, 19, 0, 0)));
    s.visit(visitOf("demo-today", "demo-1", at(2026, 12, 18, 11)));
    // The last 30 days run from 18 November 10:00 on the clinic's wall.
    s.visit(done("done-1", "inactive", at(2026, 12, 1, 9)));
    // Exactly on the window's first instant and counted; the visit at 9:59 is one minute too early
    // and is not.
    s.visit(done("done-2", "inactive", at(2026, 11, 18, 10)));
    s.visit(visitOf("missed", "odd", at(2026, 12, 2, 9), QStringLiteral("No-Show"), QStringLiteral("noshow")));
    s.visit(visitOf("too-early", "odd", at(2026, 11, 18, 9, 59), QStringLiteral("No-Show"), QStringLiteral("noshow")));
    s.labCase("l-sent", "active", at(2026, 12, 20), "Sent");
    s.labCase("l-lower", "active", at(2026, 12, 20), "sent");
    // Of the wordings seeded here, received, seated and complete close a case, whatever their case
    // or outer spaces; a blank or unknown one leaves it out at the lab, which makes 4.
    s.labCase("l-blank", "active", at(2026, 12, 20), "");
    s.labCase("l-other", "active", at(2026, 12, 20), "at the lab");
    s.labCase("l-received", "active", at(2026, 12, 20), "received");
    s.labCase("l-seated", "active", at(2026, 12, 20), " Seated ");
    s.labCase("l-complete", "active", at(2026, 12, 20), "complete");
    s.labCase("l-demo", "demo-1", at(2026, 12, 20), "Sent");
    // Due back for a check-up: seen eight months ago, nothing booked.
    s.patient({"recall", "R", "Ecall"});
    s.visit(done("r-done", "recall", at(2026, 4, 1, 9)));
  });
  const DashboardData g = figures(false);
  EXPECT_EQ(g.totalPatients, 4) << "active, inactive, an unknown spelling and the recall patient";
  EXPECT_EQ(g.appointmentsToday, 2) << "the cancelled visit and the one later today";
  EXPECT_EQ(g.tally.completed, 2);
  EXPECT_EQ(g.tally.noShow, 1);
  EXPECT_EQ(g.tally.cancelled, 1);
  EXPECT_EQ(g.tally.pastOpen, 1) << "the midnight visit, still scheduled";
  EXPECT_EQ(g.tally.scheduled, 2) << "the midnight visit and the one later today";
  // The tally above takes in six visits, but the divisor is 4: visits still open do not all weigh
  // on the rate.
  EXPECT_DOUBLE_EQ(g.noShowRate, 1.0 / 4);
  EXPECT_EQ(g.labCasesOut, 4);
  EXPECT_EQ(g.recallsDue, std::nullopt) << "not asked for";

  LocalAnalyticsService withWorklist(*db_, service_.get());
  // Having a worklist is not enough: the count is filled in when the third argument asks for it as
  // well.
  EXPECT_EQ(runTask(withWorklist.compute(false, now_)).recallsDue, std::nullopt);
  EXPECT_EQ(runTask(withWorklist.compute(false, now_, true)).recallsDue, std::optional<int>(1));
  // Without its completed visit the patient has no date to be recalled from, so the count falls
  // from 1 to 0.
  sql(QStringLiteral("UPDATE appointments SET deleted = 1 WHERE id = 'r-done'"));
  EXPECT_EQ(runTask(withWorklist.compute(false, now_, true)).recallsDue, std::optional<int>(0))
      << "an empty worklist is a real 0";
  LocalAnalyticsService withoutWorklist(*db_);
  EXPECT_EQ(runTask(withoutWorklist.compute(false, now_, true)).recallsDue, std::nullopt)
      << "no worklist to ask: unknown, never 0";
}

}  // namespace
}  // namespace qiv::test
