/*
 * Lays out small appointment histories around a fixed moment and checks which missed visits
 * selectRecentNoShows reports. Each case gives its visits as day offsets from that moment, and the
 * returned appointment ids are compared in order. The cases put the limit of the window between 29
 * and 31 days back and expect a patient's latest miss only.
 */
#include "domain/follow_ups/recent_no_shows.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

const DateTime kNoShowNow = DateTime::utc(2026, 12, 18, 12);

// Negative values lie in the past. Fractions work too: 0.5 becomes 43,200,000,000 microseconds.
DateTime daysFromNow(double days) { return kNoShowNow.add(Micros(qint64(days * 86'400'000'000.0))); }

NoShowAppt visit(const QString& patient, const QString& id, double days, const QString& status,
                 std::optional<QString> confirmation = std::nullopt) {
  return {patient, id, daysFromNow(days), status, std::move(confirmation)};
}

TEST(RecentNoShowsTest, TheLatestMissOfPatientsNotSeenOrBookedSince) {
  struct Case {
    const char* name;
    QList<NoShowAppt> appointments;
    QStringList expectedAppointments;
  };
  // The spellings of the missed status vary deliberately: case, space, hyphen and underscore must
  // make no difference. A later visit clears a miss only if it was attended or is still booked and
  // not declined.
  const Case cases[] = {
      {"a miss 29 days ago is listed", {visit("p", "a1", -29, "No Show")}, {"a1"}},
      {"a miss 31 days ago is not", {visit("p", "a1", -31, "no_show")}, {}},
      {"the latest miss counts", {visit("p", "a1", -20, "noshow"), visit("p", "a2", -5, "No-Show")}, {"a2"}},
      {"attended since", {visit("p", "a1", -20, "no_show"), visit("p", "a2", -3, "Completed")}, {}},
      {"cancelled since does not count", {visit("p", "a1", -20, "no_show"), visit("p", "a2", -3, "Cancelled")}, {"a1"}},
      {"attended before the miss", {visit("p", "a2", -25, "Completed"), visit("p", "a1", -20, "no_show")}, {"a1"}},
      {"booked ahead", {visit("p", "a1", -20, "no_show"), visit("p", "a2", 3, "Scheduled")}, {}},
      {"booked ahead but declined",
       {visit("p", "a1", -20, "no_show"), visit("p", "a2", 3, "Scheduled", "decline")},
       {"a1"}},
      {"a missed visit ahead books nothing",
       {visit("p", "a1", -20, "no_show"), visit("p", "a2", 3, "no_show")},
       {"a1"}},
      {"newest miss first",
       {visit("p", "a1", -20, "no_show"), visit("q", "b1", -2, "no_show"), visit("r", "c1", -10, "no_show")},
       {"b1", "c1", "a1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QStringList ids;
    for (const RecentNoShow& r : selectRecentNoShows(c.appointments, kNoShowNow)) ids.append(r.appointmentId);
    EXPECT_EQ(ids, c.expectedAppointments);
  }
}

}  // namespace
}  // namespace qiv
