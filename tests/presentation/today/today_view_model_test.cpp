// The today view's figures as tables of cases: the pulse and its invariants,
// the now line, the rollover and the ranking of the alerts.

#include "presentation/features/today/today_view_model.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// The "now" of the pulse cases, and the zero from which all minute offsets in this file are
// counted.
const DateTime kTodayNine = DateTime::local(2026, 12, 19, 9, 0);

// Start minutes count forward from nine and may be negative, while arrival minutes count backward:
// 12 means 8:48 and -5 means 9:05, still in the future. Without a value the visit has no arrival
// time. The id joins status and start minute, so visits equal in both share an id, as the three
// "arrived" ones in the pulse table do.
TodayAppointment todayVisit(const QString& status, int startMinute = 0,
                            std::optional<int> arrivedMinutesBeforeNow = std::nullopt,
                            const QString& confirmation = QStringLiteral("unconfirmed")) {
  TodayAppointment v;
  v.id = status + QString::number(startMinute);
  v.visitStatus = status;
  v.confirmationStatus = confirmation;
  v.startTime = kTodayNine.add(std::chrono::minutes(startMinute));
  if (arrivedMinutesBeforeNow) v.arrivedAt = kTodayNine.subtract(std::chrono::minutes(*arrivedMinutesBeforeNow));
  return v;
}

TodayBoard todayBoardOf(QList<TodayAppointment> visits) {
  TodayBoard b;
  b.dayStart = DateTime::local(2026, 12, 19);
  b.appointments = std::move(visits);
  return b;
}

// Each live visit falls into exactly one of five groups, so the groups add up to `live`, and
// cancelled or missed visits make up the rest of `total`. A status counted twice or dropped breaks
// one of the sums.
void expectPulseInvariants(const DayPulse& p, int cancelledOrMissed) {
  EXPECT_EQ(p.live, p.seen + p.inChair + p.waiting + p.stillToCome + p.notArriving);
  EXPECT_EQ(p.total, p.live + cancelledOrMissed);
  EXPECT_GE(p.longestWait.count(), 0);
}

TEST(TodayViewTest, PulseOfTheDay) {
  struct Case {
    const char* name;
    QList<TodayAppointment> visits;
    // Stated by hand for each case and not taken from the result, so that the check on `total` has
    // a figure of its own to compare with.
    int cancelledOrMissed;
    // The values stand in the order total, live, seen, in chair, waiting, still to come, not
    // arriving, longest wait. {3, 2, 2, 0, 0, 0, 0} is thus three visits, two of them live and
    // both seen.
    DayPulse expected;
    DayHeadline headline;
  };
  using std::chrono::minutes;
  // Some cases are there for what must not count. The seated patient arrived 40 minutes ago, yet
  // the longest wait is the 12 of the one still waiting. Of the three arrived visits all are
  // waiting, but only the one with a past arrival gives a wait, 7 minutes.
  const Case cases[] = {
      {"empty", {}, 0, {}, DayHeadline::noneScheduled},
      {"all fell through",
       {todayVisit("cancelled"), todayVisit("no_show"), todayVisit("noshow"), todayVisit("canceled")},
       4,
       {4, 0, 0, 0, 0, 0, 0, Micros(0)},
       DayHeadline::allFellThrough},
      {"complete",
       {todayVisit("completed"), todayVisit("checked_out"), todayVisit("cancelled")},
       1,
       {3, 2, 2, 0, 0, 0, 0, Micros(0)},
       DayHeadline::complete},
      {"one still to come keeps it in progress",
       {todayVisit("completed"), todayVisit("scheduled", 60)},
       0,
       {2, 2, 1, 0, 0, 1, 0, Micros(0)},
       DayHeadline::progress},
      {"older spellings: checked in waits and counts in the wait, seated does not",
       {todayVisit("checked_in", -30, 12), todayVisit("seated", -40, 40)},
       0,
       {2, 2, 0, 1, 1, 0, 0, minutes(12)},
       DayHeadline::progress},
      {"29 minutes late still to come, 30 not arriving",
       {todayVisit("confirmed", -29), todayVisit("confirmed", -30)},
       0,
       {2, 2, 0, 0, 0, 1, 1, Micros(0)},
       DayHeadline::progress},
      {"declined hours ahead is not arriving",
       {todayVisit("scheduled", 240, std::nullopt, "declined")},
       0,
       {1, 1, 0, 0, 0, 0, 1, Micros(0)},
       DayHeadline::progress},
      {"arrived without a time, or in the future, adds no wait",
       {todayVisit("arrived"), todayVisit("arrived", 0, -5), todayVisit("arrived", 0, 7)},
       0,
       {3, 3, 0, 0, 3, 0, 0, minutes(7)},
       DayHeadline::progress},
  };
  for (const Case& c : cases) {
    const DayPulse p = TodayView::pulse(todayBoardOf(c.visits), kTodayNine);
    EXPECT_EQ(p, c.expected) << c.name;
    EXPECT_EQ(p.headline(), c.headline) << c.name;
    expectPulseInvariants(p, c.cancelledOrMissed);
  }
  // On an empty day seen equals live, as both are 0, but that must not be taken for a finished
  // day.
  EXPECT_FALSE(TodayView::pulse(todayBoardOf({}), kTodayNine).isComplete());
}

TEST(TodayViewTest, AWaitIsLongFromFifteenWholeMinutes) {
  DayPulse p;
  // One second short of the limit: the minutes are cut off and not rounded, so this reads as 14
  // and is not yet long.
  p.longestWait = std::chrono::minutes(14) + std::chrono::seconds(59);
  EXPECT_FALSE(p.waitIsLong());
  EXPECT_EQ(p.longestWaitMinutes(), 14);
  p.longestWait = std::chrono::minutes(15);
  EXPECT_TRUE(p.waitIsLong());
}

TEST(TodayViewTest, TheNowLineStandsBetweenTheLastStartedAndTheFirstToCome) {
  // Visits at 9:00 and 10:00. At 9:30 one has started, which gives index 1 and a line between
  // them; at 8:59 the index is 0 and at 10:00 it is 2, and at both ends the line is hidden.
  const QList<TodayAppointment> two = {todayVisit("scheduled", 0), todayVisit("scheduled", 60)};
  struct {
    const char* name;
    QList<TodayAppointment> visits;
    int atMinute;
    int index;
    bool shows;
  } const cases[] = {
      {"empty", {}, 0, 0, false},
      {"a single visit never", {todayVisit("scheduled", 0)}, -10, 0, false},
      {"a single visit started", {todayVisit("scheduled", 0)}, 10, 1, false},
      {"between the two", two, 30, 1, true},
      {"exactly at the second start: all started", two, 60, 2, false},
      {"exactly at the first start counts as started", two, 0, 1, true},
      {"before the first", two, -1, 0, false},
  };
  for (const auto& c : cases) {
    const DateTime now = kTodayNine.add(std::chrono::minutes(c.atMinute));
    // The index is the number of visits already started, and it is given even when no line is
    // shown. The line needs a started visit before it and a coming one after it, which a single
    // visit cannot offer.
    EXPECT_EQ(TodayView::nowLineIndex(c.visits, now), c.index) << c.name;
    EXPECT_EQ(TodayView::showsNowLine(c.visits, now), c.shows) << c.name;
  }
}

TEST(TodayViewTest, ScheduleSortsACopyByStartTime) {
  TodayBoard board = todayBoardOf({todayVisit("scheduled", 120), todayVisit("arrived", 0), todayVisit("seated", 60)});
  const QList<TodayAppointment> sorted = TodayView::schedule(board);
  ASSERT_EQ(sorted.size(), 3);
  EXPECT_EQ(sorted[0].visitStatus, QStringLiteral("arrived"));
  EXPECT_EQ(sorted[2].visitStatus, QStringLiteral("scheduled"));
  // The board keeps its own order, with the visit of minute 120 still in front, so callers may go
  // on using the board after asking for the schedule.
  EXPECT_EQ(board.appointments[0].visitStatus, QStringLiteral("scheduled"));
}

TEST(TodayViewTest, TheDayRollsOverAtTheClinicsMidnight) {
  // The two times below are two seconds apart, roughly 16 hours after opening. What decides is the
  // change of calendar day, not the time the page has been open.
  const DateTime opened = DateTime::local(2026, 12, 19, 8, 0);
  EXPECT_FALSE(TodayView::dayRolledOver(opened, DateTime::local(2026, 12, 19, 23, 59, 59)));
  EXPECT_TRUE(TodayView::dayRolledOver(opened, DateTime::local(2026, 12, 20, 0, 0, 1)));
}

TEST(TodayViewTest, AlertsRankUrgentThenCountedThenZeroInTableOrder) {
  TodayBoard board = todayBoardOf({});
  board.urgentRequests = 2;
  board.waitingRequests = 5;
  board.labCasesDue = 1;
  // Present but all zero. That is different from leaving the figures out: with them the follow-up
  // alert is offered and ranks among the zeros.
  board.followUps = FollowUpFigures{};
  const auto everything = [](const QString&) { return true; };
  QList<TodayAlertKey> keys;
  for (const TodayAlert& a : TodayView::alerts(board, everything)) keys.append(a.key);
  using K = TodayAlertKey;
  // Urgency goes before size: two urgent requests stand ahead of five waiting ones. The eight
  // alerts from the overdue reminders on are at zero and keep the order of the table.
  EXPECT_EQ(keys, (QList<K>{K::urgentRequests, K::waitingRequests, K::labCasesDue, K::overdueReminders,
                            K::remindersDueToday, K::unconfirmedSoon, K::followUpsDue, K::recallsDue,
                            K::insuranceExpiring, K::lowStockItems, K::birthdaysSoon}));
  EXPECT_FALSE(TodayView::allClear(board, everything));

  // A waitlist route the member may not open hides both waitlist alerts.
  const auto noWaitlist = [](const QString& route) { return route != u"/waitlist"; };
  for (const TodayAlert& a : TodayView::alerts(board, noWaitlist)) EXPECT_NE(a.route, QStringLiteral("/waitlist"));
  // With both waitlist alerts hidden, the next counted one moves up to the front.
  EXPECT_EQ(TodayView::alerts(board, noWaitlist).value(0).key, K::labCasesDue);

  // An urgent alert at zero is no alarm and ranks with the zeros.
  board.overdueReminders = 0;
  const QList<TodayAlert> list = TodayView::alerts(board, everything);
  EXPECT_TRUE(list[0].alarm());
  // Index 3 is the overdue reminders, the first of the zeros in the order checked above.
  EXPECT_FALSE(list[3].alarm());

  // None visible: all clear.
  const auto nothing = [](const QString&) { return false; };
  EXPECT_TRUE(TodayView::alerts(board, nothing).isEmpty());
  // The board still holds urgent and waiting requests. All clear is judged by the alerts the
  // member may see, not by the board's raw counts.
  EXPECT_TRUE(TodayView::allClear(board, nothing));
}

TEST(TodayViewTest, TheInsuranceAlertOpensItsSheetAndFollowUpsWaitForTheirFigures) {
  TodayBoard board = todayBoardOf({});
  // The only count set on this board, which is why its alert comes first although the table places
  // it near the end.
  board.insuranceExpiring = 3;
  const auto everything = [](const QString&) { return true; };
  const QList<TodayAlert> list = TodayView::alerts(board, everything);
  ASSERT_FALSE(list.isEmpty());
  EXPECT_EQ(list[0].key, TodayAlertKey::insuranceExpiring);
  // The route still contains its ":id" placeholder and so names no single patient's page; the flag
  // marks this alert as one that opens a sheet.
  EXPECT_TRUE(list[0].opensSheet);
  EXPECT_EQ(list[0].route, QStringLiteral("/patients/:id/insurance"));
  // Without follow-up figures the alert is not offered as a zero.
  for (const TodayAlert& a : list) EXPECT_NE(a.key, TodayAlertKey::followUpsDue);
  // One fewer than the eleven alerts of the ranking test, the difference being the follow-ups,
  // whose figures were not set here. The other alerts at zero are still listed.
  EXPECT_EQ(list.size(), 10);
}

}  // namespace
}  // namespace qiv
