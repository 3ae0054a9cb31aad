// The schedule, recall, patient, acceptance and stock reports over the
// encrypted store, the clinic on Tehran's clock and the device on Los
// Angeles time: outcomes of a period's appointments and the same per
// provider; recall reminders answered by a visit inside their booking
// window; plan acceptance; new patients' referral sources; tags per patient;
// net stock use.

#include "operations_fixture.h"

#include "data/local/tables/inventory_transactions_table.h"
#include "data/reports/reports_service.h"
#include "support/store_unit.h"

namespace qiv::test {
namespace {

// Seeds a small clinic, runs one ReportsService report as a task and compares the result with
// hand-counted values, mostly as whole rows, so a changed figure or row order fails. Rows go in
// through seed() or move(), and columns these don't set are patched afterwards with UPDATE
// statements, which therefore have to follow the seeding. Periods are half-open: the start counts,
// the end doesn't, and several tests put rows on both edges. Beside the rows that count stand
// others, such as deleted, demo or out-of-period ones, that would shift the expected numbers if
// they got in.
const DateTime kMoveStamp = DateTime::utc(2020, 1, 1);

class PracticeReports : public OperationsFixture {
 protected:
  // December 2026 on the clinic's calendar.
  const DateTime from_ = at(2026, 12, 1);
  // The first instant outside the period. The visit "after" and the movement "g-after" start
  // exactly here and must not be counted.
  const DateTime to_ = at(2027, 1, 1);
  // Falls inside the period, so that open visits lie on both sides of it: "open" on the 17th has
  // passed, "ahead" on the 20th has not.
  const DateTime now_ = at(2026, 12, 18, 10);
  int months_ = 6;
  // The interval is handed over as a callback on months_, so a test can change the member between
  // two reports. The service returned here is a temporary: it has to be used within the statement
  // that runs the task.
  ReportsService reports() {
    return ReportsService(*db_, [this] { return months_; });
  }

  // Sets both status fields, since a visit carries its state twice and in different spellings,
  // such as "No-Show" with "noshow" or "No Show" with "no_show". Keep the pair consistent when
  // adding a case. It only builds the seed; s.visit() stores it.
  static SeedVisit visitOf(const QString& id, const QString& patient, const DateTime& start,
                           const QString& status = QStringLiteral("Scheduled"),
                           const QString& visitStatus = QStringLiteral("scheduled"),
                           std::optional<QString> provider = std::nullopt) {
    SeedVisit v(id, patient, start);
    v.status = status;
    v.visitStatus = visitStatus;
    v.providerId = std::move(provider);
    return v;
  }
  static SeedVisit done(const QString& id, const QString& patient, const DateTime& start,
                        std::optional<QString> provider = std::nullopt) {
    return visitOf(id, patient, start, QStringLiteral("Completed"), QStringLiteral("completed"), std::move(provider));
  }
  // Writes a bare transaction row and leaves the item's own quantity alone, which is why gloves
  // still report their seeded 40 after all their movements. Use is a negative delta, stock coming
  // in a positive one. Inside this method "at" is the movement's time and hides the fixture's
  // at().
  void move(const QString& id, const QString& item, qint64 delta, const QString& reason, const DateTime& at,
            std::optional<QString> note = std::nullopt, bool deleted = false) {
    onStore(*db_, [=](Connection& c) {
      auto row = InventoryTransactionsCompanion::insert(id, item, delta, 0, at, kSeedClinic, kMoveStamp);
      row.reason = reason;
      row.note = note;
      row.deleted = deleted;
      c.insert(row);
    });
  }
};

// Eight visits count for the outcomes: c1, c2, x1, n1, open, ahead, u1 and g1. The provider rows
// add up to 3 + 2 + 1 + 1 = 7, because the cancelled x1 is left out there.
TEST_F(PracticeReports, OutcomesCountEveryAppointmentAndProvidersOnlyTheOnesNotCancelled) {
  seed([](OperationsSeed& s) {
    s.patient({"p1", "Sara", "Ahmadi"});
    s.patient({"demo-1", "Demo", "Patient"});
    s.provider("dr-a", "Arash Karimi");
    s.provider("dr-b", "Bahram Nadi");
    s.provider("dr-gone", "Reza Amini");
    // Starts on the period's first instant, so it shows that the lower bound is included; "before"
    // is one minute earlier and stays out.
    s.visit(done("c1", "p1", at(2026, 12, 1, 0, 0), "dr-a"));
    s.visit(done("c2", "p1", at(2026, 12, 3, 9), "dr-a"));
    s.visit(visitOf("x1", "p1", at(2026, 12, 5, 9), "Cancelled", "cancelled", "dr-a"));
    s.visit(visitOf("n1", "p1", at(2026, 12, 4, 9), "No-Show", "noshow", "dr-b"));
    s.visit(visitOf("open", "p1", at(2026, 12, 17, 9), "Scheduled", "scheduled", "dr-b"));
    s.visit(visitOf("ahead", "p1", at(2026, 12, 20, 9), "Scheduled", "scheduled", "dr-b"));
    s.visit(done("u1", "p1", at(2026, 12, 6, 9)));
    s.visit(done("g1", "p1", at(2026, 12, 7, 9), "dr-gone"));
    // None of these count.
    s.visit(done("demo", "demo-1", at(2026, 12, 7, 9), "dr-a"));
    s.visit(done("before", "p1", at(2026, 11, 30, 23, 59), "dr-a"));
    s.visit(done("after", "p1", at(2027, 1, 1, 0, 0), "dr-a"));
    SeedVisit gone = done("deleted", "p1", at(2026, 12, 8, 9), "dr-a");
    gone.deleted = true;
    s.visit(gone);
  });
  // Deleted after its visit was seeded: the provider's row must still appear, with its name and
  // the deleted mark set.
  sql(QStringLiteral("UPDATE providers SET deleted = 1 WHERE id = 'dr-gone'"));

  const AppointmentOutcomes outcomes = runTask(reports().appointmentOutcomes(from_, to_, now_));
  EXPECT_EQ(outcomes, (AppointmentOutcomes{8, 4, 1, 1, 1}));
  // The divisor is six, not the eight counted appointments, so the rate is not a plain share of
  // the total.
  EXPECT_DOUBLE_EQ(outcomes.noShowRate(), 1.0 / 6);
  EXPECT_EQ(runTask(reports().appointmentOutcomes(from_, to_, at(2026, 12, 21))).pastOpen, 2)
      << "the scheduled visit counts as past open once its start has passed";

  // Rows run from most to fewest appointments. Among the two rows with one visit the named
  // provider precedes "Unassigned", which gathers visits without a provider, here u1.
  const QList<ProviderUtilizationRow> expected{
      {"dr-b", "Bahram Nadi", 3, 0, 1, 2, false},
      {"dr-a", "Arash Karimi", 2, 2, 0, 2, false},
      {"dr-gone", "Reza Amini", 1, 1, 0, 1, true},
      {"", "Unassigned", 1, 1, 0, 1, false},
  };
  EXPECT_EQ(runTask(reports().providerUtilizationRange(from_, to_, now_)), expected);

  // A month without visits must give zeros rather than divide by zero, and no provider rows at
  // all, although the providers themselves exist.
  const DateTime empty = at(2025, 1, 1);
  EXPECT_EQ(runTask(reports().appointmentOutcomes(empty, at(2025, 2, 1), now_)), AppointmentOutcomes{});
  EXPECT_EQ(AppointmentOutcomes{}.noShowRate(), 0.0);
  EXPECT_TRUE(runTask(reports().providerUtilizationRange(empty, at(2025, 2, 1), now_)).isEmpty());
}

// The start is counted in days and the end in calendar months. Thirty days before 15 March is 13
// February in 2026 but 14 February in the leap year 2028, and six months after 31 May is cut to 30
// November, as there is no 31st. The time of day is kept at both ends.
TEST_F(PracticeReports, ARecallsBookingWindowRunsFromThirtyDaysBeforeItToTheNextRecall) {
  struct Case {
    DateTime due;
    int months;
    BookingWindow window;
  };
  const QList<Case> cases{
      {at(2026, 5, 31, 10), 6, {at(2026, 5, 1, 10), at(2026, 11, 30, 10)}},
      {at(2026, 3, 15, 9, 30), 6, {at(2026, 2, 13, 9, 30), at(2026, 9, 15, 9, 30)}},
      {at(2028, 3, 15, 9, 30), 6, {at(2028, 2, 14, 9, 30), at(2028, 9, 15, 9, 30)}},
      {at(2026, 1, 10, 8), 12, {at(2025, 12, 11, 8), at(2027, 1, 10, 8)}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ReportsService::recallBookingWindow(c.due, c.months), c.window) << c.due.toIso8601String().toStdString();
}

// Traces to nine recalls. Booked are r-done, r-visit, r-edge-in and r-dis-visit; still pending are
// r-edge-out, r-pending, r-nobody and r-blank; dismissed is r-dis alone. A visit inside the window
// outranks a dismissal, so r-dis-visit counts as booked.
TEST_F(PracticeReports, RecallsAreBookedWhenDoneOrAnsweredByAVisitInsideTheirWindow) {
  seed([](OperationsSeed& s) {
    for (const char* id :
         {"p-done", "p-visit", "p-edge-in", "p-edge-out", "p-dis-visit", "p-dis", "p-pending", "p-other", "p-gone"})
      s.patient({id, "Recall", id});
    s.patient({"demo-1", "Demo", "Patient"});
    s.reminder("r-done", "p-done", at(2026, 12, 2, 9), "recall", "notification", std::nullopt, "done");
    s.reminder("r-visit", "p-visit", at(2026, 12, 10, 10), "recall");
    // Four weeks before the due date, yet inside the window that opened on 10 November at 10:00: a
    // visit ahead of the recall answers it too.
    s.visit(done("v-visit", "p-visit", at(2026, 11, 12, 10)));
    // Due 31 December 10:00: the window is [1 December 10:00, 30 June 10:00).
    s.reminder("r-edge-in", "p-edge-in", at(2026, 12, 31, 10), "recall");
    s.visit(visitOf("v-edge-in", "p-edge-in", at(2026, 12, 1, 10)));
    s.reminder("r-edge-out", "p-edge-out", at(2026, 12, 31, 10), "recall");
    // Exactly on the window's end, which is excluded; the next visit misses the start by one
    // minute. With neither inside, the recall stays pending.
    s.visit(visitOf("v-edge-out", "p-edge-out", at(2027, 6, 30, 10)));
    s.visit(visitOf("v-edge-early", "p-edge-out", at(2026, 12, 1, 9, 59)));
    s.reminder("r-dis-visit", "p-dis-visit", at(2026, 12, 5, 9), "recall", "notification", std::nullopt, "dismissed");
    s.visit(visitOf("v-dis-visit", "p-dis-visit", at(2027, 1, 20, 9)));
    // Sent by sms and still counted, whereas the otherwise similar r-email below is not: the
    // channel decides whether a recall enters the report.
    s.reminder("r-dis", "p-dis", at(2026, 12, 5, 9), "recall", "sms", std::nullopt, "dismissed");
    // A missed visit answers nothing.
    s.reminder("r-pending", "p-pending", at(2026, 12, 5, 9), "recall");
    s.visit(visitOf("v-missed", "p-pending", at(2026, 12, 6, 9), "No Show", "no_show"));
    // A patient id without a patient row stays in; so does a reminder of nobody.
    s.reminder("r-nobody", "nobody", at(2026, 12, 5, 9), "recall");
    s.reminder("r-blank", "", at(2026, 12, 5, 9), "recall");
    // Not counted at all.
    s.reminder("r-email", "p-other", at(2026, 12, 5, 9), "recall", "email");
    s.reminder("r-custom", "p-other", at(2026, 12, 5, 9), "custom");
    s.reminder("r-gone", "p-gone", at(2026, 12, 5, 9), "recall");
    s.reminder("r-demo", "demo-1", at(2026, 12, 5, 9), "recall");
    s.reminder("r-before", "p-other", at(2026, 11, 30, 23, 59), "recall");
    s.reminder("r-after", "p-other", at(2027, 1, 1), "recall");
    s.reminder("r-deleted", "p-other", at(2026, 12, 5, 9), "recall");
    // Gives p-other a completed visit, so that any of its recalls let in by mistake would raise
    // the booked count as well as the total.
    s.visit(done("v-other", "p-other", at(2026, 12, 5, 9)));
  });
  sql(QStringLiteral("UPDATE patients SET deleted = 1 WHERE id = 'p-gone'"));
  sql(QStringLiteral("UPDATE reminders SET deleted = 1 WHERE id = 'r-deleted'"));
  EXPECT_EQ(runTask(reports().recallEffectiveness(from_, to_)), (RecallEffectiveness{9, 4, 4, 1}));
  // The same when the recalls' windows hold few of the visits, read through
  // the start time index instead of one pass over them all.
  seed([](OperationsSeed& s) {
    // The day cycles through 1 to 28 and the hour rises every 28 visits, from 8 to 12, giving 120
    // different starts. All lie in 2020, outside every window here, so the figures must not move.
    for (int i = 0; i < 120; ++i)
      s.visit(done(QStringLiteral("v-old-%1").arg(i), "p-visit", at(2020, 1, 1 + i % 28, 8 + i / 28)));
  });
  EXPECT_EQ(runTask(reports().recallEffectiveness(from_, to_)), (RecallEffectiveness{9, 4, 4, 1}));

  // A shorter interval closes the window before the January visit.
  months_ = 1;
  // With one month, r-dis-visit's window ends on 5 January and its visit of 20 January falls
  // outside. The recall moves from booked to dismissed: 4 and 1 become 3 and 2, while the total
  // and pending stay.
  EXPECT_EQ(runTask(reports().recallEffectiveness(from_, to_)), (RecallEffectiveness{9, 3, 4, 2}));
  EXPECT_EQ(runTask(reports().recallEffectiveness(at(2025, 1, 1), at(2025, 2, 1))), RecallEffectiveness{});
}

// The plan's date chooses what belongs to the period; its lines follow it. Accepted is 100 + 20 =
// 120, declined 50 and undecided 30, so the rate is 120 / 200 = 0.6, with undecided money in the
// divisor. The 999 lines must not be summed.
TEST_F(PracticeReports, CaseAcceptanceSumsTheLinesOfThePeriodsPlans) {
  seed([](OperationsSeed& s) {
    s.patient({"p1", "Sara", "Ahmadi"});
    s.patient({"demo-1", "Demo", "Patient"});
    s.plan("pl1", "p1", "Active");
    s.planItem("accepted", "pl1", 100, "Planned", "Accepted", 1);
    s.planItem("done-undecided", "pl1", 20, "Completed", "Undecided", 1);
    s.planItem("declined", "pl1", 50, "Planned", "Declined", 1);
    // A blank decision is summed as undecided.
    s.planItem("undecided", "pl1", 30, "Planned", "", 1);
    s.planItem("deleted-line", "pl1", 999, "Planned", "Accepted", 1);
    // A plan without lines adds no money but still counts, which makes the number of plans two.
    s.plan("pl-empty", "p1", "Proposed");
    s.plan("pl-demo", "demo-1", "Active");
    s.planItem("demo-line", "pl-demo", 999, "Planned", "Accepted", 1);
    s.plan("pl-nov", "p1", "Active");
    s.planItem("nov-line", "pl-nov", 999, "Planned", "Accepted", 1);
    s.plan("pl-gone", "p1", "Active");
    s.planItem("gone-line", "pl-gone", 999, "Planned", "Accepted", 1);
  });
  // Plan dates are stored as whole seconds since the epoch, so the clinic's local time is
  // converted before it goes into the statement.
  const auto dated = [this](const QString& id, const DateTime& when) {
    sql(QStringLiteral("UPDATE treatment_plans SET plan_date = %1 WHERE id = '%2'")
            .arg(when.secondsSinceEpoch())
            .arg(id));
  };
  dated("pl1", at(2026, 12, 1));
  dated("pl-empty", at(2026, 12, 31, 23, 59));
  dated("pl-demo", at(2026, 12, 5));
  dated("pl-nov", at(2026, 11, 30, 23, 59));
  dated("pl-gone", at(2026, 12, 5));
  sql(QStringLiteral("UPDATE treatment_plans SET deleted = 1 WHERE id = 'pl-gone'"));
  sql(QStringLiteral("UPDATE treatment_plan_items SET deleted = 1 WHERE id = 'deleted-line'"));

  const CaseAcceptanceReport report = runTask(reports().caseAcceptance(from_, to_));
  EXPECT_EQ(report.plans, 2);
  EXPECT_EQ(report.summary.accepted, Money::fromReal(120)) << "a completed line counts as accepted";
  EXPECT_EQ(report.summary.declined, Money::fromReal(50));
  EXPECT_EQ(report.summary.undecided, Money::fromReal(30));
  EXPECT_DOUBLE_EQ(report.summary.acceptanceRate(), 0.6);

  const CaseAcceptanceReport none = runTask(reports().caseAcceptance(at(2025, 1, 1), at(2025, 2, 1)));
  EXPECT_EQ(none, CaseAcceptanceReport{});
  EXPECT_EQ(none.summary.acceptanceRate(), 0.0);
}

// Grouping ignores case, outer blanks and runs of spaces, including the no-break space in n3, so
// n1 to n3 form one group. The spelling shown is that of n1 and n6, the earliest first visits of
// their groups, with n1's spaces tidied.
TEST_F(PracticeReports, ReferralSourcesGroupTheNewPatientsByTheirTidiedSource) {
  struct NewPatient {
    const char* id;
    std::optional<QString> source;
    DateTime firstVisit;
  };
  const QList<NewPatient> patients{
      {"n1", QStringLiteral("  Dr.  Karimi "), at(2026, 12, 2, 9)},
      {"n2", QStringLiteral("dr. karimi"), at(2026, 12, 3, 9)},
      {"n3", QStringLiteral("Dr.\u00a0 Karimi"), at(2026, 12, 4, 9)},
      {"n4", std::nullopt, at(2026, 12, 5, 9)},
      {"n5", QStringLiteral("   "), at(2026, 12, 6, 9)},
      {"n6", QStringLiteral("Google"), at(2026, 12, 7, 9)},
      {"n7", QStringLiteral("google"), at(2026, 12, 8, 9)},
      {"n8", QStringLiteral("Sign"), at(2026, 12, 9, 9)},
      // First seen in November: not new in December.
      {"old", QStringLiteral("Sign"), at(2026, 11, 9, 9)},
  };
  seed([&patients](OperationsSeed& s) {
    for (const NewPatient& p : patients) {
      s.patient({p.id, "New", p.id});
      s.visit(done(QStringLiteral("v-") + p.id, p.id, p.firstVisit));
    }
    // A December visit of a patient first seen in November. Were it taken for a first visit,
    // "Sign" would count two.
    s.visit(done("v-old-again", "old", at(2026, 12, 9, 9)));
  });
  for (const NewPatient& p : patients)
    onStore(*db_, [&p](Connection& c) {
      // A patient without a source gets a null, while n5 keeps its three spaces: both kinds of
      // missing source have to land in the same blank row.
      c.execute(QStringLiteral("UPDATE patients SET referral_source = ? WHERE id = ?"),
                {p.source ? SqlValue(*p.source) : SqlValue(), QString::fromLatin1(p.id)});
    });
  // Sorted by count, highest first. "Google" and the blank source tie at two, and the named one
  // comes first.
  const QList<ReferralSourceRow> expected{
      {"Dr. Karimi", 3},
      {"Google", 2},
      {"", 2},
      {"Sign", 1},
  };
  EXPECT_EQ(runTask(reports().referralSources(from_, to_)), expected);
  EXPECT_TRUE(runTask(reports().referralSources(at(2025, 1, 1), at(2025, 2, 1))).isEmpty());
}

// Inactive patients and non-patients count; archived, deleted and demo patients and ids without a
// patient row don't. Patient a carries VIP twice in different case but adds one, so VIP is 3.
TEST_F(PracticeReports, TagsCountEachCountedPatientOncePerLabel) {
  seed([](OperationsSeed& s) {
    s.patient({"a", "A", "A"});
    s.patient({"b", "B", "B", "inactive"});
    s.patient({"c", "C", "C", "non_patient"});
    s.patient({"archived", "Ar", "Chived", "archived"});
    s.patient({"gone", "G", "One"});
    s.patient({"demo-1", "De", "Mo"});
    s.tag("t1", "a", " VIP ");
    s.tag("t2", "a", "vip");
    s.tag("t3", "b", "VIP");
    s.tag("t4", "c", "Vip");
    s.tag("t5", "a", "کیف");
    // The same word as t5 with Arabic instead of Persian letter forms. Both fall under one label,
    // shown as t5 spells it.
    s.tag("t6", "b", "كيف");
    s.tag("t7", "c", "Anxious");
    s.tag("t8", "a", "   ");
    s.tag("t9", "c", "Removed");
    for (const char* p : {"archived", "gone", "demo-1", "ghost"}) s.tag(QStringLiteral("x-") + p, p, "Skipped");
  });
  sql(QStringLiteral("UPDATE patients SET deleted = 1 WHERE id = 'gone'"));
  sql(QStringLiteral("UPDATE patient_tags SET deleted = 1 WHERE id = 't9'"));
  sql(QStringLiteral("UPDATE patient_tags SET color = '#d04040' WHERE id = 't1'"));
  // A second colour for the same label, seeded later than t1's: the row must keep #d04040.
  sql(QStringLiteral("UPDATE patient_tags SET color = '#000000' WHERE id = 't3'"));
  const PatientTagReport report = runTask(reports().patientTagBreakdown());
  const QList<PatientTagCountRow> expected{
      {"VIP", 3, QStringLiteral("#d04040")},
      {"کیف", 2, std::nullopt},
      {"Anxious", 1, std::nullopt},
  };
  EXPECT_EQ(report.rows, expected);
  // Distinct patients, not the sum of the rows: 3 + 2 + 1 would be 6, as the same patients stand
  // under several labels.
  EXPECT_EQ(report.taggedPatients, 3);
}

// Gloves come to 10 used - 2 returned + 1 adjusted down - 3 corrected back = 6. The correction
// with a blank note is left out, as is received stock. Items whose net use isn't positive drop
// out: "returned" ends at 0, and "restocked" only gained.
TEST_F(PracticeReports, StockUseIsTheNetOfUsesAndReturnsOfItemsUsedInThePeriod) {
  seed([](OperationsSeed& s) {
    s.stock("gloves", 40, 5);
    s.stock("masks", 5, 5);
    s.stock("restocked", 90, 5);
    s.stock("returned", 12, 5);
  });
  sql(QStringLiteral("UPDATE inventory_items SET name = 'Gloves', unit = 'box' WHERE id = 'gloves'"));
  sql(QStringLiteral("UPDATE inventory_items SET name = 'Masks', unit = 'pcs', deleted = 1 WHERE id = 'masks'"));
  move("g1", "gloves", -10, "used", at(2026, 12, 1, 0, 0));
  move("g2", "gloves", 2, "returned", at(2026, 12, 2));
  move("g3", "gloves", -1, "adjust", at(2026, 12, 3));
  move("g4", "gloves", 3, "correction", at(2026, 12, 4), QStringLiteral("miscounted"));
  move("g5", "gloves", 5, "correction", at(2026, 12, 4), QStringLiteral("  "));
  move("g6", "gloves", 30, "received", at(2026, 12, 4));
  move("g-before", "gloves", -50, "used", at(2026, 11, 30, 23, 59));
  move("g-after", "gloves", -50, "used", at(2027, 1, 1));
  move("g-deleted", "gloves", -50, "used", at(2026, 12, 5), std::nullopt, true);
  move("m1", "masks", -4, "used", at(2026, 12, 5));
  move("r1", "restocked", 50, "received", at(2026, 12, 5));
  move("r2", "restocked", 5, "adjust", at(2026, 12, 5));
  move("t1", "returned", -3, "used", at(2026, 12, 5));
  move("t2", "returned", 3, "returned", at(2026, 12, 6));
  // No such item exists. Its use is still reported, with empty name and unit and a stock of 0, so
  // that the movement isn't lost.
  move("x1", "ghost", -4, "used", at(2026, 12, 6));
  const QList<InventoryUsageRow> expected{
      {"Gloves", "box", 6, 40},
      {"", "", 4, 0},
      {"Masks", "pcs", 4, 5},
  };
  EXPECT_EQ(runTask(reports().inventoryUsage(from_, to_)), expected)
      << "a deleted item keeps its name; a missing one has none";
}

}  // namespace
}  // namespace qiv::test
