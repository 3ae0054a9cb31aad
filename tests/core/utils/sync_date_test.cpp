/*
 * Checks the conversion between local times and the date texts sent over the wire. Days and
 * instants follow different rules: a day keeps its calendar fields and is written as midnight with
 * a Z, while an instant is truly converted to UTC. Reading gives local times back. A DeviceZone
 * sets the device's zone for its scope, so it has to exist before the local times that depend on
 * it are built.
 */
#include "core/utils/sync_date.h"

#include "device_zone.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

const char* const kDeviceZones[] = {"UTC", "Asia/Tehran", "America/Los_Angeles", "Pacific/Kiritimati",
                                    "Pacific/Pago_Pago"};

// The day is written without conversion. In Kiritimati, 14 hours ahead of UTC, a converted
// midnight of 20 March would go out as 10:00 on 19 March, and the day would be lost.
TEST(SyncDateTest, WireDayKeepsTheDatesOwnFieldsInEveryDeviceZone) {
  for (const char* zone : kDeviceZones) {
    DeviceZone device(zone);
    EXPECT_EQ(SyncDate::toDay(DateTime::local(2024, 3, 20)), QStringLiteral("2024-03-20T00:00:00.000Z")) << zone;
    // A day read back from the wire is the same local midnight.
    EXPECT_EQ(SyncDate::parseDay(QStringLiteral("2024-03-20T00:00:00.000Z")), DateTime::local(2024, 3, 20)) << zone;
    EXPECT_EQ(SyncDate::parseDay(SyncDate::toDay(DateTime::local(2023, 12, 31))), DateTime::local(2023, 12, 31));
  }
  // A missing date stays missing and does not become a text.
  EXPECT_FALSE(SyncDate::toDay(std::optional<DateTime>()));
}

TEST(SyncDateTest, WireInstantIsUtcWithMillisAndMicrosOnlyWhenPresent) {
  DeviceZone device("Asia/Tehran");
  const DateTime local = DateTime::local(2024, 3, 20, 10, 0, 0, 120);
  // Tehran is 3:30 ahead, so 10:00 becomes 06:30. Adding 45 microseconds to the 120 milliseconds
  // widens the fraction to .120045.
  EXPECT_EQ(SyncDate::toIso(local), QStringLiteral("2024-03-20T06:30:00.120Z"));
  EXPECT_EQ(SyncDate::toIso(local.add(Micros(45))), QStringLiteral("2024-03-20T06:30:00.120045Z"));
  EXPECT_FALSE(SyncDate::toIso(std::optional<DateTime>()));
  const auto back = SyncDate::parse(SyncDate::toIso(local.add(Micros(45))));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, local.add(Micros(45)));
  EXPECT_FALSE(back->isUtc());
}

TEST(SyncDateTest, ParseReadsIsoFormsAsLocalInstants) {
  DeviceZone device("Asia/Tehran");
  // 20:30 UTC on 19 March is midnight of 20 March in Tehran. That is why the texts with Z, with an
  // offset and without a zone all name one instant. The 999 nanoseconds are below a microsecond
  // and are cut off.
  const DateTime expected = DateTime::utc(2024, 3, 19, 20, 30).toLocal();
  for (const char* text : {"2024-03-19T20:30:00Z", "2024-03-19 20:30Z", "2024-03-20T00:00:00+03:30", "20240319T203000Z",
                           "2024-03-20T00:00:00", "2024-03-19T20:30:00.000000999Z"}) {
    const auto parsed = SyncDate::parse(QString::fromLatin1(text));
    ASSERT_TRUE(parsed) << text;
    EXPECT_EQ(*parsed, expected) << text;
  }
  // Single-digit months are refused, not guessed at.
  for (const char* text : {"", "tomorrow", "2024-3-20", "2024-03-20Tnoon"})
    EXPECT_FALSE(SyncDate::parse(QString::fromLatin1(text))) << text;
  EXPECT_FALSE(SyncDate::parse(std::optional<QString>()));
  EXPECT_EQ(SyncDate::parse(DateTime::utc(2024, 1, 1)), DateTime::utc(2024, 1, 1).toLocal());
}

TEST(SyncDateTest, ParseTakesJsonValues) {
  EXPECT_FALSE(SyncDate::parse(Json()));
  // A JSON number is not taken for a timestamp.
  EXPECT_FALSE(SyncDate::parse(Json(12.5)));
  EXPECT_EQ(SyncDate::parse(Json("2024-03-19T20:30:00Z")), DateTime::utc(2024, 3, 19, 20, 30).toLocal());
  EXPECT_EQ(SyncDate::parseDay(Json("2024-03-19")), DateTime::local(2024, 3, 19));
  EXPECT_FALSE(SyncDate::parseDay(Json()));
}

// A plain date is taken as written. A text with a zone is rounded to the nearest UTC midnight, so
// 11:59:59Z stays on 20 March and 12:00:00Z moves to 21 March, whatever the device's zone.
TEST(SyncDateTest, ParseDayReadsPlainDatesLiterallyAndInstantsByNearestDay) {
  struct Case {
    const char* text;
    std::optional<DateTime> day;
  };
  for (const char* zone : {"UTC", "America/Los_Angeles", "Asia/Tehran"}) {
    DeviceZone device(zone);
    // The table is built inside the loop because DateTime::local depends on the zone just set.
    const Case cases[] = {
        {"2024-03-20", DateTime::local(2024, 3, 20)},
        {"  2024-03-20 \t", DateTime::local(2024, 3, 20)},
        {"2024-03-19T20:30:00.000Z", DateTime::local(2024, 3, 20)},
        {"2024-03-20T11:59:59Z", DateTime::local(2024, 3, 20)},
        {"2024-03-20T12:00:00Z", DateTime::local(2024, 3, 21)},
        {"2024-03-20T12:00:00+03:30", DateTime::local(2024, 3, 20)},  // 08:30 UTC
        {"2024-3-20", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"soon", std::nullopt},
    };
    for (const Case& c : cases)
      EXPECT_EQ(SyncDate::parseDay(QString::fromLatin1(c.text)), c.day) << zone << " " << c.text;
    // A text without zone is a local time and goes by the local nearest day.
    EXPECT_EQ(SyncDate::parseDay(QStringLiteral("2024-03-20T11:59:59")), DateTime::local(2024, 3, 20)) << zone;
    EXPECT_EQ(SyncDate::parseDay(QStringLiteral("2024-03-20T12:00:00")), DateTime::local(2024, 3, 21)) << zone;
  }
}

TEST(SyncDateTest, ParseDayOfDateTimeValuesFollowsTheirFlag) {
  DeviceZone device("America/Los_Angeles");
  EXPECT_EQ(SyncDate::parseDay(std::optional(DateTime::utc(2024, 3, 19, 20, 30))), DateTime::local(2024, 3, 20));
  // 11:59 in Los Angeles is 18:59 UTC. Rounding that in UTC would give 20 March, so this shows
  // that a local value is rounded by its own clock.
  EXPECT_EQ(SyncDate::parseDay(std::optional(DateTime::local(2024, 3, 19, 11, 59))), DateTime::local(2024, 3, 19));
  EXPECT_EQ(SyncDate::parseDay(std::optional(DateTime::local(2024, 3, 19, 12, 0))), DateTime::local(2024, 3, 20));
  EXPECT_FALSE(SyncDate::parseDay(std::optional<DateTime>()));
  // Rounding up carries over into the next month and year.
  EXPECT_EQ(SyncDate::nearestDay(DateTime::local(2024, 12, 31, 13, 0)), DateTime::local(2025, 1, 1));
}

}  // namespace
}  // namespace qiv
