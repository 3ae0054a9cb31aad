/*
 * Checks the rules for booking a visit: the start time offered, the range of the date picker, when
 * a start counts as past, and the issues found before saving. The issue tests build an IssueQuery
 * over an in-memory store in the fixture, run the findIssues coroutine to its end with runTask,
 * and compare the issues with the dates asked for. Several tests repeat under different device and
 * clinic zones, because days and hours must follow the clinic's clock. Those tests replace the
 * global zone provider and have to remove it again before the next one runs.
 */
#include "domain/appointments/booking_rules.h"

#include "core/utils/app_logger.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/device_zone.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QScopeGuard>

namespace qiv {
namespace {

using namespace std::chrono_literals;
using test::runTask;

// Builds a wall reading in the device's zone. Tests that set a clinic zone pass it through
// ClinicClock::instant, which takes the same reading on the clinic's clock.
DateTime wallAt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  return DateTime::local(y, mo, d, h, mi, s, ms);
}

// Monday 6 May 2024 is a working day; the clinic rests on Fridays.
bool worksNotFriday(int weekday) { return weekday != 5; }

// A break from 0 to 0 means no break. An empty preferred day means the search starts from now, and
// works receives a weekday counted from Monday as 1, so 5 is Friday.
struct StartCase {
  const char* name;
  int breakStart, breakEnd;
  DateTime now;
  std::optional<DateTime> preferred;
  bool (*works)(int);
  DateTime expected;
};

// The current time is rounded up to a quarter hour and then tested against the shifts. 18:44 gives
// 18:45, still before the 19:00 closing, but 18:50 gives 19:00 and moves to 08:00 on the next
// working day. 11:50 gives 12:00, the start of the break, and moves on to 13:00. When works
// accepts no weekday at all, the search settles on tomorrow. A preferred day other than today gets
// its opening time even if it is closed or past.
TEST(BookingRulesTest, DefaultStartTable) {
  const StartCase cases[] = {
      {"exact quarter stays", 0, 0, wallAt(2024, 5, 6, 10), {}, worksNotFriday, wallAt(2024, 5, 6, 10)},
      {"a millisecond rounds up",
       0,
       0,
       wallAt(2024, 5, 6, 10, 0, 0, 1),
       {},
       worksNotFriday,
       wallAt(2024, 5, 6, 10, 15)},
      {"10:07 gives 10:15", 0, 0, wallAt(2024, 5, 6, 10, 7), {}, worksNotFriday, wallAt(2024, 5, 6, 10, 15)},
      {"18:44 gives 18:45", 0, 0, wallAt(2024, 5, 6, 18, 44), {}, worksNotFriday, wallAt(2024, 5, 6, 18, 45)},
      {"18:50 gives the next working day", 0, 0, wallAt(2024, 5, 6, 18, 50), {}, worksNotFriday, wallAt(2024, 5, 7, 8)},
      {"Thursday evening skips Friday", 0, 0, wallAt(2024, 5, 9, 19, 30), {}, worksNotFriday, wallAt(2024, 5, 11, 8)},
      {"before the break", 12, 13, wallAt(2024, 5, 6, 11, 40), {}, worksNotFriday, wallAt(2024, 5, 6, 11, 45)},
      {"rounding onto the break's start",
       12,
       13,
       wallAt(2024, 5, 6, 11, 50),
       {},
       worksNotFriday,
       wallAt(2024, 5, 6, 13)},
      {"inside the break", 12, 13, wallAt(2024, 5, 6, 12, 10), {}, worksNotFriday, wallAt(2024, 5, 6, 13)},
      {"closed today", 0, 0, wallAt(2024, 5, 10, 9), {}, worksNotFriday, wallAt(2024, 5, 11, 8)},
      {"no working days: tomorrow", 0, 0, wallAt(2024, 5, 6, 20), {}, [](int) { return false; }, wallAt(2024, 5, 7, 8)},
      {"a closed future day keeps its opening", 0, 0, wallAt(2024, 5, 6, 10), wallAt(2024, 5, 10, 15), worksNotFriday,
       wallAt(2024, 5, 10, 8)},
      {"a past day keeps its opening", 0, 0, wallAt(2024, 5, 6, 10), wallAt(2024, 4, 1), worksNotFriday,
       wallAt(2024, 4, 1, 8)},
  };
  for (const StartCase& c : cases) {
    const auto shifts = dayShifts(8, 19, c.breakStart, c.breakEnd);
    EXPECT_EQ(BookingRules::defaultStart(shifts, 8, c.preferred, c.now, c.works), c.expected) << c.name;
  }
}

// Midnight stands for a day picked without a time, so it carries no slot. Seconds or milliseconds
// also rule a slot out, since such a value comes from a running clock and not from the grid.
TEST(BookingRulesTest, SlotTimesAndPickerBounds) {
  EXPECT_FALSE(BookingRules::carriesSlotTime(wallAt(2024, 5, 6)));
  EXPECT_TRUE(BookingRules::carriesSlotTime(wallAt(2024, 5, 6, 14, 30)));
  EXPECT_FALSE(BookingRules::carriesSlotTime(wallAt(2024, 5, 6, 14, 30, 5)));
  EXPECT_FALSE(BookingRules::carriesSlotTime(wallAt(2024, 5, 6, 14, 30, 0, 1)));
  EXPECT_TRUE(BookingRules::carriesSlotTime(wallAt(2024, 5, 6, 0, 15)));

  // With now in 2025 the picker spans five years back to thirty ahead, in whole calendar years.
  auto [first, last] = BookingRules::pickerBounds(wallAt(2025, 3, 1), wallAt(2025, 6, 1, 10));
  EXPECT_EQ(first, wallAt(2020, 1, 1));
  EXPECT_EQ(last, wallAt(2055, 12, 31));
  // A chosen date outside that span widens the nearer bound so the picker can still show it. The
  // bound is the day alone: 10:00 on 9 July 2015 becomes its midnight.
  std::tie(first, last) = BookingRules::pickerBounds(wallAt(2015, 7, 9, 10), wallAt(2025, 6, 1, 10));
  EXPECT_EQ(first, wallAt(2015, 7, 9));
  std::tie(first, last) = BookingRules::pickerBounds(wallAt(2070, 2, 2), wallAt(2025, 6, 1, 10));
  EXPECT_EQ(last, wallAt(2070, 2, 2));
}

// The device and the clinic in different zones: Tehran's midnight DST gap
// (until 2022), London's and UTC's.
struct Zones {
  const char* device;
  const char* clinic;
};
const Zones kZones[] = {{"Asia/Tehran", "Europe/London"}, {"Europe/London", "Asia/Tehran"}, {"UTC", "Asia/Tehran"}};

TEST(BookingRulesTest, PastIsTheCurrentQuarterHourOfTheClinicClock) {
  for (const Zones& z : kZones) {
    DeviceZone device(z.device);
    ClinicClock::setZoneProvider([clinic = QString::fromLatin1(z.clinic)] { return clinic; });
    // The provider is global, so the guard removes it at the end of each pass; left in place, it
    // would set the clinic zone for later tests.
    const auto restore = qScopeGuard([] { ClinicClock::setZoneProvider(nullptr); });
    // At 10:14 the running quarter hour began at 10:00, so a visit at 10:00 can still be booked
    // while one at 9:59 is past.
    const DateTime now = ClinicClock::instant(wallAt(2021, 3, 22, 10, 14));
    EXPECT_FALSE(BookingRules::isInPast(ClinicClock::instant(wallAt(2021, 3, 22, 10)), now)) << z.device;
    EXPECT_TRUE(BookingRules::isInPast(ClinicClock::instant(wallAt(2021, 3, 22, 9, 59)), now)) << z.device;
    EXPECT_FALSE(BookingRules::isInPast(ClinicClock::instant(wallAt(2021, 3, 23, 9)), now)) << z.device;
  }
}

// The default patient and provider differ from the p1 and d1 that query() asks for, so a visit
// made with the defaults can clash only through its chair.
Appointment other(const QString& id, const DateTime& start, int minutes, const QString& chair,
                  const QString& patient = QStringLiteral("p-other"), const QString& provider = QStringLiteral("d2")) {
  Appointment a;
  a.id = id;
  a.patientId = patient;
  a.startTime = start;
  a.endTime = start.add(std::chrono::minutes(minutes));
  a.operatoryId = chair;
  a.providerId = provider;
  a.createdAt = start;
  return a;
}

// Stands in for the appointment store. Tests fill days and broken before running a query, and read
// asked afterwards to see which windows were loaded. The query's loader points back at the
// fixture, so a query must not outlive its test.
class BookingIssuesTest : public ::testing::Test {
 protected:
  // The store holds the visits `days` lists under their clinic day; a read
  // whose window holds the start of a day named in `broken` fails.
  BookingRules::IssueQuery query(QList<DateTime> starts, const QString& status = QStringLiteral("scheduled")) {
    BookingRules::IssueQuery q;
    // This lambda is a coroutine, and its captured this lives in the closure object and not in the
    // coroutine frame. The query that holds it therefore has to stay alive until the read has
    // finished.
    q.loadVisits = [this](DateTime from, DateTime to) -> QCoro::Task<QList<Appointment>> {
      // Recorded before anything can throw, so a failed read still counts as a read.
      asked.append({from, to});
      for (const QString& day : broken) {
        // The window is half open: a midnight equal to from fails the read, one equal to the end
        // does not.
        const DateTime midnight = ClinicClock::instantAt(QDate::fromString(day, Qt::ISODate), QTime(0, 0));
        if (!midnight.isBefore(from) && midnight.isBefore(to)) throw std::runtime_error("disk error");
      }
      QList<Appointment> out;
      // Every list is scanned and filtered by start time, so the keys of days only label the data.
      // A visit that began before the window is left out even if it is still running inside it,
      // which is why findIssues has to ask from an earlier day.
      for (const QList<Appointment>& day : days)
        for (const Appointment& a : day)
          if (!a.startTime.isBefore(from) && a.startTime.isBefore(to)) out.append(a);
      co_return out;
    };
    q.lengthMinutes = 30;
    // Earlier than the May and June 2024 visits, so none of them is past; tests on other dates set
    // their own now.
    q.now = wallAt(2024, 5, 1, 9);
    q.operatoryId = QStringLiteral("Op 1");
    q.patientId = QStringLiteral("p1");
    q.providerId = QStringLiteral("d1");
    q.starts = std::move(starts);
    q.status = status;
    q.worksOn = worksNotFriday;
    return q;
  }
  QHash<QString, QList<Appointment>> days;
  QSet<QString> broken;
  QList<std::pair<DateTime, DateTime>> asked;  // the windows read
};

TEST_F(BookingIssuesTest, SeriesGivesOneIssuePerProblemDateInOrder) {
  // Weekly from Monday 6 May: the 3rd and 5th dates clash, the 4th is moved onto a Friday.
  QList<DateTime> starts;
  // Gives 6, 13, 20 and 27 May and 3 June, at 10:00 each time; the next line moves the fourth from
  // Monday 27 to Friday 31 May.
  for (int i = 0; i < 5; ++i) starts.append(wallAt(2024, 5, 6 + 7 * i, 10));
  starts[3] = wallAt(2024, 5, 31, 10);
  // Runs from 10:15 to 10:45 in the same chair, so it overlaps the 10:00 to 10:30 visit. The 3
  // June one is in another chair with another patient and overlaps from 9:45 to 10:15 through
  // provider d1 alone.
  days[QStringLiteral("2024-05-20")] = {other("a", wallAt(2024, 5, 20, 10, 15), 30, QStringLiteral("Op 1"))};
  days[QStringLiteral("2024-06-03")] = {
      other("b", wallAt(2024, 6, 3, 9, 45), 30, QStringLiteral("Op 2"), QStringLiteral("p-x"), QStringLiteral("d1"))};
  const auto issues = runTask(BookingRules::findIssues(query(starts)));
  ASSERT_EQ(issues.size(), 3);
  EXPECT_EQ(issues[0].date, starts[2]);
  EXPECT_FALSE(issues[0].clash->byProvider);
  EXPECT_EQ(issues[1].date, starts[3]);
  EXPECT_TRUE(issues[1].closedDay);
  EXPECT_FALSE(issues[1].clash);
  EXPECT_EQ(issues[2].date, starts[4]);
  EXPECT_TRUE(issues[2].clash->byProvider);
  // One read for each date of the series, including those that turn out to have no issue.
  EXPECT_EQ(asked.size(), 5);
}

TEST_F(BookingIssuesTest, PatientFirstSelfNeverAndBothOnOneDate) {
  const DateTime friday = wallAt(2024, 5, 10, 10);
  // Three visits share one time. The chair clash is listed first, yet the patient's own visit is
  // the one reported, and the visit being edited is skipped although it matches both chair and
  // patient. The closed Friday joins the same issue instead of adding a second one.
  days[QStringLiteral("2024-05-10")] = {other("chair", friday, 30, QStringLiteral("Op 1")),
                                        other("mine", friday, 30, QStringLiteral("Op 3"), QStringLiteral("p1")),
                                        other("self", friday, 30, QStringLiteral("Op 1"), QStringLiteral("p1"))};
  auto q = query({friday});
  q.excludeId = QStringLiteral("self");
  const auto issues = runTask(BookingRules::findIssues(q));
  ASSERT_EQ(issues.size(), 1);
  EXPECT_TRUE(issues[0].clash->samePatient);
  EXPECT_EQ(issues[0].clash->appointment.id, QStringLiteral("mine"));
  EXPECT_TRUE(issues[0].closedDay);
}

// A visit before opening or past closing on an open day needs a second look,
// as a closed day does; a closed day says only that it is closed.
TEST_F(BookingIssuesTest, AVisitOutsideTheOpenHoursIsAnIssue) {
  const struct {
    const char* what;
    DateTime start;
    int minutes;
    bool outside;
    bool closed;
  } cases[] = {
      {"at 20:00 after a 17:00 closing", wallAt(2024, 5, 6, 20), 30, true, false},
      {"ending past the closing", wallAt(2024, 5, 6, 16, 45), 30, true, false},
      {"ending at the closing", wallAt(2024, 5, 6, 16, 30), 30, false, false},
      {"before the opening", wallAt(2024, 5, 6, 8, 30), 30, true, false},
      {"at the opening", wallAt(2024, 5, 6, 9), 30, false, false},
      {"past midnight", wallAt(2024, 5, 6, 23, 45), 30, true, false},
      {"on a closed day, late", wallAt(2024, 5, 10, 20), 30, false, true},
  };
  for (const auto& c : cases) {
    auto q = query({c.start});
    q.lengthMinutes = c.minutes;
    // Open from 9:00 to 17:00. A visit of 30 minutes from 16:30 ends exactly at closing and
    // passes; from 16:45 it ends at 17:15 and does not.
    q.openHours = std::pair(9, 17);
    const auto issues = runTask(BookingRules::findIssues(q));
    ASSERT_EQ(issues.size(), c.outside || c.closed ? 1 : 0) << c.what;
    // Rows that expect no issue stop here, since issues[0] must not be read from an empty list.
    if (issues.isEmpty()) continue;
    EXPECT_EQ(issues[0].outsideHours, c.outside) << c.what;
    EXPECT_EQ(issues[0].closedDay, c.closed) << c.what;
  }
  // An edit that keeps its day asks about neither.
  auto kept = query({wallAt(2024, 5, 6, 20)});
  kept.openHours = std::pair(9, 17);
  // Turns off the opening-hours check along with the closed-day one, so 20:00 passes here although
  // it was an issue in the table.
  kept.checkClosedDays = false;
  EXPECT_TRUE(runTask(BookingRules::findIssues(kept)).isEmpty());
}

// The date is a closed Friday with its chair taken, so an empty result shows that such a status
// skips the closed-day check as well as the clash search.
TEST_F(BookingIssuesTest, StatusesThatHoldNoChairReadNothing) {
  const DateTime friday = wallAt(2024, 5, 10, 10);
  days[QStringLiteral("2024-05-10")] = {other("chair", friday, 30, QStringLiteral("Op 1"))};
  // The capitalised spelling shows that the status is matched without regard to case.
  for (const char* status : {"cancelled", "no_show", "Cancelled"}) {
    asked.clear();
    EXPECT_TRUE(runTask(BookingRules::findIssues(query({friday}, QString::fromLatin1(status)))).isEmpty()) << status;
    EXPECT_TRUE(asked.isEmpty()) << status;
  }
  // A completed visit holds its chair only until now, and now is before its start.
  EXPECT_TRUE(runTask(BookingRules::findIssues(query({friday}, QStringLiteral("completed")))).isEmpty());
}

TEST_F(BookingIssuesTest, DayThatCannotBeReadIsReportedNotPassed) {
  const DateTime monday = wallAt(2024, 5, 13, 10);
  // Only the second date fails. Its window holds the midnight of 13 May, while the window for 6
  // May ends with that visit, a week earlier.
  broken.insert(QStringLiteral("2024-05-13"));
  const auto issues = runTask(BookingRules::findIssues(query({wallAt(2024, 5, 6, 10), monday})));
  ASSERT_EQ(issues.size(), 1);
  EXPECT_EQ(issues[0].date, monday);
  // A failed read becomes an issue of its own, so the date is not taken for free, and it claims no
  // clash because nothing was loaded to compare. The other date is still checked.
  EXPECT_TRUE(issues[0].unreadable);
  EXPECT_FALSE(issues[0].clash);
  bool logged = false;
  // The cause of the failure goes to the log, so any recent line with this text is enough.
  for (const QString& line : AppLogger::recentLines()) logged |= line.contains(QStringLiteral("for the booking check"));
  EXPECT_TRUE(logged);
}

TEST_F(BookingIssuesTest, ClinicDayAcrossZonesAndTehransMidnightGap) {
  for (const Zones& z : kZones) {
    DeviceZone device(z.device);
    ClinicClock::setZoneProvider([clinic = QString::fromLatin1(z.clinic)] { return clinic; });
    // The guard also runs when an ASSERT leaves the test early, so a failure in one zone does not
    // carry over into other tests.
    const auto restore = qScopeGuard([] { ClinicClock::setZoneProvider(nullptr); });
    asked.clear();
    // 1 Farvardin 1400: Tehran's clocks skipped from midnight to 01:00; 00:30 wall in the clinic.
    const DateTime start = ClinicClock::instant(wallAt(2021, 3, 22, 0, 30));
    auto q = query({start});
    // Replaces the fixture's now of May 2024, which would put this 2021 visit in the past.
    q.now = ClinicClock::instant(wallAt(2021, 3, 1, 9));
    q.worksOn = [](int weekday) { return weekday != 1; };  // closed on Mondays: 22 March 2021 is one
    const auto issues = runTask(BookingRules::findIssues(q));
    // Read from the clinic's midnight before, until the visit's end.
    ASSERT_EQ(asked.size(), 1) << z.device;
    // Starting a whole day early brings in a visit of the evening before that is still running.
    // The day is counted on the calendar, so the midnight Tehran skipped on 22 March does not
    // shift the start.
    EXPECT_EQ(ClinicClock::dateAndTimeOf(asked[0].first), std::pair(QDate(2021, 3, 21), QTime(0, 0))) << z.device;
    EXPECT_EQ(asked[0].second, start.add(30min)) << z.device;
    ASSERT_EQ(issues.size(), 1) << z.device;
    EXPECT_TRUE(issues[0].closedDay) << z.device;
  }
}

// A chair is held for the whole of a visit: one that runs past midnight
// clashes with a booking the morning after it started, a visit moved into the
// next morning meets that morning's, and the same patient or provider is met
// across midnight too; on the clinic's clock whatever the device's zone.
TEST_F(BookingIssuesTest, AVisitPastMidnightHoldsItsChairOnBothDays) {
  // Sunday 3 to Wednesday 6 January 2027.
  const auto at = [](int day, int hour, int minute) {
    return ClinicClock::instantAt(QDate(2027, 1, day), QTime(hour, minute));
  };
  const auto held = [](const char* id, const DateTime& start, const DateTime& end, const char* chair,
                       const char* patient, const char* provider) {
    // The length of 0 is only a placeholder; the end is given as a clock time below, because these
    // visits cross midnight.
    Appointment a = other(QString::fromLatin1(id), start, 0, QString::fromLatin1(chair), QString::fromLatin1(patient),
                          QString::fromLatin1(provider));
    a.endTime = end;
    return a;
  };
  // The clash is named by appointment id. Both flags stay false when the chair alone is what the
  // visits share.
  struct Case {
    const char* what;
    int day, hour, minute, minutes;
    const char* chair;
    const char* moved;  // the visit being moved, or none for a new booking
    const char* clash;  // none: no clash
    bool byProvider = false;
    bool samePatient = false;
  };
  // The late visit holds Op 1 from 23:30 to 00:45, so a booking at 00:00 clashes and one at 00:45
  // only touches its end. Moved to 23:45 with 120 minutes, it would end at 01:45 and meet the
  // early visit of 01:30; with 60 minutes it ends at 00:45 and clears it. The provider's visit
  // lasts until 00:20 and the patient's until 00:30, so both reach into a booking at midnight.
  const Case cases[] = {
      {"booked after midnight under the evening's visit", 5, 0, 0, 30, "Op 1", nullptr, "late"},
      {"booked from the evening visit's end", 5, 0, 45, 30, "Op 1", nullptr, nullptr},
      {"the late visit moved and made 120 minutes long", 4, 23, 45, 120, "Op 1", "late", "early"},
      {"the late visit moved, ending before the morning's", 4, 23, 45, 60, "Op 1", "late", nullptr},
      {"booked into the late visit's start", 4, 23, 0, 60, "Op 1", nullptr, "late"},
      {"the provider's visit of the evening before", 4, 0, 0, 30, "Op 2", nullptr, "provider-late", true},
      {"the patient's own visit of the evening before", 6, 0, 0, 30, "Op 2", nullptr, "mine-late", false, true},
      {"another chair after midnight", 5, 0, 30, 30, "Op 2", nullptr, nullptr},
  };
  const Zones zones[] = {
      {"Asia/Tehran", "Asia/Tehran"}, {"America/New_York", "America/New_York"}, {"America/New_York", "Asia/Tehran"}};
  for (const Zones& z : zones) {
    DeviceZone device(z.device);
    ClinicClock::setZoneProvider([clinic = QString::fromLatin1(z.clinic)] { return clinic; });
    const auto restore = qScopeGuard([] { ClinicClock::setZoneProvider(nullptr); });
    // The visits are built again for each zone pair, because at() turns the same clock times into
    // different instants once the clinic zone changes.
    days.clear();
    days[QStringLiteral("2027-01-03")] = {held("provider-late", at(3, 22, 0), at(4, 0, 20), "Op 4", "p-x", "d1")};
    days[QStringLiteral("2027-01-04")] = {held("late", at(4, 23, 30), at(5, 0, 45), "Op 1", "p-other", "d2")};
    days[QStringLiteral("2027-01-05")] = {held("early", at(5, 1, 30), at(5, 2, 0), "Op 1", "p-other", "d2"),
                                          held("mine-late", at(5, 23, 0), at(6, 0, 30), "Op 3", "p1", "d3")};
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(z.device) + " / " + z.clinic + ": " + c.what);
      auto q = query({at(c.day, c.hour, c.minute)});
      q.now = at(1, 9, 0);
      q.lengthMinutes = c.minutes;
      q.operatoryId = QString::fromLatin1(c.chair);
      // The moved visit is left out of the search, otherwise it would clash with its own old time.
      // A new booking passes a null id.
      q.excludeId = c.moved ? QString::fromLatin1(c.moved) : QString();
      q.checkClosedDays = false;
      const auto issues = runTask(BookingRules::findIssues(q));
      if (!c.clash) {
        EXPECT_TRUE(issues.isEmpty()) << issues.size();
        continue;
      }
      ASSERT_EQ(issues.size(), 1);
      // Has to stop the test, since the lines below dereference the optional clash.
      ASSERT_TRUE(issues[0].clash);
      EXPECT_EQ(issues[0].clash->appointment.id, QString::fromLatin1(c.clash));
      EXPECT_EQ(issues[0].clash->byProvider, c.byProvider);
      EXPECT_EQ(issues[0].clash->samePatient, c.samePatient);
    }
  }
}

}  // namespace
}  // namespace qiv
