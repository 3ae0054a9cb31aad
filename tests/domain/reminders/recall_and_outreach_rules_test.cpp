/*
 * Checks recall dates, the value of a recall visit, reactivation ranking and birthdays. The
 * fixture puts the clinic on Tehran time and the device on Los Angeles time, so that a rule
 * counting days by the device's date would give another answer. Times are built with tehran(), and
 * recall dates are read back through the clinic's wall clock.
 */
#include "core/utils/clinic_clock.h"
#include "core/utils/device_zone.h"
#include "core/utils/jalali.h"
#include "domain/reminders/birthdays.h"
#include "domain/reminders/reactivation.h"
#include "domain/reminders/recall_service.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

const QString kRecallZone = QStringLiteral("Asia/Tehran");

// The clinic keeps Tehran's clock; the device runs on Los Angeles time.
class RecallRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClinicClock::setZoneProvider([] { return kRecallZone; });
  }
  void TearDown() override { ClinicClock::setZoneProvider({}); }
  static DateTime tehran(int y, int m, int d, int h = 0, int min = 0) {
    return ClinicClock::instant(DateTime::local(y, m, d, h, min));
  }
  DeviceZone device_{"America/Los_Angeles"};
};

// A wall-clock time of the clinic, to the minute.
struct RecallWall {
  int year, month, day, hour, minute;
};

struct NextRecallCase {
  const char* name;
  RecallWall last;
  int months;
  QList<int> workingDays;
  RecallWall due;
};

// Months are added first, with the day cut to the month's length, and the move to a working day
// follows: 31 August 2023 gives 29 February 2024, a Thursday, then Saturday 2 March. An empty
// list, or one with no valid day such as {0, 9}, leaves the date where it is.
TEST_F(RecallRulesTest, NextRecallDueKeepsTheWallClockAndMovesToAWorkingDay) {
  // Days run from Monday as 1 to Sunday as 7, so Thursday and Friday are off.
  const QList<int> satToWed{6, 7, 1, 2, 3};
  const NextRecallCase cases[] = {
      {"31 August + 6 months: end of a common February", {2025, 8, 31, 10, 30}, 6, {}, {2026, 2, 28, 10, 30}},
      {"31 August + 6 months: 29 February of a leap year", {2023, 8, 31, 9, 0}, 6, {}, {2024, 2, 29, 9, 0}},
      {"the year rolls over", {2025, 11, 15, 8, 0}, 3, {}, {2026, 2, 15, 8, 0}},
      {"a Thursday moves to Saturday", {2023, 8, 31, 9, 0}, 6, satToWed, {2024, 3, 2, 9, 0}},
      {"a Thursday moves to Saturday (no month end)", {2025, 9, 5, 16, 0}, 6, satToWed, {2026, 3, 7, 16, 0}},
      {"a working day stays", {2025, 8, 31, 10, 30}, 6, satToWed, {2026, 2, 28, 10, 30}},
      {"days outside 1..7 are ignored", {2025, 9, 5, 16, 0}, 6, {0, 9}, {2026, 3, 5, 16, 0}},
  };
  for (const NextRecallCase& c : cases) {
    SCOPED_TRACE(c.name);
    const DateTime due = RecallService::nextRecallDue(
        tehran(c.last.year, c.last.month, c.last.day, c.last.hour, c.last.minute), c.months, c.workingDays);
    const DateTime::Fields wall = ClinicClock::wall(due).fields();
    EXPECT_EQ(wall.year, c.due.year);
    EXPECT_EQ(wall.month, c.due.month);
    EXPECT_EQ(wall.day, c.due.day);
    EXPECT_EQ(wall.hour, c.due.hour);
    EXPECT_EQ(wall.minute, c.due.minute);
  }
}

// Clinic days are compared, not times. At 9:00 in Tehran it is still 6 March in Los Angeles, while
// 14:00 in Tehran falls on the 7th there, so device dates would give the wrong answer.
TEST_F(RecallRulesTest, ARecallDueAtTwoIsDueFromTheStartOfThatClinicDay) {
  const DateTime due = tehran(2026, 3, 7, 14, 0);
  EXPECT_TRUE(RecallService::isDue(due, tehran(2026, 3, 7, 0, 0)));
  EXPECT_TRUE(RecallService::isDue(due, tehran(2026, 3, 7, 9, 0)));
  EXPECT_FALSE(RecallService::isDue(due, tehran(2026, 3, 6, 23, 59)));
}

Money m(double v) { return Money::fromReal(v); }

// Zero and negative values are taken out before the quartile is picked: 0, 40, -3, 10, 30, 20
// leaves 10, 20, 30, 40, and the lowest is the result. Counting them would pull the pick down.
TEST(RecallVisitValueTest, FeesFirstElseTheLowerQuartileElseOneHundred) {
  struct Case {
    const char* name;
    std::optional<double> fee1, fee2;
    QList<double> values;
    double expected;
  };
  const Case cases[] = {
      {"no fees, no values", {}, {}, {}, 100},
      {"no positive values", {}, {}, {0, -5}, 100},
      {"fees add up", 40, 60, {1000}, 100},
      {"one fee alone", {}, 75, {}, 75},
      {"four values: the smallest", {}, {}, {40, 10, 30, 20}, 10},
      {"five values: the second smallest", {}, {}, {50, 40, 10, 30, 20}, 20},
      {"non-positive values left out", {}, {}, {0, 40, -3, 10, 30, 20}, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QList<Money> values;
    for (double v : c.values) values.append(m(v));
    const auto fee = [](std::optional<double> f) { return f ? std::optional(m(*f)) : std::nullopt; };
    EXPECT_EQ(recallVisitValueFor(fee(c.fee1), fee(c.fee2), values), m(c.expected));
  }
}

TEST(ReactivationRankTest, ScoresKeepAndOrderTheCandidates) {
  const ReactivationCandidate balanceOnly{"p1", "A", m(0), m(200), 0, m(100)};
  EXPECT_DOUBLE_EQ(balanceOnly.score(), 100);
  const ReactivationCandidate lateLong{"p2", "B", m(0), m(0), 500, m(100)};
  EXPECT_DOUBLE_EQ(lateLong.score(), 405);  // 500 days count as 365
  const ReactivationCandidate nothing{"p3", "C", m(0), m(0), 0, m(100)};
  const ReactivationCandidate tieFirst{"p4", "D", m(100), m(0), 0, m(100)};
  const ReactivationCandidate tieSecond{"p5", "E", m(0), m(200), 0, m(100)};
  // Three candidates score 100: p1 and p5 from half of 200, p4 from 100 of treatment. They keep
  // their input order behind p2, and p3 with 0 is dropped.
  const QList<ReactivationCandidate> ranked = rankReactivation({balanceOnly, nothing, lateLong, tieFirst, tieSecond});
  QStringList ids;
  for (const ReactivationCandidate& c : ranked) ids.append(c.patientId);
  EXPECT_EQ(ids, (QStringList{"p2", "p1", "p4", "p5"}));
}

// Takes over both time zones and gives the birthday tests their own suite name.
class BirthdayRulesTest : public RecallRulesTest {};

Patient bornOn(const QString& id, const QString& first, const QDate& date, const QString& status = "active") {
  Patient p;
  p.id = id;
  p.firstName = first;
  p.dateOfBirth = DateTime::local(date.year(), date.month(), date.day());
  p.status = status;
  return p;
}

// Patient b is 9 + 25 = 34 days away and so beyond the 30-day limit; a is 9 + 5 = 14. Counting
// from the device's date would put c at 1 instead of 0. The demo- and archived entries are a day
// away and still left out.
TEST_F(BirthdayRulesTest, JalaliBirthdaysAcrossNowruz) {
  // 01:00 of 20 Esfand 1404 in the clinic, while the device still shows the day before.
  const QDate today = JalaliDate{1404, 12, 20}.toGregorian();
  const DateTime now = tehran(today.year(), today.month(), today.day(), 1, 0);
  const QList<Patient> patients{
      bornOn("a", "Farvardin five", JalaliDate{1370, 1, 5}.toGregorian()),
      bornOn("b", "Farvardin twenty-five", JalaliDate{1370, 1, 25}.toGregorian()),
      bornOn("c", "Esfand twenty", JalaliDate{1370, 12, 20}.toGregorian()),
      bornOn("demo-d", "Demo", JalaliDate{1370, 12, 21}.toGregorian()),
      bornOn("e", "Archived", JalaliDate{1370, 12, 21}.toGregorian(), "archived"),
      bornOn("f", "Inactive", JalaliDate{1370, 12, 22}.toGregorian(), "inactive"),
  };
  const QList<UpcomingBirthday> found = upcomingBirthdays(patients, true, now);
  QStringList ids;
  QList<int> days;
  for (const UpcomingBirthday& b : found) {
    ids.append(b.patient.id);
    days.append(b.daysAway);
  }
  const int toFarvardinFive = int(JalaliDate{1405, 1, 5}.julianDay() - JalaliDate{1404, 12, 20}.julianDay());
  EXPECT_EQ(ids, (QStringList{"c", "f", "a"}));
  EXPECT_EQ(days, (QList<int>{0, 2, toFarvardinFive}));
}

TEST_F(BirthdayRulesTest, GregorianBirthdaysAndTheLocaleChoice) {
  EXPECT_TRUE(jalaliBirthdays(""));
  EXPECT_TRUE(jalaliBirthdays(" FA_ir "));
  EXPECT_FALSE(jalaliBirthdays("en"));
  // 10:00 in Tehran is still the evening of 17 December in Los Angeles, so the device's date would
  // make d today's birthday. 1 January is 14 days away and 20 January 33.
  const DateTime now = tehran(2026, 12, 18, 10);
  const QList<Patient> patients{bornOn("a", "New year", QDate(1990, 1, 1)), bornOn("b", "Far", QDate(1990, 1, 20)),
                                bornOn("c", "Today", QDate(1990, 12, 18)),
                                bornOn("d", "Yesterday", QDate(1990, 12, 17))};
  QStringList ids;
  for (const UpcomingBirthday& b : upcomingBirthdays(patients, false, now)) ids.append(b.patient.id);
  EXPECT_EQ(ids, (QStringList{"c", "a"}));
}

}  // namespace
}  // namespace qiv
