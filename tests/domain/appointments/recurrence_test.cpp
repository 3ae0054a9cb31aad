#include "domain/appointments/recurrence.h"

#include "core/utils/clinic_clock.h"
#include "core/utils/jalali.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QScopeGuard>

namespace qiv {
namespace {

using namespace std::chrono_literals;

QList<DateTime> wallTimes(const QList<DateTime>& instants) {
  QList<DateTime> out;
  for (const auto& i : instants) out << ClinicClock::wall(i);
  return out;
}

TEST(RecurrenceTest, CountsIntervalsAndFrequencies) {
  ClinicClock::setZoneProvider(nullptr);
  const DateTime monday = DateTime::local(2024, 5, 6, 10, 0);
  EXPECT_EQ(seriesOccurrences(0, "weekly", 1, false, monday).size(), 1);
  EXPECT_EQ(seriesOccurrences(61, "weekly", 1, false, monday).size(), 60);
  EXPECT_EQ(seriesOccurrences(3, "weekly", 2, false, monday),
            (QList<DateTime>{monday, DateTime::local(2024, 5, 20, 10), DateTime::local(2024, 6, 3, 10)}));
  EXPECT_EQ(seriesOccurrences(2, "daily", 0, false, DateTime::local(2024, 5, 31, 10)),
            (QList<DateTime>{DateTime::local(2024, 5, 31, 10), DateTime::local(2024, 6, 1, 10)}));
  EXPECT_EQ(seriesOccurrences(4, "monthly", 1, false, DateTime::local(2024, 1, 31, 10)),
            (QList<DateTime>{DateTime::local(2024, 1, 31, 10), DateTime::local(2024, 2, 29, 10),
                             DateTime::local(2024, 3, 31, 10), DateTime::local(2024, 4, 30, 10)}));
  EXPECT_EQ(seriesOccurrences(1, "daily", 1, false, DateTime::local(2024, 5, 6, 10, 0, 45, 500)).at(0),
            DateTime::local(2024, 5, 6, 10, 0));

  EXPECT_EQ(SeriesFrequency::normalize("Monthly "), "monthly");
  EXPECT_EQ(SeriesFrequency::normalize("yearly"), "weekly");
  EXPECT_EQ(SeriesFrequency::normalize(std::nullopt), "weekly");
}

// A clinic in a zone with daylight saving: the visits keep their hour on the clinic's clock while the instants
// move by the hour the clocks moved.
TEST(RecurrenceTest, KeepsTheWallHourAcrossADaylightSavingChange) {
  ClinicClock::setZoneProvider([] { return QStringLiteral("America/New_York"); });
  const auto restore = qScopeGuard([] { ClinicClock::setZoneProvider(nullptr); });
  // 10:00 in New York on Monday 4 March 2024 (EST); the clocks move forward on 10 March.
  const DateTime first = DateTime::utc(2024, 3, 4, 15, 0);
  const QList<DateTime> occ = seriesOccurrences(3, "weekly", 1, false, first);
  ASSERT_EQ(occ.size(), 3);
  EXPECT_EQ(occ[0], first.toLocal());
  EXPECT_EQ(occ[1].toUtc(), DateTime::utc(2024, 3, 11, 14, 0));  // 10:00 EDT
  EXPECT_EQ(occ[2].difference(occ[1]), 7 * 24h);
  for (const auto& w : wallTimes(occ)) EXPECT_EQ(w.hour() * 60 + w.minute(), 600);
}

TEST(RecurrenceTest, JalaliMonthsAcrossTheNewYear) {
  ClinicClock::setZoneProvider(nullptr);
  auto jalali = [](int y, int m, int d) {
    const DateTime day = JalaliDate{y, m, d}.toDateTime();
    return DateTime::local(day.year(), day.month(), day.day(), 9, 30);
  };
  // 1402 is a common year (Esfand has 29 days); the new year 1403 begins on 20 March 2024.
  EXPECT_EQ(seriesOccurrences(3, "monthly", 1, true, jalali(1402, 11, 30)),
            (QList<DateTime>{jalali(1402, 11, 30), jalali(1402, 12, 29), jalali(1403, 1, 30)}));
  // 1403 is a leap year: Esfand has its 30th.
  EXPECT_EQ(seriesOccurrences(2, "monthly", 1, true, jalali(1403, 11, 30)),
            (QList<DateTime>{jalali(1403, 11, 30), jalali(1403, 12, 30)}));
  EXPECT_EQ(seriesOccurrences(2, "monthly", 1, true, jalali(1403, 6, 31)).at(1), jalali(1403, 7, 30));
  // Every two months from Bahman steps over the new year into Farvardin.
  EXPECT_EQ(seriesOccurrences(2, "monthly", 2, true, jalali(1402, 11, 15)).at(1), jalali(1403, 1, 15));
  // A weekly series runs through the new year's holidays like any other week.
  EXPECT_EQ(seriesOccurrences(2, "weekly", 1, true, jalali(1402, 12, 25)).at(1), jalali(1403, 1, 3));
}

}  // namespace
}  // namespace qiv
