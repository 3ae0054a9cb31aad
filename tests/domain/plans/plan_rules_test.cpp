/*
 * Tests the rules that turn a treatment plan's lines into decisions, sums, visits and a plan
 * status. Most of them start from how a line's status and acceptance combine: begun or completed
 * work counts as accepted whatever was stored, and declined work drops out of estimates and
 * progress. Later tests cover the stamps that settle conflicting writes, visit scheduling, lines
 * made obsolete by other work, and the chart as it would look after the plan. The functions take
 * plain lists and return values, so each test builds its own lines through treatmentLine.
 */
#include "domain/plans/plan_rules.h"

#include "domain/charting/chart_presentation.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

Money money(double amount) { return Money::fromReal(amount); }

// Visit and order default to 1 and 0, so tests that care only about money or status can leave them
// out. The id is empty unless given.
TreatmentPlanItem treatmentLine(double fee, const char* status, const char* acceptance, int visit = 1, int order = 0,
                                const char* id = "") {
  TreatmentPlanItem i;
  i.id = QString::fromLatin1(id);
  i.fee = Money::fromReal(fee);
  i.status = QString::fromLatin1(status);
  i.acceptance = QString::fromLatin1(acceptance);
  i.visitNumber = visit;
  i.sequenceOrder = order;
  return i;
}

TEST(PlanRulesTest, ADecisionReadsExactlyAndWorkBegunCountsAsAccepted) {
  struct Case {
    const char* status;
    const char* acceptance;
    const char* resolved;
  };
  // Both fields are matched by exact case. "accepted" is not a known decision and reads as
  // Undecided, and "completed" is not a known status, so it does not override the stored Declined
  // as "Completed" does.
  const Case cases[] = {{"Planned", "Accepted", "Accepted"},    {"Planned", "Declined", "Declined"},
                        {"Planned", "Undecided", "Undecided"},  {"Planned", "accepted", "Undecided"},
                        {"Planned", "", "Undecided"},           {"In-Progress", "Declined", "Accepted"},
                        {"Completed", "Undecided", "Accepted"}, {"Completed", "Declined", "Accepted"},
                        {"completed", "Declined", "Declined"}};
  for (const Case& c : cases)
    EXPECT_EQ(resolveItemAcceptance(treatmentLine(1, c.status, c.acceptance)), QString::fromLatin1(c.resolved))
        << c.status << " / " << c.acceptance;
}

TEST(PlanRulesTest, ValueAndDecisionSumsCountStartedLinesAsAccepted) {
  const QList<TreatmentPlanItem> lines{
      treatmentLine(100, "Planned", "Accepted"),   treatmentLine(400, "Planned", "Declined"),
      treatmentLine(250, "Completed", "Declined"), treatmentLine(80, "In-Progress", "Undecided"),
      treatmentLine(50, "Planned", "Undecided"),   treatmentLine(30, "Planned", "accepted")};
  const PlanValueSummary v = summarizePlanValue(lines);
  // The total is all six lines, 910. Accepted work not yet completed is 100 + 80, the started line
  // counting despite its stored Undecided. Undecided is 50 + 30, because the lower-case "accepted"
  // falls there. Completed is 250 although stored as Declined, which leaves 400 as truly declined.
  // The counts are lines, completed and declined.
  EXPECT_EQ(v, (PlanValueSummary{money(910), money(180), money(80), money(250), money(400), 6, 1, 1}));
  // The estimate leaves declined work out, 910 - 400. Progress does the same with its count: one
  // completed line out of 6 - 1.
  EXPECT_EQ(v.estimate(), money(510));
  EXPECT_DOUBLE_EQ(v.progress(), 1.0 / 5);
  const ItemAcceptanceSummary a = summarizeAcceptance(lines);
  // Unlike the plan value, this summary has no separate completed sum, so the 250 joins the
  // accepted: 100 + 250 + 80 = 430.
  EXPECT_EQ(a, (ItemAcceptanceSummary{money(430), money(400), money(80)}));
  EXPECT_DOUBLE_EQ(a.acceptanceRate(), 430.0 / 910);
}

TEST(PlanRulesTest, NothingToCountGivesZeroRates) {
  EXPECT_EQ(summarizePlanValue({}), PlanValueSummary{});
  EXPECT_EQ(summarizeAcceptance({}).acceptanceRate(), 0);
  const PlanValueSummary allDeclined =
      summarizePlanValue({treatmentLine(100, "Planned", "Declined"), treatmentLine(200, "Planned", "Declined")});
  // Two lines less two declined leaves nothing to divide by, and the rate has to come out as 0
  // rather than as a division by zero.
  EXPECT_EQ(allDeclined.progress(), 0);
  EXPECT_EQ(allDeclined.estimate(), Money());
  EXPECT_EQ(allDeclined.declinedCount, 2);
}

TEST(PlanRulesTest, VisitsAscendAsStoredAndLinesFollowTheirOrder) {
  const QList<TreatmentPlanItem> lines{
      treatmentLine(1, "Planned", "", 3, 2, "c"), treatmentLine(1, "Planned", "", 1, 5, "a"),
      treatmentLine(1, "Planned", "", 3, 1, "d"), treatmentLine(1, "Planned", "", 1, 5, "b"),
      treatmentLine(1, "Planned", "", 1, 0, "e")};
  // Lines a and b share order 5, so the sort inside a visit must be stable, or b could move ahead
  // of a.
  const QList<VisitGroup> groups = groupItemsByVisit(lines);
  ASSERT_EQ(groups.size(), 2);
  EXPECT_EQ(groups[0].visitNumber, 1);
  EXPECT_EQ(groups[1].visitNumber, 3);  // not renumbered
  QStringList first, second;
  for (const auto& i : groups[0].items) first << i.id;
  for (const auto& i : groups[1].items) second << i.id;
  // Equal orders keep the order they were given in.
  EXPECT_EQ(first, (QStringList{"e", "a", "b"}));
  EXPECT_EQ(second, (QStringList{"d", "c"}));
  EXPECT_TRUE(groupItemsByVisit({}).isEmpty());
}

}  // namespace
}  // namespace qiv

namespace qiv {
namespace {

TEST(PlanStatusRulesTest, ThePlanFollowsItsLines) {
  struct Case {
    const char* name;
    const char* current;
    QList<TreatmentPlanItem> lines;
    const char* status;
  };
  // Declined lines are ignored, and what is left decides. All completed gives Completed, some
  // completed gives In-Progress, and none completed with one accepted gives Accepted, even when
  // the plan stood at In-Progress. With nothing left, a status that claims work falls back to
  // Proposed, while Accepted stays. A status outside this flow, such as Draft, is never changed by
  // its lines.
  const Case cases[] = {
      {"nothing: stays", "Accepted", {}, "Accepted"},
      {"nothing after work: falls back", "In-Progress", {}, "Proposed"},
      {"all declined: stays", "Accepted", {treatmentLine(1, "Planned", "Declined")}, "Accepted"},
      {"all declined after work", "Completed", {treatmentLine(1, "Planned", "Declined")}, "Proposed"},
      {"done and declined",
       "Proposed",
       {treatmentLine(1, "Completed", "Accepted"), treatmentLine(1, "Planned", "Declined")},
       "Completed"},
      {"done and undecided",
       "Proposed",
       {treatmentLine(1, "Completed", "Accepted"), treatmentLine(1, "Planned", "Undecided")},
       "In-Progress"},
      {"undone, one accepted", "In-Progress", {treatmentLine(1, "Planned", "Accepted")}, "Accepted"},
      {"other text stays", "Draft", {treatmentLine(1, "Planned", "Undecided")}, "Draft"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(planStatusFor(QString::fromLatin1(c.current), c.lines), QString::fromLatin1(c.status)) << c.name;
  // Started lines count as accepted whatever they store.
  const QList<TreatmentPlanItem> mixed{
      treatmentLine(100, "In-Progress", "Declined"), treatmentLine(50, "Planned", "Accepted"),
      treatmentLine(30, "Planned", "Undecided"), treatmentLine(20, "Completed", "Accepted")};
  // The started line counts although it stores Declined, giving 100 + 50. The open value adds the
  // undecided 30, and the completed 20 is in neither sum.
  EXPECT_EQ(acceptedOpenValue(mixed), money(150));
  EXPECT_EQ(openValue(mixed), money(180));
}

TEST(PlanStatusRulesTest, RollupTakesSummariesElseEstimates) {
  TreatmentPlan a{.id = QStringLiteral("a"), .status = QStringLiteral("Proposed"), .totalEstimate = money(500)};
  TreatmentPlan b{.id = QStringLiteral("b"), .status = QStringLiteral("In-Progress"), .totalEstimate = money(900)};
  TreatmentPlan c{.id = QStringLiteral("c"), .status = QStringLiteral("Draft"), .totalEstimate = money(10000)};
  TreatmentPlan d{.id = QStringLiteral("d"), .status = QStringLiteral("Accepted"), .totalEstimate = money(70)};
  // The second argument gives a replacement value by plan id, the third the accepted, declined and
  // undecided sums. Plans a and b have sums, so their totalEstimate is not used, and d takes 80
  // instead of its own 70.
  const CaseValueRollup r = rollupCaseValue({a, b, c, d}, {{QStringLiteral("d"), money(80)}},
                                            {{QStringLiteral("a"), {money(100), money(50), money(200)}},
                                             {QStringLiteral("b"), {money(300), money(0), money(400)}}});
  // Plan a is only Proposed, so its undecided 200 stays pending. Plan b is under way, so its
  // undecided 400 counts as accepted beside its 300. The Draft plan's 10000 appears nowhere.
  EXPECT_EQ(r, (CaseValueRollup{money(200), money(100 + 300 + 400 + 80), money(50)}));
  // The rate is accepted over pending, accepted and declined together: 200 + 880 + 50 = 1130.
  EXPECT_DOUBLE_EQ(r.acceptanceRate(), 880.0 / 1130);
  EXPECT_EQ(rollupCaseValue({}, {}, {}).acceptanceRate(), 0);
}

TEST(PlanStatusRulesTest, CompletionStampsOnlyMoveForward) {
  const DateTime t1 = DateTime::utc(2024, 5, 1, 10);
  const DateTime t2 = t1.add(std::chrono::seconds(30));
  const DateTime t3 = t2.add(std::chrono::seconds(5));
  const QString done = QStringLiteral("Completed"), planned = QStringLiteral("Planned");
  struct Case {
    const char* name;
    CompletionTriple before, after, result;
  };
  // A triple holds the completion time, the status and the time of the last reopening. The later
  // of the two times wins, whichever write arrives last. A reopening without a time, or a
  // completion from t1 against a reopening at t2, is stale and loses. A new completion at t3 beats
  // the reopening at t2. With no times on either side the new status is simply taken.
  const Case cases[] = {
      {"a stale reopening keeps the completion", {t1, done, {}}, {t1, planned, {}}, {t1, done, {}}},
      {"an undo after it reopens", {t1, done, {}}, {t1, planned, t2}, {t1, planned, t2}},
      {"a stale completion keeps it open", {t1, planned, t2}, {t1, done, t2}, {t1, planned, t2}},
      {"a new completion after the undo", {t1, planned, t2}, {t3, done, t2}, {t3, done, t2}},
      {"a new line", {{}, planned, {}}, {{}, done, {}}, {{}, done, {}}},
  };
  for (const Case& c : cases) EXPECT_EQ(planLineAfterWrite(c.before, c.after), c.result) << c.name;
  const DateTime now = DateTime::utc(2024, 5, 1, 10, 0, 0, 700);
  // Stamps are whole seconds and must come after the previous one. Cutting 10:00:00.700 down gives
  // 10:00:00, which is before the earlier .200, so the stamp moves up to 10:00:01. Without that
  // step a new write could look stale to planLineAfterWrite.
  EXPECT_EQ(planLineStampAfter(now, DateTime::utc(2024, 5, 1, 10, 0, 0, 200)), DateTime::utc(2024, 5, 1, 10, 0, 1));
  // Here the cut-down time is already later than 9:59:58.900, so nothing is added.
  EXPECT_EQ(planLineStampAfter(now, DateTime::utc(2024, 5, 1, 9, 59, 58, 900)), DateTime::utc(2024, 5, 1, 10));
  EXPECT_EQ(planLineStampAfter(now, std::nullopt), DateTime::utc(2024, 5, 1, 10));
  EXPECT_TRUE(planLineStampAfter(now.toLocal(), std::nullopt).isUtc() == false) << "a local time stays local";
}

TEST(PlanStatusRulesTest, VisitsTheirDatesNotesAndLengths) {
  QList<TreatmentPlanItem> lines{treatmentLine(1, "Planned", "", 1), treatmentLine(1, "Planned", "", 3)};
  // The next number follows the highest one in use, so the gap at visit 2 is not filled.
  EXPECT_EQ(nextVisitNumber(lines), 4);
  EXPECT_EQ(nextVisitNumber({}), 1);

  const auto visit = [](const char* id, int n, const DateTime& start, const char* status) {
    Appointment a;
    a.id = QString::fromLatin1(id);
    a.planId = QStringLiteral("p1");
    a.visitNumber = n;
    a.startTime = start;
    a.status = QString::fromLatin1(status);
    return a;
  };
  const DateTime day = DateTime::local(2024, 6, 3, 9);
  Appointment other = visit("o", 1, day.subtract(std::chrono::hours(48)), "Scheduled");
  // This appointment is scheduled 48 hours before the plan's own visit 1, so it would take that
  // slot if the plan id were not compared.
  other.planId = QStringLiteral("p2");
  const auto dates = scheduledVisitDates({visit("c", 1, day.subtract(std::chrono::hours(24)), "Cancelled"),
                                          visit("s", 1, day, "Scheduled"), visit("d", 2, day, "Completed"), other},
                                         QStringLiteral("p1"));
  // The cancelled appointment is earlier than the scheduled one yet does not displace it, and the
  // completed visit 2 gets no date.
  EXPECT_EQ(dates, (QMap<int, DateTime>{{1, day}}));

  TreatmentPlanItem crown = treatmentLine(1, "Planned", "");
  crown.description = QStringLiteral(" Crown ");
  crown.toothNumber = 16;
  TreatmentPlanItem scaling = treatmentLine(1, "Planned", "");
  scaling.description = QStringLiteral("Scaling & polishing");
  TreatmentPlanItem blank = treatmentLine(1, "Planned", "");
  // Descriptions are trimmed, a line without one is skipped and leaves no empty separator behind,
  // and the tooth is added only where there is one. The flag changes the separator to the Persian
  // comma, not the digits.
  EXPECT_EQ(visitProcedureNote({crown, blank, scaling}, false), u"Crown #16 · Scaling & polishing");
  EXPECT_EQ(visitProcedureNote({crown, scaling}, true), u"Crown #16، Scaling & polishing");

  const auto coded = [](const char* code, int n) {
    QList<TreatmentPlanItem> out;
    for (int i = 0; i < n; ++i) {
      TreatmentPlanItem l;
      l.procedureCode = QString::fromLatin1(code);
      out.append(l);
    }
    return out;
  };
  // A visit without lines still gets 60 minutes, so a booking never starts from a length of zero.
  EXPECT_EQ(estimateVisitMinutes({}), 60);
  EXPECT_EQ(estimateVisitMinutes(coded("D0120", 1)), 30) << "15 minutes count 30";
  // Nine times 45 would be 405 minutes, which the upper limit cuts to 240.
  EXPECT_EQ(estimateVisitMinutes(coded("D2392", 9)), 240) << "nine of 45 minutes are held at 240";
  EXPECT_EQ(estimateVisitMinutes(coded("CU-1234abcd", 2)), 60) << "codes the built-in list lacks count 30";
}

TEST(PlanStatusRulesTest, APlannedLineIsRetiredByCompletedWorkThatSettledItsStruckFinding) {
  TreatmentPlanItem filling = treatmentLine(200, "Planned", "Undecided");
  filling.id = QStringLiteral("l1");
  filling.toothNumber = 36;
  filling.procedureCode = QStringLiteral("D2391");
  // Tooth 36 is fixed to match the planned filling, so surface, status, condition and date are
  // what the cases can vary.
  const auto record = [](const char* id, const char* condition, const char* status, const char* surface, int day) {
    ClinicalRecord r;
    r.id = QString::fromLatin1(id);
    r.toothNumber = 36;
    r.conditionCode = QString::fromLatin1(condition);
    r.status = QString::fromLatin1(status);
    r.surfaceId = QString::fromLatin1(surface);
    r.dateRecorded = DateTime::local(2024, 5, day);
    return r;
  };
  const ClinicalRecord caries = record("c", "CARIES", "PLANNED", "O", 1);
  const ClinicalRecord amalgam = record("a", "AMALGAM", "COMPLETED", "O", 3);
  // The caries was struck and an amalgam on the same surface completed: the composite line is obsolete.
  const std::vector<ChartedRecord> struck{{caries, DateTime::local(2024, 5, 3)}, {amalgam, std::nullopt}};
  // Each charted record is paired with the time it was struck, or with nothing while it is live.
  // The result names the completed work that made the line obsolete, here the amalgam "a", not the
  // struck caries.
  const auto retired = retiredPlanLines({filling}, struck);
  ASSERT_EQ(retired.size(), 1);
  EXPECT_EQ(retired[0].record.id, "a");
  // While the caries is still live and pending the line stays.
  EXPECT_TRUE(retiredPlanLines({filling}, {{caries, std::nullopt}, {amalgam, std::nullopt}}).isEmpty());
  // A declined line, or one under way, is not retired.
  TreatmentPlanItem declined = filling;
  // Each copy changes one field from the filling that was retired above, so the refusal can only
  // come from that field.
  declined.acceptance = QStringLiteral("Declined");
  TreatmentPlanItem started = filling;
  started.status = QStringLiteral("In-Progress");
  EXPECT_TRUE(retiredPlanLines({declined, started}, struck).isEmpty());
}

}  // namespace
}  // namespace qiv

namespace qiv {
namespace {

TEST(PlanScreenRulesTest, NewLinesJoinTheEarliestOpenVisitNotBookedYet) {
  // The date is the same for each booked visit, because the table varies only which visit numbers
  // are booked.
  const DateTime booked = DateTime::utc(2026, 12, 20, 9, 0);
  struct Case {
    const char* what;
    QList<TreatmentPlanItem> lines;
    QList<int> bookedVisits;
    int visit;
  };
  // A line is open unless it is declined or completed, so the In-Progress line in the third case
  // still makes visit 2 a candidate. When no line is open, completed work pushes new lines past
  // the highest visit, 3 + 1 = 4. If everything was declined, the lowest visit is used again,
  // whatever order the lines came in.
  const QList<Case> cases{
      {"an empty plan", {}, {}, 1},
      {"the earliest open visit",
       {treatmentLine(1, "Planned", "Undecided", 2), treatmentLine(1, "Planned", "Accepted", 3)},
       {},
       2},
      {"a booked visit is passed over",
       {treatmentLine(1, "Planned", "Undecided", 1), treatmentLine(1, "In-Progress", "Undecided", 2)},
       {1},
       2},
      {"every open visit booked: the lowest open one",
       {treatmentLine(1, "Planned", "Undecided", 2), treatmentLine(1, "Planned", "Undecided", 3)},
       {2, 3},
       2},
      {"declined and completed lines are not open",
       {treatmentLine(1, "Planned", "Declined", 1), treatmentLine(1, "Completed", "Accepted", 2),
        treatmentLine(1, "Planned", "Undecided", 4)},
       {},
       4},
      {"only completed work: a new visit after it",
       {treatmentLine(1, "Completed", "Accepted", 1), treatmentLine(1, "Completed", "Accepted", 3)},
       {},
       4},
      {"declined throughout: the lowest visit",
       {treatmentLine(1, "Planned", "Declined", 3), treatmentLine(1, "Planned", "Declined", 2)},
       {},
       2},
  };
  for (const Case& c : cases) {
    QMap<int, DateTime> scheduled;
    for (int v : c.bookedVisits) scheduled.insert(v, booked);
    EXPECT_EQ(visitForNewLines(c.lines, scheduled), c.visit) << c.what;
  }
  // Only the visit number is rewritten. The lines keep their order and their ids.
  const QList<TreatmentPlanItem> moved = inVisit(
      {treatmentLine(1, "Planned", "Undecided", 1, 0, "a"), treatmentLine(2, "Planned", "Undecided", 3, 1, "b")}, 5);
  ASSERT_EQ(moved.size(), 2);
  EXPECT_EQ(moved[0].visitNumber, 5);
  EXPECT_EQ(moved[1].visitNumber, 5);
  EXPECT_EQ(moved[1].id, u"b");
}

TEST(PlanScreenRulesTest, UnpricedAndEstimatedLinesLeaveDeclinedWorkOut) {
  const QList<TreatmentPlanItem> lines{treatmentLine(0, "Planned", "Undecided", 1, 0, "free"),
                                       treatmentLine(0, "Planned", "Declined", 1, 1, "declined-free"),
                                       treatmentLine(0, "Completed", "Accepted", 1, 2, "done-free"),
                                       treatmentLine(300, "In-Progress", "Undecided", 1, 3, "started"),
                                       treatmentLine(500, "Planned", "Declined", 1, 4, "declined")};
  EXPECT_TRUE(isUnpricedLine(lines[0]));
  EXPECT_FALSE(isUnpricedLine(lines[1]));
  EXPECT_TRUE(isUnpricedLine(lines[2])) << "a completed line without a fee still has none";
  // The free planned line and the free completed one are counted; the declined one is not, since
  // nobody needs to price work that was refused.
  EXPECT_EQ(unpricedLineCount(lines), 2);
  const QList<EstimateLine> estimated = planEstimateLines(lines);
  // Completed work is left out here although it counts as unpriced above, so "done-free" is
  // missing. The unpriced planned line stays in with its zero fee.
  ASSERT_EQ(estimated.size(), 2);
  // The source id uses the same "tp-" prefix as the charge that completionCharge posts for a line.
  EXPECT_EQ(estimated[0].sourceId, u"tp-free");
  EXPECT_EQ(estimated[1].sourceId, u"tp-started");
  EXPECT_DOUBLE_EQ(estimated[1].fee, 300);
}

// The id is built from tooth and condition, so two findings share an id only if both are the same.
ClinicalRecord planAfterFinding(int tooth, const char* condition, const char* status) {
  ClinicalRecord r;
  r.id = QStringLiteral("%1-%2").arg(tooth).arg(QString::fromLatin1(condition));
  r.toothNumber = tooth;
  r.conditionCode = QString::fromLatin1(condition);
  r.status = QString::fromLatin1(status);
  return r;
}

TEST(PlanScreenRulesTest, TheChartAfterThePlanDoesOnlyThePlansOwnPendingWork) {
  TreatmentPlanItem on36 = treatmentLine(100, "Planned", "Accepted");
  on36.toothNumber = 36;
  TreatmentPlanItem declined14 = treatmentLine(100, "Planned", "Declined");
  declined14.toothNumber = 14;
  const std::vector<ClinicalRecord> chart{planAfterFinding(36, "FILLING", "PLANNED"),
                                          planAfterFinding(14, "FILLING", "PLANNED"),
                                          planAfterFinding(21, "CROWN", "COMPLETED")};
  // No pending finding on a tooth the plan treats: the plan changes nothing.
  EXPECT_FALSE(planAfterRecords(chart, {declined14}).has_value());
  // With no tooth there is nothing on the chart to match, so the caller gets an empty optional
  // rather than an unchanged copy of the chart.
  EXPECT_FALSE(planAfterRecords(chart, {treatmentLine(100, "Planned", "Accepted")}).has_value())
      << "a line without a tooth";
  // Only the accepted line on 36 takes effect. The declined line on 14 is passed in as well, to
  // show that it does not complete that tooth's filling.
  const auto after = planAfterRecords(chart, {on36, declined14});
  ASSERT_TRUE(after.has_value());
  // The other tooth's pending work is still pending, after the rest.
  ASSERT_FALSE(after->empty());
  // The finding on 14 stood before the completed crown on 21 in the input, so work still pending
  // has been moved to the end.
  EXPECT_EQ(after->back().toothNumber, 14);
  EXPECT_TRUE(ChartPresentation::isPending(after->back()));
  for (const ClinicalRecord& r : *after)
    if (r.toothNumber == 36) EXPECT_FALSE(ChartPresentation::isPending(r)) << r.status.toStdString();
}

}  // namespace
}  // namespace qiv
