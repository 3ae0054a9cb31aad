// The alert rules as pure functions: which inputs qualify per kind, the keys,
// labels and args they carry, and the clinic's days read in the clinic's zone
// (Tehran here, whatever the device's zone), across the clinic's midnight.

#include "domain/alerts/alert_rules.h"
#include "core/utils/clinic_clock.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QScopeGuard>

namespace qiv {
namespace {

using namespace alert_rules;
using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

// 21:00 UTC is 00:30 of the next day in Tehran (+03:30): the clinic's today
// is 6 March while a device in UTC still has the 5th.
const DateTime kRulesNow = DateTime::utc(2024, 3, 5, 21, 0);

// Puts the clinic in Tehran for the length of each test, so the results do not depend on the zone
// of the machine that runs them. The rules read the zone through ClinicClock, which is shared
// state.
class AlertRules : public ::testing::Test {
 protected:
  void SetUp() override {
    ClinicClock::setZoneProvider([] { return QStringLiteral("Asia/Tehran"); });
  }
  // The provider is shared by the whole process. Without the reset, a later test would still find
  // its clinic in Tehran.
  void TearDown() override { ClinicClock::setZoneProvider(nullptr); }
  // An instant given on the clinic's wall clock.
  static DateTime tehran(int month, int day, int hour, int minute = 0) {
    // The local value only carries the numbers of the wall clock; instant() turns them into the
    // moment at which the clinic's clock shows them. So tehran(3, 6, 0, 30) is 21:00 UTC on 5
    // March, the same moment as kRulesNow.
    return ClinicClock::instant(DateTime::local(2024, month, day, hour, minute));
  }
};

// A quantity equal to the reorder level already alerts, as 5/5 shows, and 6/5 does not. Zero or
// less in stock is critical. With a reorder level of 0 there is no alert even at quantity 0.
TEST_F(AlertRules, LowStockAlertsAtOrBelowTheReorderLevelAndCriticalWhenOut) {
  struct Case {
    qint64 quantity, reorder;
    bool alerts, critical;
  };
  for (const Case c : {Case{5, 5, true, false}, Case{0, 3, true, true}, Case{-2, 3, true, true},
                       Case{0, 0, false, false}, Case{6, 5, false, false}}) {
    const auto drafts = lowStockAlerts({{"item-1", "Gloves", c.quantity, c.reorder, "  box "}});
    // This must stop the test on a wrong count, because front() on an empty vector is undefined.
    ASSERT_EQ(drafts.size(), c.alerts ? 1u : 0u) << c.quantity << "/" << c.reorder;
    if (!c.alerts) continue;
    const AlertDraft& d = drafts.front();
    EXPECT_EQ(d.dedupeKey, "low_stock:item-1");
    EXPECT_EQ(d.entityId, "item-1");
    EXPECT_EQ(d.patientId, std::nullopt);
    EXPECT_EQ(d.label, "Gloves");
    EXPECT_EQ(d.args["quantity"], c.quantity);
    EXPECT_EQ(d.args["reorderLevel"], c.reorder);
    EXPECT_EQ(d.args["unit"], "box");
    // The key is present only for critical items and is not written as false otherwise, so readers
    // have to test for its presence.
    EXPECT_EQ(d.args.contains("critical"), c.critical);
  }
  // The unit is trimmed first, and one that is blank after that is left out of the args.
  EXPECT_FALSE(lowStockAlerts({{"i", "n", 1, 2, "  "}}).front().args.contains("unit"));
}

// Two visits of one chair whose times overlap are one alert, keyed by both
// visits in the same order whichever device reads them, however they were
// listed; touching, another chair's and past visits are no clash.
TEST_F(AlertRules, TwoVisitsOfOneChairAtOneTimeAreOneAlertTheSameOnEveryDevice) {
  const DateTime at = tehran(3, 6, 10, 0);
  // Times are given as offsets from 10:00 on 6 March, so each case shows its overlap directly. The
  // accepted list names the visits this one was knowingly booked over.
  const auto visit = [&](const char* id, const char* chair, Micros from, Micros length, const char* name,
                         QStringList accepted = {}) {
    return ChairVisitInput{id, chair, at.add(from), at.add(from + length), name, accepted};
  };
  struct Case {
    const char* name;
    std::vector<ChairVisitInput> visits;
    QStringList keys;
  };
  // Intervals include their start and not their end: 0-30 and 20-50 clash, 0-30 and 30-60 do not.
  // Three visits in one slot give three pairs and so three alerts. An accepted overlap silences
  // that one pair: the third visit still clashes with both of the others.
  const Case cases[] = {
      {"one slot, two desks",
       {visit("v-b", "Op 1", minutes(0), minutes(30), "Ali"), visit("v-a", "Op 1", minutes(0), minutes(30), "Sara")},
       {"double_booked:v-a:v-b"}},
      {"listed the other way",
       {visit("v-a", "Op 1", minutes(0), minutes(30), "Sara"), visit("v-b", "Op 1", minutes(0), minutes(30), "Ali")},
       {"double_booked:v-a:v-b"}},
      {"overlapping by ten minutes",
       {visit("v-a", "Op 1", minutes(0), minutes(30), "Sara"), visit("v-b", "Op 1", minutes(20), minutes(30), "Ali")},
       {"double_booked:v-a:v-b"}},
      {"one ends as the next starts",
       {visit("v-a", "Op 1", minutes(0), minutes(30), "Sara"), visit("v-b", "Op 1", minutes(30), minutes(30), "Ali")},
       {}},
      {"two chairs",
       {visit("v-a", "Op 1", minutes(0), minutes(30), "Sara"), visit("v-b", "Op 2", minutes(0), minutes(30), "Ali")},
       {}},
      {"three in one slot",
       {visit("v-a", "Op 1", minutes(0), minutes(30), "Sara"), visit("v-b", "Op 1", minutes(0), minutes(30), "Ali"),
        visit("v-c", "Op 1", minutes(10), minutes(10), "Mina")},
       {"double_booked:v-a:v-b", "double_booked:v-a:v-c", "double_booked:v-b:v-c"}},
      {"the later one booked over the other on purpose",
       {visit("v-a", "Op 1", minutes(0), minutes(30), "Sara"),
        visit("v-b", "Op 1", minutes(0), minutes(30), "Ali", {"v-a"})},
       {}},
      {"booked on purpose over one, a third booked apart",
       {visit("v-a", "Op 1", minutes(0), minutes(30), "Sara"),
        visit("v-b", "Op 1", minutes(0), minutes(30), "Ali", {"v-a"}),
        visit("v-c", "Op 1", minutes(10), minutes(10), "Mina")},
       {"double_booked:v-a:v-c", "double_booked:v-b:v-c"}},
      {"over before now",
       {visit("v-a", "Op 1", -hours(48), minutes(30), "Sara"), visit("v-b", "Op 1", -hours(48), minutes(30), "Ali")},
       {}},
  };
  // Now is a day before the visits, so they lie ahead. Those placed at -48 hours ended 23.5 hours
  // before it.
  const DateTime now = at.subtract(hours(24));
  for (const Case& c : cases) {
    QStringList keys;
    for (const AlertDraft& d : doubleBookedAlerts(c.visits, now)) keys << d.dedupeKey;
    // Sorting both sides the same way means the order of the drafts is not part of what is
    // checked; the expected lists are already in sorted order.
    keys.sort();
    EXPECT_EQ(keys, c.keys) << c.name;
  }
  // Takes the case with the ten-minute overlap by its index, so rows added to the table belong
  // after it.
  const AlertDraft d = doubleBookedAlerts(cases[2].visits, now).front();
  EXPECT_EQ(d.kind, AlertKind::doubleBooked);
  EXPECT_EQ(d.label, "Op 1");
  EXPECT_EQ(d.entityId, "v-a");
  // The alert starts where the overlap starts, at 10:20, and not at the 10:00 start of the first
  // visit.
  EXPECT_EQ(d.args["startIso"], at.add(minutes(20)).toIso8601String().toStdString());
  EXPECT_EQ(d.args["first"], "Sara");
  EXPECT_EQ(d.args["second"], "Ali");
}

// A cancelled visit is worth an alert while its slot can still be filled: it has to start after
// now, no later than 14 days on, and the chair must not have been booked again for that time.
TEST_F(AlertRules, CancelledVisitsAlertInTheNextFourteenDaysUnlessTheChairWasRebooked) {
  const Micros fourteenDays = hours(24 * 14);
  struct Case {
    const char* name;
    DateTime start;
    bool alerts;
  };
  // The far end is inclusive and the near end is not: exactly 14 days ahead alerts, while a visit
  // that starts right now does not.
  for (const Case& c : {Case{"exactly 14 days", kRulesNow.add(fourteenDays), true},
                        Case{"a second later", kRulesNow.add(fourteenDays + seconds(1)), false},
                        Case{"a minute ago", kRulesNow.subtract(minutes(1)), false}, Case{"now", kRulesNow, false}}) {
    // The chair is blank and no slots are booked, so the start time alone decides here.
    const auto drafts =
        cancelledVisitAlerts({{"ap-1", c.start, "p-1", "Sara", c.start.add(minutes(30)), ""}}, {}, kRulesNow);
    EXPECT_EQ(drafts.size(), c.alerts ? 1u : 0u) << c.name;
  }

  const DateTime start = tehran(3, 6, 10, 15);
  // The chair is padded with blanks on purpose: it has to match "chair-1" below, so it is trimmed
  // before the comparison.
  const CancelledVisitInput cancelled{"ap-1", start, "p-1", "Sara", start.add(minutes(30)), " chair-1 "};
  struct Refill {
    const char* name;
    BookedSlotInput booked;
    bool refilled;
  };
  // The cancelled visit runs from 10:15 to 10:45. A booking from 10:25 to 10:55 overlaps it and
  // counts as a refill, though it does not cover the whole slot. One from 9:45 to 10:15 only
  // touches it.
  for (const Refill& r :
       {Refill{"same chair, ten minutes in", {"chair-1", start.add(minutes(10)), start.add(minutes(40))}, true},
        Refill{"another chair", {"chair-2", start.add(minutes(10)), start.add(minutes(40))}, false},
        Refill{"ends at the start", {"chair-1", start.subtract(minutes(30)), start}, false}}) {
    // The helper and the rule are checked on the same input, so the rule has to drop just those
    // visits that the helper calls refilled.
    EXPECT_EQ(slotRefilled(cancelled, {r.booked}), r.refilled) << r.name;
    EXPECT_EQ(cancelledVisitAlerts({cancelled}, {r.booked}, kRulesNow).size(), r.refilled ? 0u : 1u) << r.name;
  }
  // A blank chair is never refilled; an end not after the start counts as 60 s.
  EXPECT_FALSE(slotRefilled({"x", start, "", "", start.add(hours(1)), "  "}, {{"", start, start.add(hours(1))}}));
  // The end equals the start, so the visit would overlap nothing. Counted as 60 seconds it is hit
  // by a booking 59 seconds in, and a booking at 60 seconds only touches its end.
  const CancelledVisitInput zero{"ap-2", start, "p", "n", start, "chair-1"};
  EXPECT_TRUE(slotRefilled(zero, {{"chair-1", start.add(seconds(59)), start.add(hours(1))}}));
  EXPECT_FALSE(slotRefilled(zero, {{"chair-1", start.add(seconds(60)), start.add(hours(1))}}));

  const AlertDraft d = cancelledVisitAlerts({cancelled}, {}, kRulesNow).front();
  EXPECT_EQ(d.kind, AlertKind::appointmentCancelled);
  EXPECT_EQ(d.dedupeKey, "appointment_cancelled:ap-1");
  EXPECT_EQ(d.entityId, "ap-1");
  EXPECT_EQ(d.patientId, "p-1");
  EXPECT_EQ(d.label, "Sara");
  EXPECT_EQ(d.args["startIso"], start.toIso8601String().toStdString());
  // 615 minutes after the clinic's midnight. Read in UTC the same moment is 06:45, which would
  // give 405.
  EXPECT_EQ(d.args["minutes"], 10 * 60 + 15);  // the clinic's wall clock, not the device's
}

// This rule takes no current time, so a request does not age out. A walk-in without a patient
// record gets a draft with no patientId but keeps its label.
TEST_F(AlertRules, UrgentRequestsAlwaysAlertWithTheirWaitAndTrimmedReason) {
  // The 250 microseconds must survive in the ISO text below, which a format that stops at
  // milliseconds would cut off.
  const DateTime since = DateTime::utc(2024, 3, 5, 8, 0, 0, 0, 250);
  const auto drafts = urgentRequestAlerts(
      {{"r-1", since, std::nullopt, "Walk-in", "  toothache "}, {"r-2", since, QString("p-2"), "Ali", " "}});
  ASSERT_EQ(drafts.size(), 2u);
  EXPECT_EQ(drafts[0].dedupeKey, "urgent_request:r-1");
  EXPECT_EQ(drafts[0].patientId, std::nullopt);
  EXPECT_EQ(drafts[0].label, "Walk-in");
  // The args are compared whole, so a key added to this alert fails here.
  EXPECT_EQ(drafts[0].args, (Json{{"waitingSinceIso", "2024-03-05T08:00:00.000250Z"}, {"reason", "toothache"}}));
  EXPECT_EQ(drafts[1].patientId, "p-2");
  EXPECT_FALSE(drafts[1].args.contains("reason"));
}

// There are two reasons to alert: the case is due back on a later day than the visit, or its day
// has passed. Days are compared and not hours, so a case due on the visit's own day is in time.
TEST_F(AlertRules, LabCasesAlertWhenTheyWillMissTheVisitOrAreOverdue) {
  const DateTime visit = tehran(3, 8, 10);
  struct Case {
    const char* name;
    DateTime expected;
    DateTime nextVisit;
    bool alerts, overdue;
  };
  // The clinic's today is 6 March and the visit is on the 8th. Expected on the 9th is too late for
  // it; expected on the 5th is overdue although the visit is still ahead; expected on the 6th is
  // neither. Once the visit has started there is no alert, even for a case expected after it.
  for (const Case& c : {Case{"back the day after the visit", DateTime::local(2024, 3, 9), visit, true, false},
                        Case{"back on the visit day", DateTime::local(2024, 3, 8), visit, false, false},
                        Case{"expected yesterday", DateTime::local(2024, 3, 5), visit, true, true},
                        Case{"expected today", DateTime::local(2024, 3, 6), visit, false, false},
                        Case{"visit already started", DateTime::local(2024, 3, 9), kRulesNow, false, false}}) {
    const auto drafts =
        labCaseLateAlerts({{"lc-1", c.expected, c.nextVisit, QString("p-1"), "Sara", " Lab A "}}, kRulesNow);
    ASSERT_EQ(drafts.size(), c.alerts ? 1u : 0u) << c.name;
    if (!c.alerts) continue;
    EXPECT_EQ(drafts[0].dedupeKey, "lab_case_late:lc-1");
    EXPECT_EQ(drafts[0].args["lab"], "Lab A");
    EXPECT_EQ(drafts[0].args["appointmentIso"], c.nextVisit.toIso8601String().toStdString());
    // As with critical stock, overdue is a key that is there or not, so a case that will merely
    // miss the visit has no such key.
    EXPECT_EQ(drafts[0].args.contains("overdue"), c.overdue) << c.name;
  }
}

TEST_F(AlertRules, UnconfirmedVisitsCountTheNextWorkingClinicDay) {
  // The clinic's today is Wednesday 6 March: Thursday 7th, Friday 8th, Saturday 9th follow.
  const DateTime thursday = tehran(3, 7, 9), saturday = tehran(3, 9, 11);
  // The last visit is at 00:00 on Sunday the 10th, the first moment after Saturday. It must stay
  // out of Saturday's count, which is 2, from 11:00 and 13:00.
  const std::vector<UnconfirmedVisitInput> visits{{thursday}, {saturday}, {saturday.add(hours(2))}, {tehran(3, 10, 0)}};
  struct Case {
    const char* name;
    WorksOn worksOn;
    std::optional<QString> key;
    qint64 count;
  };
  const WorksOn everyDay = [](int) { return true; };
  // Weekdays are numbered from Monday as 1, so 6 is Saturday and 7 is Sunday.
  const WorksOn saturdayOnly = [](int weekday) { return weekday == 6; };
  const WorksOn sundayOnly = [](int weekday) { return weekday == 7; };
  // The search for a working day covers the three days after today. With Saturday work it passes
  // over Thursday and Friday. With Sunday work all three days are closed and there is no draft,
  // although a visit stands on Sunday the 10th. The key holds the day that was found and not
  // tomorrow's date.
  for (const Case& c : {Case{"open tomorrow", everyDay, QString("unconfirmed_tomorrow:2024-03-07"), 1},
                        Case{"two days closed", saturdayOnly, QString("unconfirmed_tomorrow:2024-03-09"), 2},
                        Case{"three days closed", sundayOnly, std::nullopt, 0}}) {
    const auto drafts = unconfirmedTomorrowAlerts(visits, kRulesNow, c.worksOn);
    ASSERT_EQ(drafts.size(), c.key ? 1u : 0u) << c.name;
    if (!c.key) continue;
    EXPECT_EQ(drafts[0].dedupeKey, *c.key) << c.name;
    EXPECT_EQ(drafts[0].args["count"], c.count) << c.name;
    EXPECT_EQ(drafts[0].label, "");
  }
  // The day is written as the clinic's midnight without a zone suffix, since it names a calendar
  // day and not a moment.
  EXPECT_EQ(unconfirmedTomorrowAlerts(visits, kRulesNow, saturdayOnly)[0].args["dateIso"], "2024-03-09T00:00:00.000");
  EXPECT_TRUE(unconfirmedTomorrowAlerts({}, kRulesNow, everyDay).empty());
  // Thursday is a working day with nothing to confirm, so there is no alert. The rule does not go
  // on to Friday, where the visit is.
  EXPECT_TRUE(unconfirmedTomorrowAlerts({{tehran(3, 8, 9)}}, kRulesNow, everyDay).empty());
  // Month ends roll over.
  EXPECT_EQ(nextWorkingDay(tehran(2, 29, 12), everyDay), DateTime::local(2024, 3, 1));
}

// Flags are first put in order and freed of repeats for one patient; then the patient's visits of
// today are folded into one draft.
TEST_F(AlertRules, MedicalWarningsOfTodaysPatientsGiveOneAlertPerPatient) {
  const std::vector<MedicalFlagInput> flags{{"B", "warning"},  {" A ", "critical"}, {"C", "info"},
                                            {"B ", "warning"}, {" ", "critical"},   {"D", "other"}};
  // Critical flags come first. "B " equals "B" after trimming and is listed once, the blank label
  // is dropped, and so is the "info" flag. A severity the rule does not know, such as "other", is
  // kept.
  EXPECT_EQ(orderMedicalFlags(flags), (QStringList{"A", "B", "D"}));

  const DateTime early = tehran(3, 6, 9), late = tehran(3, 6, 15);
  // p-1 comes twice today and gets one draft with the earlier start. p-2 has nothing above info.
  // p-3 comes at 00:00 on the 7th, which is already tomorrow. p-4 came at 00:00 on the 6th, half
  // an hour before now, and still counts as today.
  const auto drafts = medicalAlertTodayAlerts({{"p-1", early, "Sara", {{"A", "critical"}, {"B", "warning"}}},
                                               {"p-1", late, "Sara", {{"A", "critical"}}},
                                               {"p-2", early, "Ali", {{"C", "info"}}},
                                               {"p-3", tehran(3, 7, 0), "Reza", {{"E", "warning"}}},
                                               {"p-4", tehran(3, 6, 0), "Mina", {{"F", "warning"}}}},
                                              kRulesNow);
  ASSERT_EQ(drafts.size(), 2u);
  // The key holds the clinic's day, so the same patient gets a new alert on another day.
  EXPECT_EQ(drafts[0].dedupeKey, "medical_alert_today:2024-03-06:p-1");
  EXPECT_EQ(drafts[0].entityId, "p-1");
  EXPECT_EQ(drafts[0].args["alerts"], "A \u00B7 B");
  EXPECT_EQ(drafts[0].args["startIso"], early.toIso8601String().toStdString());
  EXPECT_EQ(drafts[0].args["critical"], true);
  EXPECT_EQ(drafts[1].patientId, "p-4");  // from the clinic's midnight on
  EXPECT_FALSE(drafts[1].args.contains("critical"));
}

// Only interviews that started on the clinic's today count. The tier is part of the key, so an
// interview that turns from today into emergency gives a new alert and not a change to the old
// one.
TEST_F(AlertRules, UrgentInterviewsAndProblemsOfTodayCarryTheirTierAndProvider) {
  InterviewUrgentInput interview{"iv-1", "p-1", tehran(3, 6, 0, 10), false, "Sara", QString(" dr-1 "), std::nullopt};
  auto today = interviewUrgentAlerts({interview}, kRulesNow);
  ASSERT_EQ(today.size(), 1u);
  EXPECT_EQ(today[0].dedupeKey, "interview_urgent:iv-1:today");
  // The provider is trimmed, and there is no critical key at this tier.
  EXPECT_EQ(today[0].args,
            (Json{{"tier", "today"}, {"startIso", interview.startedAt.toIso8601String()}, {"providerId", "dr-1"}}));
  interview.emergency = true;
  // The reason is merged into the args after the rule's own keys, so its tier replaces the one
  // there. The key below still ends in "emergency", as it is built from the flag and not from the
  // args.
  interview.reason = Json{{"rules", "bleeding"}, {"tier", "overwritten"}};
  const auto emergency = interviewUrgentAlerts({interview}, kRulesNow);
  EXPECT_EQ(emergency[0].dedupeKey, "interview_urgent:iv-1:emergency");
  EXPECT_EQ(emergency[0].args["critical"], true);
  EXPECT_EQ(emergency[0].args["rules"], "bleeding");
  EXPECT_EQ(emergency[0].args["tier"], "overwritten");
  // This is 20:29 UTC on 5 March, the same UTC day as now. Only the clinic's zone makes it
  // yesterday, so a rule that compared UTC days would alert here.
  interview.startedAt = tehran(3, 5, 23, 59);  // yesterday on the clinic's clock
  EXPECT_TRUE(interviewUrgentAlerts({interview}, kRulesNow).empty());

  // The second problem is from 23:00 on the clinic's yesterday and is dropped. The first has a
  // blank provider, which is treated like a missing one.
  const auto problems = interviewProblemAlerts({{"iv-1", "p-1", "t-1", "pain", tehran(3, 6, 0, 5), "Sara", QString()},
                                                {"iv-2", "p-2", "t-2", "pain", tehran(3, 5, 23), "Ali", std::nullopt}},
                                               kRulesNow);
  ASSERT_EQ(problems.size(), 1u);
  // The key comes from the problem and the entity from the interview, so two problems of one
  // interview are two alerts that point to the same place.
  EXPECT_EQ(problems[0].dedupeKey, "interview_problem:t-1");
  EXPECT_EQ(problems[0].entityId, "iv-1");
  EXPECT_FALSE(problems[0].args.contains("providerId"));
  EXPECT_EQ(problems[0].args["category"], "pain");
}

TEST_F(AlertRules, CountRulesGiveOneDraftOrNone) {
  // All five drafts are counted, the one with a blank provider too. The provider ids are trimmed,
  // freed of repeats and sorted, so the same drafts in another order give the same args.
  const auto rx = orphanedRxAlerts({{{"b"}}, {{" a"}}, {{""}}, {{"a"}}, {{"c"}}});
  ASSERT_EQ(rx.size(), 1u);
  EXPECT_EQ(rx[0].dedupeKey, "orphaned_rx_drafts");
  EXPECT_EQ(rx[0].args, (Json{{"count", 5}, {"providerIds", "a,b,c"}}));
  // A draft without a provider still counts, and the providerIds key is left out when there is no
  // id to list.
  EXPECT_EQ(orphanedRxAlerts(std::vector<OrphanedRxInput>{OrphanedRxInput{}})[0].args, (Json{{"count", 1}}));
  EXPECT_TRUE(orphanedRxAlerts({}).empty());

  // The first flag marks a follow-up as overdue, the second marks one with a problem. f-2 has both
  // and so shows up in both rules; f-3 has neither.
  const std::vector<FollowUpAlertInput> followUps{{"f-1", true, false, QString("p-1"), "Sara", std::nullopt},
                                                  {"f-2", true, true, QString("p-2"), "Ali", QString(" dr ")},
                                                  {"f-3", false, false, std::nullopt, "", std::nullopt}};
  const auto overdue = followUpOverdueAlerts(followUps, kRulesNow);
  ASSERT_EQ(overdue.size(), 1u);
  // Overdue follow-ups share one draft per clinic day, with their number in the args. Problems get
  // a draft each, keyed by the follow-up.
  EXPECT_EQ(overdue[0].dedupeKey, "follow_ups_overdue:2024-03-06");
  EXPECT_EQ(overdue[0].args, (Json{{"count", 2}, {"dateIso", "2024-03-06T00:00:00.000"}}));
  EXPECT_TRUE(followUpOverdueAlerts({followUps[2]}, kRulesNow).empty());
  const auto problems = followUpProblemAlerts(followUps);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].dedupeKey, "follow_up_problem:f-2");
  EXPECT_EQ(problems[0].args, (Json{{"providerId", "dr"}}));
}

// A reply that is exactly seven days old still alerts, and one microsecond more ends it. There is
// no upper limit: a message stamped an hour ahead, as a clock that runs fast would give, alerts
// too.
TEST_F(AlertRules, TeamRepliesOfTheLastSevenDaysAlert) {
  const Micros week = hours(24 * 7);
  struct Case {
    const char* name;
    DateTime sent;
    bool fromTeam, alerts;
  };
  for (const Case& c : {Case{"exactly seven days", kRulesNow.subtract(week), true, true},
                        Case{"a moment more", kRulesNow.subtract(week + Micros(1)), true, false},
                        Case{"in the future", kRulesNow.add(hours(1)), true, true},
                        Case{"the clinic's own", kRulesNow, false, false}}) {
    const auto drafts = supportReplyAlerts({{"t-1", "m-1", c.fromTeam, c.sent, 42, "Printer"}}, kRulesNow);
    ASSERT_EQ(drafts.size(), c.alerts ? 1u : 0u) << c.name;
  }
  // The sending time is given in device time to show that the args turn it into UTC. The optional
  // number is left empty here, and its key is then missing from the args.
  const DateTime localSent = DateTime::local(2024, 3, 5, 10);
  const auto d = supportReplyAlerts({{"t-1", "m-1", true, localSent, std::nullopt, "Printer"}}, kRulesNow).front();
  // The key is the message and the entity is the request, so another reply to the same request
  // gives an alert of its own.
  EXPECT_EQ(d.dedupeKey, "support_reply:m-1");
  EXPECT_EQ(d.entityId, "t-1");
  EXPECT_EQ(d.label, "Printer");
  EXPECT_EQ(d.args, (Json{{"startIso", localSent.toUtc().toIso8601String()}}));
  EXPECT_TRUE(d.args["startIso"].get<std::string>().ends_with("Z"));
}

// Balances come in ten-thousandths of a unit, so 200000 is 20 units. The limit is checked on the
// exact amount and only then is it rounded to cents: 199999 is 19.9999 and gives no alert,
// although it would round to 20.00.
TEST_F(AlertRules, OverdueBalancesFromTwentyUnitsWithTheAmountInCents) {
  const QHash<QString, QString> names{{"p-1", "Sara"}};
  struct Case {
    qint64 tenThousandths;
    std::optional<double> amount;
  };
  // Halves round up: 200050 is 20.005 and becomes 20.01, while 200049 is 20.0049 and stays 20.00.
  // 1234567 is 123.4567 and becomes 123.46.
  for (const Case& c : {Case{199900, std::nullopt}, Case{199999, std::nullopt}, Case{200000, 20.0}, Case{200050, 20.01},
                        Case{200049, 20.0}, Case{1234567, 123.46}}) {
    const auto drafts = overdueBalanceAlerts({{"p-1", c.tenThousandths}}, names, 60);
    ASSERT_EQ(drafts.size(), c.amount ? 1u : 0u) << c.tenThousandths;
    if (!c.amount) continue;
    EXPECT_EQ(drafts[0].dedupeKey, "overdue_balance:p-1");
    EXPECT_EQ(drafts[0].label, "Sara");
    // The amount has to be a JSON floating-point number even when it is whole, as with 20.0.
    EXPECT_TRUE(drafts[0].args["amount"].is_number_float());
    EXPECT_DOUBLE_EQ(drafts[0].args["amount"].get<double>(), *c.amount);
    EXPECT_EQ(drafts[0].args["days"], 60);
  }
  // A patient whose name is not in the map still gets the alert, with an empty label.
  EXPECT_EQ(overdueBalanceAlerts({{"p-9", 300000}}, names, 30)[0].label, "");
}

// Compares a new draft with stored args and a stored label. The order of keys does not matter, and
// a whole number equals the same value with a decimal point, so amounts that come back from
// storage in the other form do not count as a change.
TEST_F(AlertRules, DraftsDifferOnlyWhenLabelOrArgsChangeAndTwentyEqualsTwentyPointZero) {
  AlertDraft d;
  d.label = "Sara";
  d.args = Json{{"amount", 20}, {"days", 60}};
  EXPECT_FALSE(d.differsFrom(Json{{"days", 60}, {"amount", 20.0}}, "Sara"));
  EXPECT_TRUE(d.differsFrom(Json{{"amount", 20}, {"days", 60}}, "Sarah"));
  // A key missing from the stored args and one added to them both count as a change, so the
  // comparison has to look both ways.
  EXPECT_TRUE(d.differsFrom(Json{{"amount", 20}}, "Sara"));
  EXPECT_TRUE(d.differsFrom(Json{{"amount", 20}, {"days", 60}, {"x", 1}}, "Sara"));
  // The text "20" is not the number 20, and stored args that are not an object at all, as in the
  // next check, differ as well.
  EXPECT_TRUE(d.differsFrom(Json{{"amount", "20"}, {"days", 60}}, "Sara"));
  EXPECT_TRUE(d.differsFrom(Json::array(), "Sara"));
}

// The facts are filled with the support reply before the urgent request, but the drafts come out
// in the fixed order of the rules, here stock, request, reply, balance.
TEST_F(AlertRules, TheSameFactsGiveTheSameDraftsInTheRulesOrder) {
  AlertFacts facts;
  facts.now = kRulesNow;
  facts.lowStock = {{"i-1", "Gloves", 0, 2, ""}};
  facts.supportReplies = {{"t-1", "m-1", true, kRulesNow, 7, "Help"}};
  facts.urgentRequests = {{"r-1", kRulesNow, std::nullopt, "Walk-in", ""}};
  // 25 units, above the limit of 20. No names are given, which does not stop the draft.
  facts.overdue = {{"p-1", 250000}};
  const WorksOn everyDay = [](int) { return true; };
  const auto first = buildAlertDrafts(facts, everyDay);
  ASSERT_EQ(first.size(), 4u);
  EXPECT_EQ(first[0].kind, AlertKind::lowStock);
  EXPECT_EQ(first[1].kind, AlertKind::urgentRequest);
  EXPECT_EQ(first[2].kind, AlertKind::supportReply);
  EXPECT_EQ(first[3].kind, AlertKind::overdueBalance);
  const auto again = buildAlertDrafts(facts, everyDay);
  EXPECT_EQ(first, again);
  // Unchanged facts must not look like a change, or a second run would treat each alert as new
  // content.
  for (size_t i = 0; i < first.size(); ++i) EXPECT_FALSE(again[i].differsFrom(first[i].args, first[i].label));
}

// Routes depend on the kind, the args and the ids alone and not on the clinic's zone, so this is a
// plain test without the fixture.
TEST(AlertRoutes, EachKindOpensItsScreenWithIdsEncoded) {
  struct Case {
    AlertKind kind;
    Json args;
    std::optional<QString> entity, patient;
    const char* route;
  };
  const Json slot{{"startIso", "2024-03-06T10:15:00.000"}};
  // Ids are trimmed, and a blank one counts as missing, which leads to the general screen. A
  // startIso that is not a date, or not text, drops the slot from the waitlist route. Ids are
  // percent-encoded: in "../admin?x=1#y" the slash, question mark, equals sign and hash are all
  // escaped, so the id stays one path segment. For followUpProblem the patient picks the route,
  // not the entity.
  const Case cases[] = {
      {AlertKind::lowStock, {}, QString(" item 7 "), std::nullopt, "/inventory?item=item%207"},
      {AlertKind::lowStock, {}, QString("   "), std::nullopt, "/inventory"},
      {AlertKind::appointmentCancelled, slot, std::nullopt, QString("p"), "/waitlist?slot=2024-03-06T10%3A15%3A00.000"},
      {AlertKind::appointmentCancelled, Json{{"startIso", "soon"}}, std::nullopt, std::nullopt, "/waitlist"},
      {AlertKind::appointmentCancelled, Json{{"startIso", 5}}, std::nullopt, std::nullopt, "/waitlist"},
      {AlertKind::urgentRequest, {}, QString("r"), QString("p"), "/waitlist"},
      {AlertKind::labCaseLate, {}, QString("l"), QString("p"), "/lab-cases"},
      {AlertKind::unconfirmedTomorrow, {}, std::nullopt, std::nullopt, "/confirmations"},
      {AlertKind::medicalAlertToday, {}, QString("p"), QString("p"), "/today"},
      {AlertKind::overdueBalance, {}, QString("e"), QString(" p-1 "), "/patients/p-1/ledger"},
      {AlertKind::overdueBalance, {}, QString("e"), std::nullopt, "/patients"},
      {AlertKind::overdueBalance,
       {},
       std::nullopt,
       QString("../admin?x=1#y"),
       "/patients/..%2Fadmin%3Fx%3D1%23y/ledger"},
      {AlertKind::interviewUrgent, {}, QString("iv-2"), QString("p-2"), "/interviews/iv-2"},
      {AlertKind::interviewUrgent, {}, std::nullopt, std::nullopt, "/board"},
      {AlertKind::interviewProblem, {}, std::nullopt, std::nullopt, "/board"},
      {AlertKind::orphanedRxDrafts, {}, std::nullopt, std::nullopt, "/prescriptions/orphaned"},
      {AlertKind::followUpsOverdue, {}, std::nullopt, std::nullopt, "/follow-ups"},
      {AlertKind::followUpProblem, {}, QString("f"), QString("p-2"), "/patients/p-2/follow-ups"},
      {AlertKind::followUpProblem, {}, QString("f"), QString(" "), "/patients"},
      {AlertKind::supportReply, {}, QString("t-9"), QString("p-1"), "/help/requests/t-9"},
      {AlertKind::supportReply, {}, std::nullopt, QString("p-1"), "/help"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AlertCatalog::routeOf(c.kind, c.args, c.entity, c.patient), QString::fromLatin1(c.route)) << c.route;
}

}  // namespace
}  // namespace qiv
