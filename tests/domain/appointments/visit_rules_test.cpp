/*
 * Checks how an appointment's two status fields, its times and the current moment decide what
 * state a visit is in, whether it has begun or is still expected, how long it holds a chair and
 * which booking it clashes with. Opening hours with a break and the day's tally are checked as
 * well. The appointments come from visit(), and the current moment is passed in as an argument, so
 * the results do not depend on when the tests run.
 */
#include "domain/appointments/visit_rules.h"

#include "core/utils/clinic_clock.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QScopeGuard>

namespace qiv {
namespace {

using namespace std::chrono_literals;

DateTime visitDayAt(int hour, int minute = 0, int second = 0) {
  return DateTime::local(2024, 5, 6, hour, minute, second);
}

// The patient id is built from the visit id, so visits with different ids belong to different
// patients until a test says otherwise. No provider is set here. Several tests change just the
// status and leave the visit status at "scheduled", so the rules have to read both fields.
Appointment visit(const QString& id, DateTime start, DateTime end, const QString& chair = "Chair 1",
                  const QString& status = "Scheduled", const QString& visitStatus = "scheduled") {
  Appointment a;
  a.id = id;
  a.patientId = "p-" + id;
  a.startTime = start;
  a.endTime = end;
  a.operatoryId = chair;
  a.status = status;
  a.visitStatus = visitStatus;
  return a;
}

TEST(VisitStateTest, StateBegunAndStillComing) {
  EXPECT_EQ(visitStateOf("Cancelled", "scheduled"), "cancelled");
  // A visit status that has moved past "scheduled" wins over the booking's own status: a cancelled
  // booking whose patient arrived counts as arrived.
  EXPECT_EQ(visitStateOf("Cancelled", "arrived"), "arrived");
  EXPECT_EQ(visitStateOf(std::nullopt, std::nullopt), "scheduled");

  // The current moment comes first here and the start second. At 10:00 a scheduled visit for 10:00
  // has begun and one for 10:01 has not, while an arrived patient's visit has begun even a day
  // early and a cancelled one has not even an hour late.
  EXPECT_FALSE(visitBegun(visitDayAt(10), visitDayAt(9), "cancelled"));
  EXPECT_TRUE(visitBegun(visitDayAt(10), visitDayAt(10), "scheduled"));
  EXPECT_FALSE(visitBegun(visitDayAt(10), visitDayAt(10, 1), "scheduled"));
  EXPECT_TRUE(visitBegun(visitDayAt(10), visitDayAt(10).add(24h), "arrived"));

  // Here the start comes before the current moment, the reverse of visitBegun. A start already
  // past ends the wait even for an arrived patient, and arriving outweighs an earlier "declined".
  EXPECT_FALSE(visitStillComing("unconfirmed", visitDayAt(9, 59), visitDayAt(10), "arrived"));
  EXPECT_FALSE(visitStillComing("declined", visitDayAt(11), visitDayAt(10), "scheduled"));
  EXPECT_TRUE(visitStillComing("left_message", visitDayAt(11), visitDayAt(10), "scheduled"));
  EXPECT_FALSE(visitStillComing("confirmed", visitDayAt(11), visitDayAt(10), "completed"));
  EXPECT_TRUE(visitStillComing("declined", visitDayAt(11), visitDayAt(10), "arrived"));
}

TEST(VisitStateTest, LastAndNextVisitOfAPatient) {
  const DateTime now = visitDayAt(12);
  const QList<Appointment> visits{
      visit("tomorrow-done", visitDayAt(9).add(24h), visitDayAt(10).add(24h), "Chair 1", "Completed"),
      visit("later-today-done", visitDayAt(15), visitDayAt(16), "Chair 1", "Completed"),
      visit("earlier-done", visitDayAt(8), visitDayAt(9), "Chair 1", "Checked Out"),
      visit("cancelled-future", visitDayAt(13), visitDayAt(14), "Chair 1", "Cancelled"),
      visit("next", visitDayAt(14), visitDayAt(15)),
      visit("next-tie", visitDayAt(14), visitDayAt(15)),
  };
  const VisitSummary s = PatientVisits::summarize(visits, now);
  ASSERT_TRUE(s.lastVisit && s.nextVisit);
  EXPECT_EQ(s.lastVisit->id, "later-today-done");  // its clinic day is today
  // The cancelled visit at 13:00 is passed over. Two visits start at 14:00, and the one listed
  // first is taken.
  EXPECT_EQ(s.nextVisit->id, "next");
  EXPECT_FALSE(PatientVisits::summarize({}, now).lastVisit);
}

TEST(AppointmentConflictTest, HeldSpans) {
  const Appointment done = visit("a", visitDayAt(9), visitDayAt(10), "Chair 1", "Completed", "completed");
  ASSERT_TRUE(AppointmentConflict::heldSpan(done, visitDayAt(9, 30)));
  // A completed visit gives its chair back early: seen at 9:30, the 9:00 to 10:00 booking is held
  // just until 9:30.
  EXPECT_EQ(AppointmentConflict::heldSpan(done, visitDayAt(9, 30))->end, visitDayAt(9, 30));
  EXPECT_FALSE(AppointmentConflict::holdsChair(done, visitDayAt(10)));
  // A visit of no length holds nothing, and neither does a no-show, even when asked before the
  // booked start.
  EXPECT_FALSE(AppointmentConflict::holdsChair(visit("b", visitDayAt(9), visitDayAt(9)), visitDayAt(8)));
  EXPECT_FALSE(AppointmentConflict::holdsChair(
      visit("c", visitDayAt(9), visitDayAt(10), "Chair 1", "No-Show", "no_show"), visitDayAt(8)));
}

TEST(AppointmentConflictTest, FirstClashRanksPatientThenChairThenProvider) {
  // Against the slot asked for below, each of these three visits matches on one ground alone: its
  // chair, its provider or its patient. That lets the result show which ground ranks higher.
  Appointment chair = visit("chair", visitDayAt(10), visitDayAt(11), "Chair 1");
  Appointment provider = visit("provider", visitDayAt(10), visitDayAt(11), "Chair 2");
  provider.providerId = "d1";
  Appointment patient = visit("patient", visitDayAt(10), visitDayAt(11), "Chair 3");
  patient.patientId = "p1";
  const DateTime now = visitDayAt(8);

  // The lower-ranked visit is listed first, here and in the next call, so a search that stopped at
  // the first overlap would fail.
  auto clash = AppointmentConflict::firstClash({chair, patient}, visitDayAt(10), visitDayAt(10, 30), "new", "Chair 1",
                                               "d1", "p1", now);
  ASSERT_TRUE(clash);
  EXPECT_EQ(clash->appointment.id, "patient");
  EXPECT_TRUE(clash->samePatient);

  clash = AppointmentConflict::firstClash({provider, chair}, visitDayAt(10), visitDayAt(10, 30), "new", "Chair 1", "d1",
                                          "p1", now);
  ASSERT_TRUE(clash);
  EXPECT_EQ(clash->appointment.id, "chair");
  // A chair clash has no flag of its own; it is the case where both of these are false.
  EXPECT_FALSE(clash->byProvider || clash->samePatient);

  clash =
      AppointmentConflict::firstClash({provider}, visitDayAt(10), visitDayAt(10, 30), "new", "Chair 1", "d1", "", now);
  ASSERT_TRUE(clash);
  EXPECT_TRUE(clash->byProvider);

  // An empty provider or patient never matches; ends that touch do not clash; the moved visit is itself.
  Appointment noProvider = visit("np", visitDayAt(10), visitDayAt(11), "Chair 9");
  // Chair 9 differs from the chair asked for, so the empty ids are the one thing that could
  // wrongly match.
  noProvider.providerId = "";
  noProvider.patientId = "";
  EXPECT_FALSE(
      AppointmentConflict::firstClash({noProvider}, visitDayAt(10), visitDayAt(11), "new", "Chair 1", "", "", now));
  EXPECT_FALSE(AppointmentConflict::firstClash({visit("early", visitDayAt(9, 30), visitDayAt(10))}, visitDayAt(10),
                                               visitDayAt(10, 30), "new", "Chair 1", std::nullopt, std::nullopt, now));
  EXPECT_FALSE(AppointmentConflict::firstClash({chair}, visitDayAt(10), visitDayAt(10, 30), "chair", "Chair 1",
                                               std::nullopt, std::nullopt, now));
}

TEST(AppointmentConflictTest, RemainingSlotStartsAtTheNextQuarterHour) {
  // The zone provider is static and outlives a test, so it is cleared before local times are
  // compared.
  ClinicClock::setZoneProvider(nullptr);
  const struct {
    DateTime now, start, end;
    std::optional<DateTime> from;
  } cases[] = {
      {visitDayAt(10, 7, 30), visitDayAt(10), visitDayAt(10, 30), visitDayAt(10, 15)},
      {visitDayAt(10, 7, 30), visitDayAt(10), visitDayAt(10, 25), std::nullopt},
      {visitDayAt(10, 15), visitDayAt(10), visitDayAt(10, 30), visitDayAt(10, 15)},
      {visitDayAt(23, 53), visitDayAt(23), visitDayAt(23).add(2h), DateTime::local(2024, 5, 7)},
      {visitDayAt(9), visitDayAt(10), visitDayAt(10, 5),
       visitDayAt(10)},  // not begun: returned as it is, however short
  };
  // The end is passed before the start, unlike the order of the table's columns. At 10:07:30 the
  // start rounds up to 10:15, which leaves 15 minutes before 10:30 and is accepted; an end at
  // 10:25 would leave 10 and gives no slot. A moment already on the quarter stays put, and 23:53
  // rolls over to the next day's midnight.
  for (const auto& c : cases) {
    const auto slot = AppointmentConflict::remainingSlot(c.now, c.end, c.start);
    EXPECT_EQ(slot ? std::optional(slot->start) : std::nullopt, c.from) << c.now.toIso8601String().toStdString();
  }
}

TEST(ClinicDayTest, ShiftsAroundTheBreak) {
  EXPECT_EQ(dayShifts(9, 17, 13, 14), (std::vector<Shift>{{540, 780}, {840, 1020}}));
  // Hours go in and minutes come out. A break that is empty, starts before opening or runs past
  // closing is ignored, leaving one unbroken shift.
  for (const auto& [from, to] : std::vector<std::pair<int, int>>{{13, 13}, {8, 9}, {16, 18}}) {
    EXPECT_EQ(dayShifts(9, 17, from, to), (std::vector<Shift>{{540, 1020}})) << from << "-" << to;
    EXPECT_FALSE(dayBreakSpan(9, 17, from, to));
  }
  // A break right at opening still yields two shifts, the first of them empty, so code that walks
  // the shifts meets one of zero length.
  EXPECT_EQ(dayShifts(9, 17, 9, 10), (std::vector<Shift>{{540, 540}, {600, 1020}}));
}

TEST(VisitTallyTest, CountsOutcomesAndNoShowRate) {
  // With no visits the rate is a plain zero instead of a division by zero.
  EXPECT_EQ(VisitTally{}.noShowRate(), 0.0);
  const VisitTally t = tallyVisits({{3, true, "Completed", "completed"},
                                    {1, true, "No-Show", "no_show"},
                                    {1, true, "Scheduled", "scheduled"},
                                    {2, false, "Scheduled", "scheduled"},
                                    {4, true, "Cancelled", "cancelled"},
                                    {1, false, "Arrived", "confirmed"}});
  // The first number of a row is how many visits it stands for. The past visit still marked
  // scheduled is counted under both scheduled (1 + 2 = 3) and pastOpen.
  EXPECT_EQ(t,
            (VisitTally{.completed = 3, .noShow = 1, .cancelled = 4, .inProgress = 1, .scheduled = 3, .pastOpen = 1}));
  // Cancelled visits are left out: 3 completed, 1 no-show, 1 in progress and 3 scheduled make 8.
  // The rate is not taken over those 8, which would give 0.125.
  EXPECT_EQ(t.visits(), 8);
  EXPECT_DOUBLE_EQ(t.noShowRate(), 0.2);
}

}  // namespace
}  // namespace qiv
