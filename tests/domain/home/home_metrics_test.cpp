/*
 * Checks the figures behind the home screen for one fixed clinic day, from choosing a persona to
 * the load of the coming days. The fixture sets the clinic's zone, and its helpers turn wall-clock
 * hours into instants and appointments. Most tests pass such appointments to HomeMetrics with the
 * closing and opening minutes and compare the blocks, gaps or totals that come back. The outputs
 * build on each other: lanes feed the open chair time, and schedule gaps feed the needs queue.
 */
#include "domain/home/home_metrics.h"
#include "core/utils/clinic_clock.h"
#include "domain/home/home_persona.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

using namespace std::chrono_literals;

// The clinic keeps Tehran's clock whatever the device's zone.
class HomeMetricsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The provider is shared static state, so it has to be set before the first call of at() and
    // reset in TearDown; otherwise the zone would carry over into later tests.
    ClinicClock::setZoneProvider([] { return QStringLiteral("Asia/Tehran"); });
  }
  void TearDown() override { ClinicClock::setZoneProvider(nullptr); }

  static DateTime day() { return DateTime::local(2026, 12, 16); }
  // Converts a clinic wall-clock time into an instant, whereas day() stays a plain calendar date.
  // Appointments and "now" use the instant, and the day argument uses the date.
  static DateTime at(int hour, int minute = 0) {
    return ClinicClock::instant(DateTime::local(2026, 12, 16, hour, minute));
  }
  static OrvaneAppt appt(const QString& id, const QString& chair, int hour, int minute, int minutes,
                         const QString& status = QStringLiteral("scheduled")) {
    return {id, chair, QStringLiteral("p-") + id, at(hour, minute), minutes, status, QStringLiteral("Name ") + id, {}};
  }
  // Reduces a lane to status and length, so that a whole day can be compared in one line; starts
  // and ids are checked separately where they matter.
  static QList<std::pair<LaneBlockStatus, int>> shape(const ChairLane& lane) {
    QList<std::pair<LaneBlockStatus, int>> out;
    for (const LaneBlock& b : lane.blocks) out.append({b.status, b.minutes});
    return out;
  }
};

TEST(HomePersonaTest, FirstMatchingRuleDecidesTheHome) {
  struct Case {
    bool owner, provider;
    UserRole role;
    // The order of the rules shows where several apply: a lab user who is also an owner gets the
    // lab home, and an owner who is also a provider gets the owner home. A manager counts as an
    // owner without the flag, and the provider flag alone makes an assistant a clinician.
    HomePersona expected;
  } cases[] = {
      {true, false, UserRole::lab, HomePersona::lab},
      {false, false, UserRole::manager, HomePersona::owner},
      {true, true, UserRole::dentist, HomePersona::owner},
      {false, false, UserRole::dentist, HomePersona::clinician},
      {false, true, UserRole::assistant, HomePersona::clinician},
      {false, false, UserRole::assistant, HomePersona::frontDesk},
      {false, false, UserRole::receptionist, HomePersona::frontDesk},
  };
  for (const Case& c : cases)
    EXPECT_EQ(homePersonaFor(c.owner, c.provider, c.role), c.expected) << int(c.role) << c.owner << c.provider;
}

TEST_F(HomeMetricsTest, UpNextPutsPatientsOnSiteFirstAndDropsVisitsThatNeverCame) {
  const DateTime now = at(12, 0);
  // At noon "late" is 61 minutes past its start and drops out, while "b", 30 minutes past, stays.
  // The completed visit is left out as well. Of the rest, "d" and "e" fall beyond the four places.
  QList<OrvaneAppt> rows{appt("late", "1", 10, 59, 30),
                         appt("chair", "1", 9, 0, 240, "in_chair"),
                         appt("done", "2", 11, 30, 30, "completed"),
                         appt("a", "2", 12, 30, 30),
                         appt("b", "2", 11, 30, 30),
                         appt("c", "3", 13, 0, 30),
                         appt("d", "3", 14, 0, 30),
                         appt("e", "3", 15, 0, 30)};
  const auto status = [](const OrvaneAppt& a) { return std::optional<QString>(a.visitStatus); };
  const auto start = [](const OrvaneAppt& a) { return a.start; };
  QStringList ids;
  for (const OrvaneAppt& a : DashboardLogic::upNext(rows, now, status, start)) ids << a.id;
  // The in-chair visit of three hours ago stays first; the one 61 minutes late is dropped.
  EXPECT_EQ(ids, (QStringList{"chair", "b", "a", "c"}));

  // With nobody on site the start time alone decides: "5" at 12:30 comes first although it is
  // listed last, and "4" at 16:00 is cut.
  rows = {appt("1", "1", 13, 0, 30), appt("2", "1", 14, 0, 30), appt("3", "1", 15, 0, 30), appt("4", "1", 16, 0, 30),
          appt("5", "1", 12, 30, 30)};
  ids.clear();
  for (const OrvaneAppt& a : DashboardLogic::upNext(rows, now, status, start)) ids << a.id;
  EXPECT_EQ(ids, (QStringList{"5", "1", "2", "3"}));
}

TEST_F(HomeMetricsTest, EmptyChairsAreOpenAroundTheBreakAndClosedOnADayOff) {
  const QStringList chairs{"1", "2"};
  // The closing minute comes before the opening minute, both counted from midnight: 1020 is 17:00
  // and 480 is 8:00, which gives 540 minutes. The flag before them marks a day off.
  auto lanes = HomeMetrics::chairLanes({}, std::nullopt, day(), false, 1020, 480, chairs);
  ASSERT_EQ(lanes.size(), 2);
  EXPECT_EQ(shape(lanes[0]), (QList<std::pair<LaneBlockStatus, int>>{{LaneBlockStatus::open, 540}}));
  EXPECT_EQ(lanes[0].blocks[0].start, at(8));

  lanes = HomeMetrics::chairLanes({}, Shift{780, 840}, day(), false, 1020, 480, chairs);
  // The break from 13:00 to 14:00 splits the day into 300, 60 and 180 minutes, which still add up
  // to 540.
  EXPECT_EQ(shape(lanes[1]),
            (QList<std::pair<LaneBlockStatus, int>>{
                {LaneBlockStatus::open, 300}, {LaneBlockStatus::closed, 60}, {LaneBlockStatus::open, 180}}));

  lanes = HomeMetrics::chairLanes({appt("x", "1", 9, 0, 60)}, std::nullopt, day(), true, 1020, 480, chairs);
  // On a day off, the chair without a visit is a single closed block.
  EXPECT_EQ(shape(lanes[1]), (QList<std::pair<LaneBlockStatus, int>>{{LaneBlockStatus::closed, 540}}));
  EXPECT_TRUE(HomeMetrics::scheduleGaps({}, std::nullopt, day(), 1020, 480, at(8), chairs).size() == 2);
}

TEST_F(HomeMetricsTest, AVisitOnAnUnlistedChairGetsAClosedLaneAndTakesTimeFromEveryChair) {
  const auto lanes =
      HomeMetrics::chairLanes({appt("x", "Surgery", 9, 0, 60)}, std::nullopt, day(), false, 1020, 480, {"1"});
  ASSERT_EQ(lanes.size(), 2);
  // A chair missing from the list gets its own lane behind the listed ones, closed except for its
  // visit, so it offers no open time itself.
  EXPECT_TRUE(lanes[1].unlisted);
  EXPECT_EQ(lanes[1].operatoryId, QStringLiteral("Surgery"));
  EXPECT_EQ(shape(lanes[1]),
            (QList<std::pair<LaneBlockStatus, int>>{
                {LaneBlockStatus::closed, 60}, {LaneBlockStatus::booked, 60}, {LaneBlockStatus::closed, 420}}));
  QList<int> free;
  for (const OpenChairTime& o : HomeMetrics::openChairTime(lanes)) free << o.block.minutes;
  // Chair 1 has no visits, yet the hour from 9:00 to 10:00 taken on the other chair is removed
  // from its 540 open minutes, leaving 60 before and 420 after.
  EXPECT_EQ(free, (QList<int>{60, 420}));
}

TEST_F(HomeMetricsTest, OverlappingAndContainedVisitsAllKeepABlock) {
  // 09:00-10:00 and 09:30-10:30: the second starts where the first ends.
  auto lanes = HomeMetrics::chairLanes({appt("a", "1", 9, 0, 60), appt("b", "1", 9, 30, 60)}, std::nullopt, day(),
                                       false, 1020, 480, {"1"});
  ASSERT_EQ(lanes[0].blocks.size(), 4);
  EXPECT_EQ(lanes[0].blocks[2].appointmentId, QStringLiteral("b"));
  EXPECT_EQ(lanes[0].blocks[2].start, at(10));
  // Visit "b" lasts until 10:30, but its first half hour is already covered by "a", so only 30 of
  // its 60 minutes are drawn.
  EXPECT_EQ(lanes[0].blocks[2].minutes, 30);
  EXPECT_EQ(lanes[0].blocks[1].overlaps, 1);
  EXPECT_EQ(lanes[0].blocks[2].overlaps, 1);

  // 09:15-09:45 inside 09:00-10:00 splits the hour around it.
  lanes = HomeMetrics::chairLanes({appt("a", "1", 9, 0, 60), appt("b", "1", 9, 15, 30)}, std::nullopt, day(), false,
                                  1020, 480, {"1"});
  QStringList ids;
  QList<int> minutes;
  for (const LaneBlock& b : lanes[0].blocks) {
    ids << b.appointmentId;
    minutes << b.minutes;
  }
  // The outer visit appears twice, before and after the inner one, so an appointment id is not
  // unique within a lane. Blocks with an empty id are open time.
  EXPECT_EQ(ids, (QStringList{"", "a", "b", "a", ""}));
  EXPECT_EQ(minutes, (QList<int>{60, 15, 30, 15, 420}));

  // An exact duplicate takes the second half.
  lanes = HomeMetrics::chairLanes({appt("a", "1", 9, 0, 60), appt("b", "1", 9, 0, 60)}, std::nullopt, day(), false,
                                  1020, 480, {"1"});
  ASSERT_EQ(lanes[0].blocks.size(), 4);
  // Without the split one of the two visits would have no block of its own; the shared hour
  // becomes 9:00 to 9:30 and 9:30 to 10:00.
  EXPECT_EQ(lanes[0].blocks[1].minutes, 30);
  EXPECT_EQ(lanes[0].blocks[2].appointmentId, QStringLiteral("b"));
  EXPECT_EQ(lanes[0].blocks[2].start, at(9, 30));
}

TEST_F(HomeMetricsTest, AGapIsFifteenMinutesStillAheadAndTheQueueNeedsThirty) {
  // Free stretches of 10, 15 and 14 minutes between visits on three chairs.
  const QList<OrvaneAppt> appts{appt("a1", "1", 8, 0, 60),   appt("a2", "1", 9, 10, 470), appt("b1", "2", 8, 0, 60),
                                appt("b2", "2", 9, 15, 465), appt("c1", "3", 8, 0, 60),   appt("c2", "3", 9, 14, 466)};
  // Seven o'clock is before opening, so no part of a gap has passed yet.
  const auto gaps = HomeMetrics::scheduleGaps(appts, std::nullopt, day(), 1020, 480, at(7), {"1", "2", "3"});
  ASSERT_EQ(gaps.size(), 1);
  EXPECT_EQ(gaps[0].operatoryId, QStringLiteral("2"));
  EXPECT_EQ(gaps[0].minutes, 15);
  // A gap of 15 minutes is reported but is too short for a queue item; the 40-minute gap in the
  // next test does get one.
  EXPECT_TRUE(HomeMetrics::buildNeedsQueue({}, gaps).isEmpty());

  // Partly passed: only the whole minutes still ahead count.
  LaneBlock open{at(9), 60, LaneBlockStatus::open, {}, {}, {}, {}, 0};
  EXPECT_EQ(HomeMetrics::remainingOpenMinutes(open, at(8)), 60);
  // From 9:44:30 to 10:00 there are 15.5 minutes left, rounded down to 15.
  EXPECT_EQ(HomeMetrics::remainingOpenMinutes(open, at(9, 44).add(30s)), 15);
  EXPECT_EQ(HomeMetrics::remainingOpenMinutes(open, at(10)), 0);
}

TEST_F(HomeMetricsTest, TheQueueOrdersMoneyFirstThenUrgency) {
  // The counts are filled in another order than the expected one, so the result cannot simply
  // follow the input.
  NeedsCounts counts;
  counts.owedCount = 2;
  counts.lowStock = 1;
  counts.labCasesDue = 3;
  counts.overdueAmount = Money::fromReal(500);
  counts.overdueCount = 4;
  counts.unscheduledValue = Money::fromReal(900);
  counts.unscheduledCount = 2;
  const QList<ScheduleGap> gaps{{"1", at(13), 40}};
  QList<NeedsKind> kinds;
  for (const NeedsQueueItem& i : HomeMetrics::buildNeedsQueue(counts, gaps)) kinds << i.kind;
  EXPECT_EQ(kinds, (QList<NeedsKind>{NeedsKind::unscheduledTreatment, NeedsKind::overdueBalance, NeedsKind::scheduleGap,
                                     NeedsKind::labCase, NeedsKind::lowStock, NeedsKind::balancesOwed}));
  const auto queue = HomeMetrics::buildNeedsQueue({}, gaps);
  ASSERT_EQ(queue.size(), 1);
  EXPECT_EQ(queue[0].route, HomeMetrics::waitlistSlotRoute(at(13)));
  EXPECT_TRUE(queue[0].route.startsWith(QStringLiteral("/waitlist?slot=")));
  // A plus sign in a query string can be read as a space, which would spoil a time with a zone
  // offset such as +03:30.
  EXPECT_FALSE(queue[0].route.contains(u'+'));
}

TEST_F(HomeMetricsTest, TheBriefSaysAllClearOnlyWhenItsCountsWereRead) {
  // No counts means they were not read, so the brief stays empty instead of claiming all clear;
  // counts that are all zero do produce that line.
  EXPECT_TRUE(HomeMetrics::buildMorningBrief(std::nullopt, 0, {}).isEmpty());
  const auto clear = HomeMetrics::buildMorningBrief(BriefCounts{}, 0, {});
  ASSERT_EQ(clear.size(), 1);
  EXPECT_EQ(clear[0].kind, BriefKind::allClear);
  const auto longest = HomeMetrics::buildMorningBrief(std::nullopt, 90, QStringLiteral("Sara"));
  ASSERT_EQ(longest.size(), 1);
  EXPECT_EQ(longest[0].kind, BriefKind::longestCase);

  // Every count is above zero and a longest case is given too, so more than three lines could be
  // shown; only the first three kinds are kept.
  BriefCounts all{2, 3, 4, 5, Money::fromReal(100), 1};
  QList<BriefKind> kinds;
  for (const MorningBriefItem& i : HomeMetrics::buildMorningBrief(all, 60, QStringLiteral("Sara"))) kinds << i.kind;
  EXPECT_EQ(kinds, (QList<BriefKind>{BriefKind::recalls, BriefKind::declined, BriefKind::unconfirmed}));
}

TEST_F(HomeMetricsTest, WindowPaceGreetingAndMonths) {
  // A closing hour before the opening one gives a window of one hour from the opening, 18:00 to
  // 19:00. Hours outside the day are clamped to 0 and 24.
  EXPECT_EQ(RibbonWindow::hours(18, 9), (RibbonWindow{1080, 1140}));
  EXPECT_EQ(RibbonWindow::hours(8, 17), (RibbonWindow{480, 1020}));
  EXPECT_EQ(RibbonWindow::hours(-3, 30), (RibbonWindow{0, 1440}));

  // Opening and closing at the same minute leaves no working time to divide by, and the full goal
  // is returned.
  EXPECT_DOUBLE_EQ(HomeMetrics::expectedPaceNow(std::nullopt, 600, 600, at(9), 1000), 1000);
  // 8:00-18:00 with a break 12:00-13:00: at 12:30 four of nine open hours are past.
  EXPECT_DOUBLE_EQ(HomeMetrics::expectedPaceNow(Shift{720, 780}, 1080, 480, at(12, 30), 900), 400);
  // After closing, the pace stays at the goal and does not grow past it.
  EXPECT_DOUBLE_EQ(HomeMetrics::expectedPaceNow(Shift{720, 780}, 1080, 480, at(20), 900), 900);

  struct Slot {
    int hour;
    GreetingSlot slot;
  } slots[] = {{3, GreetingSlot::night},      {4, GreetingSlot::morning},  {11, GreetingSlot::morning},
               {12, GreetingSlot::noon},      {13, GreetingSlot::noon},    {14, GreetingSlot::afternoon},
               {17, GreetingSlot::afternoon}, {18, GreetingSlot::evening}, {19, GreetingSlot::night}};
  for (const Slot& s : slots) EXPECT_EQ(HomeMetrics::greetingSlotFor(at(s.hour)), s.slot) << s.hour;

  const auto production = [](const MonthPoint& p) { return p.production; };
  // The last point is taken as the month still running, so two points leave one complete month and
  // nothing to compare it with. With three, February's 25 less January's 10 gives 15 and March is
  // ignored.
  EXPECT_FALSE(HomeMetrics::lastCompleteMonthDelta({{2026, 1, 10, 0}, {2026, 2, 20, 0}}, production));
  EXPECT_EQ(HomeMetrics::lastCompleteMonthDelta({{2026, 1, 10, 0}, {2026, 2, 25, 0}, {2026, 3, 1, 0}}, production),
            15.0);

  EXPECT_EQ(HomeMetrics::durationToNextMinute(DateTime::local(2026, 1, 1, 9, 0, 59, 500)), 500ms);
  // Exactly on the minute the wait is a whole minute, not zero.
  EXPECT_EQ(HomeMetrics::durationToNextMinute(DateTime::local(2026, 1, 1, 9, 0, 0)), 60000ms);
}

TEST_F(HomeMetricsTest, NextWeekCountsBookedChairTimeByClinicDay) {
  // Two chairs, 8:00-18:00 with a 12:00-13:00 break: 1,080 chair minutes a day.
  const DateTime tomorrow = DateTime::local(2026, 12, 17);
  const auto next = [](int hour, int minutes, const QString& status = QStringLiteral("scheduled")) {
    return OrvaneAppt{"n", "1", "", ClinicClock::instant(DateTime::local(2026, 12, 17, hour)), minutes, status, "", {}};
  };
  // Only the first visit counts: the second is cancelled and the third lies on the day before the
  // one asked for.
  const auto days = HomeMetrics::nextWeekByDay({next(11, 120), next(9, 60, QStringLiteral("cancelled")),
                                                OrvaneAppt{"o", "1", "", at(9), 60, "scheduled", "", {}}},
                                               Shift{720, 780}, 1080, 480, {tomorrow}, 2);
  ASSERT_EQ(days.size(), 1);
  EXPECT_EQ(days[0].day, tomorrow);
  EXPECT_DOUBLE_EQ(days[0].capacity.capacityMinutes, 1080);
  EXPECT_DOUBLE_EQ(days[0].capacity.bookedMinutes, 60);  // 11:00-13:00 less the break

  const BookedCapacity over{2000, 1080};
  EXPECT_DOUBLE_EQ(over.pct(), 1.0);
  // A capacity of zero yields 0 instead of a division by zero.
  EXPECT_DOUBLE_EQ(BookedCapacity{}.pct(), 0.0);
  // Minutes are added up before dividing: 1620 booked of 2160 is 0.75.
  EXPECT_DOUBLE_EQ(BookedCapacity::sum({{540, 1080}, {1080, 1080}}).pct(), 0.75);
}

}  // namespace
}  // namespace qiv
