/*
 * Checks that calendarDate reads the day from the fields a DateTime carries, in its own zone and
 * without converting it, so one instant can give two days.
 */
#include "core/utils/calendar_date.h"

#include "core/utils/device_zone.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// Tehran is 3:30 ahead of UTC: an evening instant in UTC is the next day there.
TEST(CalendarDate, IsTheDayOfTheInstantInTheZoneItIsReadIn) {
  // Must be in force before toLocal() and local() are called below.
  const DeviceZone zone("Asia/Tehran");
  struct Case {
    DateTime instant;
    QDate day;
  };
  const DateTime lastOfFebruaryUtc = DateTime::utc(2024, 2, 29, 20, 29, 59);
  // 20:30 UTC is midnight on 1 March in Tehran; one second earlier is still 29 February in both
  // zones.
  const DateTime midnightInTehran = DateTime::utc(2024, 2, 29, 20, 30);
  const Case cases[] = {
      {lastOfFebruaryUtc, QDate(2024, 2, 29)},
      {lastOfFebruaryUtc.toLocal(), QDate(2024, 2, 29)},
      {midnightInTehran, QDate(2024, 2, 29)},
      {midnightInTehran.toLocal(), QDate(2024, 3, 1)},
      {DateTime::local(2023, 12, 31, 23, 59, 59), QDate(2023, 12, 31)},
      {DateTime::utc(1969, 12, 31, 23, 59, 59), QDate(1969, 12, 31)},
      {DateTime::utc(1400, 1, 1, 12), QDate(1400, 1, 1)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(calendarDate(c.instant), c.day) << c.instant.toIso8601String().toStdString();
    EXPECT_EQ(calendarDate(c.instant), QDate(c.instant.year(), c.instant.month(), c.instant.day()));
  }
}

}  // namespace
}  // namespace qiv
