#include "presentation/features/calendar/appointment_save_flow.h"

#include "core/utils/clinic_clock.h"
#include "core/utils/device_zone.h"
#include "data/session/clinic_config.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QScopeGuard>
#include <QTimeZone>

namespace qiv {
namespace {

using namespace std::chrono_literals;
using test::runTask;

// The page's side of a save, recorded: which questions were asked and what
// notices shown; each question answers `answer`.
struct SaveFlowProbe {
  QStringList asked;
  QStringList notices;
  QList<BookingDateIssue> issues;
  bool answer = true;
  bool shown = true;
  bool canWrite = true;
  QHash<QString, QList<Appointment>> days;
  DateTime now = DateTime::local(2024, 5, 8, 10, 14);

  AppointmentSaveServices services() {
    AppointmentSaveServices s;
    s.now = [this] { return now; };
    // A read names the clinic day its window starts on (the day before the visit's).
    s.loadVisits = [this](DateTime from, DateTime to) -> QCoro::Task<QList<Appointment>> {
      asked << QStringLiteral("from ") + ClinicClock::dateAndTimeOf(from).first.toString(Qt::ISODate);
      QList<Appointment> out;
      for (const QList<Appointment>& day : days)
        for (const Appointment& a : day)
          if (!a.startTime.isBefore(from) && a.startTime.isBefore(to)) out.append(a);
      co_return out;
    };
    s.worksOn = [](int weekday) { return weekday != 5; };
    s.openHours = [] { return std::pair(9, 17); };
    s.canWrite = [this] { return canWrite; };
    s.stillShown = [this] { return shown; };
    s.sendReminder = [] { return true; };
    s.confirmPast = [this](DateTime) -> QCoro::Task<bool> {
      asked << QStringLiteral("past");
      co_return answer;
    };
    s.confirmIssues = [this](QList<BookingDateIssue> list) -> QCoro::Task<bool> {
      asked << QStringLiteral("issues");
      issues = list;
      co_return answer;
    };
    s.confirmDouble = [this](AppointmentClash clash) -> QCoro::Task<bool> {
      asked << QStringLiteral("double ") + clash.appointment.id;
      co_return answer;
    };
    s.notice = [this](const QString& message, bool) { notices << message; };
    return s;
  }
};

AppointmentFormSnapshot form(const DateTime& day, QTime start, QTime end) {
  AppointmentFormSnapshot f;
  f.patientId = QStringLiteral("p1");
  f.date = day;
  f.startTime = start;
  f.endTime = end;
  // As the page keeps it: the end typed, so no length past midnight.
  f.lengthMinutes = std::max(0, start.secsTo(end) / 60);
  f.operatoryId = QStringLiteral("Op 1");
  f.notes = QStringLiteral("note");
  return f;
}

Appointment booked(const QString& id, const DateTime& start, const QString& patient, const QString& chair) {
  Appointment a;
  a.id = id;
  a.patientId = patient;
  a.startTime = start;
  a.endTime = start.add(60min);
  a.operatoryId = chair;
  a.createdAt = start;
  return a;
}

std::optional<SaveAppointment> check(const AppointmentFormSnapshot& f, SaveFlowProbe& probe) {
  return runTask(AppointmentSaveFlow::checkThenSave(f, probe.services()));
}

const DateTime kThursday = DateTime::local(2024, 5, 9);  // the clinic rests on Fridays
const DateTime kFriday = DateTime::local(2024, 5, 10);

TEST(AppointmentSaveFlowTest, PlainBookingBuildsTheRequest) {
  SaveFlowProbe probe;
  auto f = form(kThursday, {10, 0}, {10, 45});
  f.status = QStringLiteral("confirmed");
  f.planId = QStringLiteral("plan");
  f.visitNumber = 3;
  const auto request = check(f, probe);
  ASSERT_TRUE(request);
  EXPECT_EQ(probe.asked, QStringList({"from 2024-05-08"}));
  EXPECT_EQ(request->start, DateTime::local(2024, 5, 9, 10));
  EXPECT_EQ(request->end, DateTime::local(2024, 5, 9, 10, 45));
  EXPECT_EQ(request->status, QStringLiteral("Confirmed"));
  EXPECT_EQ(request->planId, QStringLiteral("plan"));
  EXPECT_EQ(request->visitNumber, 3);
  EXPECT_TRUE(request->sendReminder);
  EXPECT_FALSE(request->frequency);
  EXPECT_EQ(request->count, 1);
}

TEST(AppointmentSaveFlowTest, StopsBeforeAnyQuestion) {
  SaveFlowProbe probe;
  auto nobody = form(kThursday, {10, 0}, {11, 0});
  nobody.patientId.reset();
  EXPECT_FALSE(check(nobody, probe));
  EXPECT_FALSE(check(form(kThursday, {10, 0}, {10, 0}), probe));
  EXPECT_EQ(probe.notices,
            QStringList({"Please select a patient.",
                         "The end time must be after the start time: a visit ends on the day it starts."}));
  EXPECT_TRUE(probe.asked.isEmpty());
}

TEST(AppointmentSaveFlowTest, PastStartIsAskedUnlessAnEditKeepsIt) {
  SaveFlowProbe probe;
  const auto past = form(DateTime::local(2024, 5, 8), {9, 59}, {10, 30});
  probe.answer = false;
  EXPECT_FALSE(check(past, probe));
  EXPECT_EQ(probe.asked, QStringList({"past"}));
  // Within the current quarter hour is not past.
  probe.asked.clear();
  EXPECT_TRUE(check(form(DateTime::local(2024, 5, 8), {10, 0}, {10, 30}), probe));
  EXPECT_EQ(probe.asked, QStringList({"from 2024-05-07"}));
  // Editing only the notes of a past visit on a closed day: clashes are checked, nothing asked.
  probe.asked.clear();
  auto edit = form(DateTime::local(2024, 5, 3), {9, 0}, {10, 0});
  edit.existing = booked(QStringLiteral("v1"), DateTime::local(2024, 5, 3, 9), "p1", "Op 1");
  probe.days[QStringLiteral("2024-05-03")] = {*edit.existing};
  EXPECT_TRUE(check(edit, probe));
  EXPECT_EQ(probe.asked, QStringList({"from 2024-05-02"}));
}

TEST(AppointmentSaveFlowTest, ClosedDaysOnlyWhenTheDayChanges) {
  SaveFlowProbe probe;
  probe.answer = false;
  auto edit = form(kFriday, {11, 0}, {12, 0});
  edit.existing = booked(QStringLiteral("v1"), DateTime::local(2024, 5, 10, 9), "p1", "Op 1");
  EXPECT_TRUE(check(edit, probe));  // same Friday, another time: no closed-day question
  edit.existing->startTime = DateTime::local(2024, 5, 9, 9);
  EXPECT_FALSE(check(edit, probe));  // moved onto the Friday
  EXPECT_EQ(probe.asked.last(), QStringLiteral("issues"));
  ASSERT_EQ(probe.issues.size(), 1);
  EXPECT_TRUE(probe.issues[0].closedDay);
}

// A visit at 20:00 on a day the clinic closes at 17:00 asks first, as a closed day does.
TEST(AppointmentSaveFlowTest, AVisitPastClosingAsksFirst) {
  SaveFlowProbe probe;
  probe.answer = false;
  EXPECT_FALSE(check(form(DateTime::local(2024, 5, 16), {20, 0}, {20, 30}), probe));
  EXPECT_EQ(probe.asked.last(), QStringLiteral("issues"));
  ASSERT_EQ(probe.issues.size(), 1);
  EXPECT_TRUE(probe.issues[0].outsideHours);
  probe.answer = true;
  EXPECT_TRUE(check(form(DateTime::local(2024, 5, 16), {20, 0}, {20, 30}), probe)) << "booked once the member says so";
  probe.asked.clear();
  EXPECT_TRUE(check(form(DateTime::local(2024, 5, 16), {16, 0}, {17, 0}), probe));
  EXPECT_FALSE(probe.asked.contains(QStringLiteral("issues"))) << "ending at the closing asks nothing";
}

TEST(AppointmentSaveFlowTest, OneClashAsksDoubleBookingASeriesAsksTheList) {
  SaveFlowProbe probe;
  probe.days[QStringLiteral("2024-05-16")] = {booked("mine", DateTime::local(2024, 5, 16, 10, 30), "p1", "Op 2")};
  const auto single = form(DateTime::local(2024, 5, 16), {10, 0}, {11, 0});
  EXPECT_TRUE(check(single, probe));
  EXPECT_EQ(probe.asked.last(), QStringLiteral("double mine"));

  probe.asked.clear();
  auto series = form(kThursday, {10, 0}, {11, 0});
  series.frequency = QStringLiteral("weekly");
  series.count = 4;
  const auto request = check(series, probe);
  ASSERT_TRUE(request);
  EXPECT_EQ(probe.asked,
            QStringList({"from 2024-05-08", "from 2024-05-15", "from 2024-05-22", "from 2024-05-29", "issues"}));
  ASSERT_EQ(probe.issues.size(), 1);
  EXPECT_EQ(probe.issues[0].date, DateTime::local(2024, 5, 16, 10));
  EXPECT_EQ(request->frequency, QStringLiteral("weekly"));
  EXPECT_EQ(request->count, 4);

  // A cancelled booking holds no chair: no question, no day read.
  probe.asked.clear();
  auto cancelled = single;
  cancelled.status = QStringLiteral("cancelled");
  EXPECT_TRUE(check(cancelled, probe));
  EXPECT_TRUE(probe.asked.isEmpty());
}

// A visit past midnight, booked on another road: its cancel, a status change
// or a note saves with the instants it has, and its times changed keep its
// end on the next day, across a change of the clocks too. A new booking or a
// visit of one day given an end before its start is refused, saying why,
// before any question.
TEST(AppointmentSaveFlowTest, AVisitPastMidnightKeepsItsNextDayEndAndItsStatusChangesAlways) {
  ClinicConfig::instance();
  struct Case {
    const char* name;
    bool existing;
    QTime openStart, openEnd;  // the visit as stored, from the evening of 13 March 2027
    int openEndDay;            // days after the 13th its end falls on
    QTime start, end;          // as the form has them
    QString status;
    std::optional<QDateTime> savedEnd;  // none: refused
  };
  const Case cases[] = {
      {"cancelled",
       true,
       {23, 30, 17},
       {0, 30, 17},
       1,
       {23, 30},
       {0, 30},
       "cancelled",
       QDateTime({2027, 3, 14}, {0, 30, 17})},
      {"checked in", true, {23, 30}, {0, 30}, 1, {23, 30}, {0, 30}, "arrived", QDateTime({2027, 3, 14}, {0, 30})},
      {"its end moved later",
       true,
       {23, 30},
       {0, 30},
       1,
       {23, 30},
       {1, 15},
       "scheduled",
       QDateTime({2027, 3, 14}, {1, 15})},
      {"across the change of the clocks",
       true,
       {23, 30},
       {3, 30},
       1,
       {23, 45},
       {4, 0},
       "scheduled",
       QDateTime({2027, 3, 14}, {4, 0})},
      {"ending at midnight, cancelled",
       true,
       {23, 0},
       {0, 0},
       1,
       {23, 0},
       {0, 0},
       "cancelled",
       QDateTime({2027, 3, 14}, {0, 0})},
      {"a new booking past midnight", false, {}, {}, 0, {23, 0}, {0, 30}, "scheduled", std::nullopt},
      {"a visit of one day ending before it starts",
       true,
       {10, 0},
       {11, 0},
       0,
       {10, 0},
       {9, 0},
       "scheduled",
       std::nullopt},
  };
  for (const char* zone : {"Asia/Tehran", "America/New_York"}) {
    DeviceZone device(zone);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(zone) + ", " + c.name);
      SaveFlowProbe probe;
      probe.now = DateTime::local(2027, 3, 13, 20);
      const DateTime day = DateTime::local(2027, 3, 13);
      auto f = form(day, c.start, c.end);
      f.status = c.status;
      if (c.existing) {
        Appointment opened = booked(QStringLiteral("late"),
                                    DateTime::fromQDateTime(QDateTime({2027, 3, 13}, c.openStart)), "p1", "Op 1");
        opened.endTime = DateTime::fromQDateTime(QDateTime(QDate(2027, 3, 13).addDays(c.openEndDay), c.openEnd));
        f.existing = opened;
      }
      const std::optional<SaveAppointment> request = check(f, probe);
      if (!c.savedEnd) {
        EXPECT_FALSE(request);
        EXPECT_EQ(probe.notices,
                  QStringList({"The end time must be after the start time: a visit ends on the day it starts."}));
        EXPECT_TRUE(probe.asked.isEmpty()) << probe.asked.join(u',').toStdString();
        continue;
      }
      if (!request) {
        ADD_FAILURE() << "refused: " << probe.notices.join(u'|').toStdString();
        continue;
      }
      EXPECT_TRUE(probe.notices.isEmpty()) << probe.notices.join(u'|').toStdString();
      const bool kept = c.start == QTime(c.openStart.hour(), c.openStart.minute());
      EXPECT_EQ(request->start,
                kept ? f.existing->startTime : DateTime::fromQDateTime(QDateTime({2027, 3, 13}, c.start)));
      EXPECT_EQ(request->end, DateTime::fromQDateTime(*c.savedEnd));
      EXPECT_FALSE(probe.asked.contains(QStringLiteral("past")));
    }
  }
}

// A length chosen past midnight for a visit that ends on its own day (a new
// booking, or a day's visit moved late) is refused with what was chosen, in
// the interface's language, before any question or read: it was cut to 23:59
// without a word. A length ending at midnight books to that midnight. A visit
// that already ran past midnight, moved and made longer, keeps its end on the
// next day, and the check meets the visit of that morning on its chair.
TEST(AppointmentSaveFlowTest, ALengthPastMidnightIsRefusedSayingWhyAndALateVisitKeepsItsNextDay) {
  ClinicConfig::instance();
  const QString en = QStringLiteral(
      "60 minutes from 11:30 PM would run past midnight: a visit ends on the day it starts. Choose a shorter "
      "length or an earlier start.");
  const QString fa = QStringLiteral(
      "۶۰ دقیقه از ساعت ۲۳:۳۰ از نیمه‌شب می‌گذرد: نوبت در همان روزی که شروع می‌شود تمام می‌شود. مدت "
      "کوتاه‌تر یا ساعت شروع زودتری انتخاب کنید.");
  enum class Opened { none, dayVisit, lateVisit };
  struct Case {
    const char* what;
    bool fa;
    Opened opened;
    QTime start;
    int minutes;
    QString refusal;               // empty: saved
    std::optional<QDateTime> end;  // the end saved, on the clinic's clock
    const char* asked;             // the question asked, if any
  };
  const Case cases[] = {
      {"a new booking, 60 minutes at 23:30", false, Opened::none, {23, 30}, 60, en, {}, nullptr},
      {"a new booking in Persian", true, Opened::none, {23, 30}, 60, fa, {}, nullptr},
      {"a day's visit moved to 23:30", false, Opened::dayVisit, {23, 30}, 60, en, {}, nullptr},
      {"a new booking ending at midnight",
       false,
       Opened::none,
       {23, 30},
       30,
       {},
       QDateTime({2027, 1, 5}, {0, 0}),
       nullptr},
      {"the late visit moved and made 120 minutes long",
       false,
       Opened::lateVisit,
       {23, 45},
       120,
       {},
       QDateTime({2027, 1, 5}, {1, 45}),
       "double early"},
      {"the late visit moved, ending before the morning's",
       false,
       Opened::lateVisit,
       {23, 45},
       60,
       {},
       QDateTime({2027, 1, 5}, {0, 45}),
       nullptr},
  };
  for (const char* zone : {"Asia/Tehran", "America/New_York"}) {
    DeviceZone device(zone);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(zone) + ", " + c.what);
      SaveFlowProbe probe;
      probe.now = DateTime::local(2027, 1, 1, 9);
      // Monday 4 January 2027; chair 1 is held again on Tuesday at 01:30.
      probe.days[QStringLiteral("2027-01-05")] = {booked("early", DateTime::local(2027, 1, 5, 1, 30), "p2", "Op 1")};
      const int end = (c.start.hour() * 60 + c.start.minute() + c.minutes) % (24 * 60);
      auto f = form(DateTime::local(2027, 1, 4), c.start, QTime(end / 60, end % 60));
      f.lengthMinutes = c.minutes;
      f.fa = c.fa;
      if (c.opened == Opened::dayVisit) f.existing = booked("day", DateTime::local(2027, 1, 4, 10), "p1", "Op 1");
      if (c.opened == Opened::lateVisit) {
        f.existing = booked("late", DateTime::local(2027, 1, 4, 23, 30), "p1", "Op 1");
        f.existing->endTime = DateTime::local(2027, 1, 5, 0, 45);
      }
      const std::optional<SaveAppointment> request = check(f, probe);
      if (!c.refusal.isEmpty()) {
        EXPECT_FALSE(request);
        EXPECT_EQ(probe.notices, QStringList({c.refusal}));
        EXPECT_TRUE(probe.asked.isEmpty()) << probe.asked.join(u',').toStdString();
        continue;
      }
      ASSERT_TRUE(request) << probe.notices.join(u'|').toStdString();
      EXPECT_EQ(request->end, DateTime::fromQDateTime(*c.end));
      EXPECT_EQ(request->end.difference(request->start), std::chrono::minutes(c.minutes));
      EXPECT_EQ(probe.asked.contains(QStringLiteral("double early")), c.asked != nullptr)
          << probe.asked.join(u',').toStdString();
    }
  }
}

// A clinic time the device's own clocks skip is booked as typed: 02:30 in
// Tehran, on a device in New York on its spring day, was saved at 03:30.
TEST(AppointmentSaveFlowTest, AClinicTimeTheDeviceSkipsIsBookedAsTyped) {
  ClinicConfig::instance();
  DeviceZone device("America/New_York");
  const ClinicClock::ZoneProvider previous = ClinicClock::zoneProvider();
  const auto restore = qScopeGuard([&previous] { ClinicClock::setZoneProvider(previous); });
  ClinicClock::setZoneProvider([] { return QStringLiteral("Asia/Tehran"); });
  SaveFlowProbe probe;
  probe.now = DateTime::local(2027, 3, 13, 10);
  const std::optional<SaveAppointment> request = check(form(DateTime::local(2027, 3, 14), {2, 30}, {3, 0}), probe);
  ASSERT_TRUE(request) << probe.notices.join(u'|').toStdString();
  const QTimeZone tehran("Asia/Tehran");
  EXPECT_EQ(request->start, DateTime::fromQDateTime(QDateTime({2027, 3, 14}, {2, 30}, tehran)));
  EXPECT_EQ(request->end, DateTime::fromQDateTime(QDateTime({2027, 3, 14}, {3, 0}, tehran)));
}

TEST(AppointmentSaveFlowTest, ClosedPageOrLostRightWritesNothing) {
  SaveFlowProbe probe;
  probe.days[QStringLiteral("2024-05-16")] = {booked("mine", DateTime::local(2024, 5, 16, 10, 30), "p1", "Op 2")};
  const auto single = form(DateTime::local(2024, 5, 16), {10, 0}, {11, 0});
  AppointmentSaveServices s = probe.services();
  s.confirmDouble = [&probe](AppointmentClash) -> QCoro::Task<bool> {
    probe.shown = false;  // the page closed while the question was open
    co_return true;
  };
  EXPECT_FALSE(runTask(AppointmentSaveFlow::checkThenSave(single, s)));
  probe.shown = true;
  probe.canWrite = false;
  EXPECT_FALSE(check(form(kThursday, {10, 0}, {11, 0}), probe));
  EXPECT_EQ(probe.notices.last(), AppointmentSaveFlow::roleNotice(false));
}

}  // namespace
}  // namespace qiv
