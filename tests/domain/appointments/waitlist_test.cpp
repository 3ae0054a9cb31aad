/*
 * Checks how waiting requests are matched to a free slot and how they follow the visit they were
 * booked into. Each slot falls into a window of the day; requests are scored against it, sorted
 * with the best first, and given reasons for their place. Reachability feeds that order, since a
 * request nobody can answer sinks to the end. The fixed local dates are compared with the zone
 * provider cleared.
 */
#include "domain/appointments/waitlist.h"

#include "core/utils/clinic_clock.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

using namespace std::chrono_literals;

// The created day falls in April, ahead of the May slot, and a lower number means a longer wait.
// Priority, source and contact keep their defaults until a test sets them.
AppointmentRequest request(const QString& id, const QString& window, int createdDay = 1) {
  AppointmentRequest r;
  r.id = id;
  r.patientId = "p-" + id;
  r.preferredWindow = window;
  r.createdAt = DateTime::local(2024, 4, createdDay, 9);
  return r;
}

TEST(WaitlistTest, WindowsOfTheDay) {
  EXPECT_EQ(windowOfTime(DateTime::local(2024, 5, 6, 11, 59)), "morning");
  EXPECT_EQ(windowOfTime(DateTime::local(2024, 5, 6, 12, 0)), "afternoon");
  EXPECT_EQ(windowOfTime(DateTime::local(2024, 5, 6, 16, 59)), "afternoon");
  EXPECT_EQ(windowOfTime(DateTime::local(2024, 5, 6, 17, 0)), "evening");
}

TEST(WaitlistTest, ScoresAndOrder) {
  ClinicClock::setZoneProvider(nullptr);
  const DateTime slot = DateTime::local(2024, 5, 6, 10, 0);  // a morning
  AppointmentRequest urgentAny = request("u", "any", 3);
  urgentAny.priority = "urgent";
  urgentAny.preferredDate = DateTime::local(2024, 5, 6);
  AppointmentRequest later = request("l", "morning", 2);
  later.preferredDate = DateTime::local(2024, 5, 9);
  AppointmentRequest evening = request("e", "evening", 1);
  evening.priority = "urgent";
  AppointmentRequest unreachable = request("x", "morning", 1);
  unreachable.patientId.clear();
  unreachable.source = "public";
  unreachable.contactInfo = "12345";
  // These two differ in their ids alone and are passed in with b first, so their order in the
  // result cannot come from the input.
  AppointmentRequest tieB = request("b", "morning", 5), tieA = request("a", "morning", 5);
  AppointmentRequest booked = request("s", "any");
  booked.status = "scheduled";

  const auto matches = matchWaitlistToSlot({evening, unreachable, later, urgentAny, tieB, tieA, booked}, slot);
  QStringList order;
  for (const auto& m : matches) order << m.request.id;
  // The urgent request that fits leads. The one asking for a later day falls behind a and b
  // although it has waited longer, the urgent evening request comes after the morning ones, and
  // the unreachable one is last despite its matching window. The booked request is dropped.
  EXPECT_EQ(order, (QStringList{"u", "a", "b", "l", "e", "x"}));
  EXPECT_EQ(matches[0].score, 1090);
  EXPECT_EQ(matches[3].score, 90);
  // Two requests were created earlier, but one wants the evening and the other cannot be reached,
  // so the longest wait goes to this one.
  EXPECT_EQ(matches[3].reasons,
            (QList<WaitlistMatchReason>{WaitlistMatchReason::windowMatches, WaitlistMatchReason::earlierThanRequested,
                                        WaitlistMatchReason::longestWaiting}));
  EXPECT_TRUE(matches[5].reasons.contains(WaitlistMatchReason::noContact));

  // One fitting reachable request alone is not marked as the longest waiting.
  const auto single = matchWaitlistToSlot({request("only", "morning"), evening}, slot);
  for (const auto& m : single) EXPECT_FALSE(m.reasons.contains(WaitlistMatchReason::longestWaiting));
}

TEST(WaitlistTest, ContactsThatCanBeReached) {
  const struct {
    QString contact;
    bool usable;
  } cases[] = {
      {"0912 345 6789", true},
      {"0912 345 678", false},
      {"+98 912 345 6789", true},
      {"0098 912 345 6789", true},
      {"021 1234 5678", true},
      {"+1 555 123 4567", true},
      {"12345", false},
      {"write to sara@mail.example", true},
      {"۰۹۱۲۳۴۵۶۷۸۹", true},
      {"", false},
      // A number pasted with no-break spaces between its groups.
      {QStringLiteral("+۹۸\u00A0۹۱۲\u00A0۳۴۵\u00A0۶۷۸۹"), true},
      {QStringLiteral("0912\u00A0345\u00A0678"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(contactIsUsable(c.contact), c.usable) << c.contact.toStdString();
  // Only the first 256 characters are read.
  EXPECT_FALSE(contactIsUsable(QString(300, u'x') + "sara@mail.example"));

  // Without a patient or a contact, a request is still reachable unless it came from the public
  // side. A linked patient is enough for a public one.
  AppointmentRequest staff = request("s", "any");
  staff.patientId.clear();
  EXPECT_TRUE(requestIsReachable(staff));
  AppointmentRequest online = staff;
  online.source = "public";
  EXPECT_FALSE(requestIsReachable(online));
  online.patientId = "p1";
  EXPECT_TRUE(requestIsReachable(online));
}

TEST(WaitlistTest, RequestedAndBookingDays) {
  // The calendar date is kept as written, not converted, so midnight UTC does not slip to the day
  // before in a zone west of it.
  EXPECT_EQ(requestedDay(DateTime::utc(2024, 5, 1)), DateTime::local(2024, 5, 1));
  const DateTime localMidnight = DateTime::local(2024, 5, 1);
  EXPECT_EQ(requestedDay(localMidnight), DateTime::local(2024, 5, 1));
  ClinicClock::setZoneProvider(nullptr);
  const DateTime now = DateTime::local(2024, 5, 6, 10);
  // A requested day that has passed becomes today; a later one is kept.
  EXPECT_EQ(bookingDayFor(DateTime::local(2024, 5, 5), now), DateTime::local(2024, 5, 6));
  EXPECT_EQ(bookingDayFor(DateTime::local(2024, 5, 13), now), DateTime::local(2024, 5, 13));
  EXPECT_EQ(bookingDayFor(std::nullopt, now), std::nullopt);
}

TEST(WaitlistTest, VisitStatusChangesMoveBookedRequests) {
  using Move = std::optional<std::pair<QString, QString>>;
  // The pair is the request's status before and after. Cancelling the visit puts its request back
  // in the queue, and restoring the visit takes it out again. An unknown earlier status moves
  // nothing.
  EXPECT_EQ(linkedRequestMove(QString("scheduled"), "cancelled"), Move({"scheduled", "waiting"}));
  EXPECT_EQ(linkedRequestMove(QString("cancelled"), "scheduled"), Move({"waiting", "scheduled"}));
  EXPECT_EQ(linkedRequestMove(std::nullopt, "cancelled"), std::nullopt);
  EXPECT_EQ(linkedRequestMove(QString("arrived"), "completed"), std::nullopt);
}

}  // namespace
}  // namespace qiv
