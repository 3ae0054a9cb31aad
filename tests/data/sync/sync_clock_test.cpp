/*
 * Checks the clock helpers behind sync with fixed times, so no server is needed. The first test
 * overrides the device clock and sets an offset on SyncClock, which is shared static state and is
 * therefore cleared at both ends. The other two pass plain values to the date parser and the skew
 * rules.
 */
#include "data/sync/sync_clock.h"
#include "core/utils/clock.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

using std::chrono::seconds;

TEST(SyncClockTest, RunsBehindTheDeviceByTheMeasuredSkew) {
  ClockOverride device(DateTime::local(2026, 5, 1, 9, 0));
  SyncClock::setOffset(std::nullopt);
  EXPECT_EQ(SyncClock::now(), DateTime::local(2026, 5, 1, 9, 0));
  SyncClock::setOffset(std::chrono::minutes(3));
  EXPECT_EQ(SyncClock::now(), DateTime::local(2026, 5, 1, 8, 57));
  EXPECT_FALSE(SyncClock::now().isUtc());
  SyncClock::setOffset(std::nullopt);
}

TEST(SyncClockTest, ReadsHttpDatesInEveryFormAndIsoAsAFallback) {
  const DateTime expected = DateTime::utc(1994, 11, 6, 8, 49, 37);
  EXPECT_EQ(parseHttpDate(QStringLiteral("Sun, 06 Nov 1994 08:49:37 GMT")), expected);
  EXPECT_EQ(parseHttpDate(QStringLiteral("Sunday, 06-Nov-94 08:49:37 GMT")), expected);
  EXPECT_EQ(parseHttpDate(QStringLiteral("Sun Nov  6 08:49:37 1994")), expected);
  // Outer spaces are dropped and the zone is applied: 12:19:37 less 03:30 gives 08:49:37 UTC.
  EXPECT_EQ(parseHttpDate(QStringLiteral("  1994-11-06T12:19:37+03:30 ")), expected);
  EXPECT_EQ(parseHttpDate(QStringLiteral("tomorrow")), std::nullopt);
  EXPECT_EQ(parseHttpDate(QStringLiteral("   ")), std::nullopt);
  EXPECT_EQ(parseHttpDate(std::nullopt), std::nullopt);
}

TEST(SyncClockTest, JudgesSkewsAndClockJumps) {
  EXPECT_EQ(estimateClockSkew(DateTime::utc(2026, 1, 1, 10, 3), DateTime::utc(2026, 1, 1, 10)),
            std::chrono::minutes(3));
  EXPECT_FALSE(clockSkewIsSignificant(seconds(90)));
  EXPECT_TRUE(clockSkewIsSignificant(seconds(-120)));
  EXPECT_FALSE(clockSkewIsSignificant(std::nullopt));
  // Minutes are a rounded size without sign, at least 1: 20 s gives 1, 150 s (2.5 min) gives 3.
  EXPECT_EQ(clockSkewMinutes(seconds(20)), 1);
  EXPECT_EQ(clockSkewMinutes(seconds(150)), 3);
  EXPECT_EQ(clockSkewMinutes(seconds(-89)), 1);
  const DateTime probe = DateTime::utc(2026, 1, 1, 10);
  // Wall time is compared with elapsed time: 11 minutes against 10 differ by 60 s, which is
  // tolerated.
  EXPECT_FALSE(clockMovedSince(probe, std::chrono::minutes(10), probe.add(std::chrono::minutes(10) + seconds(60))));
  EXPECT_TRUE(clockMovedSince(probe, std::chrono::minutes(1), probe.add(std::chrono::minutes(6))));
  EXPECT_TRUE(clockMovedSince(probe, std::chrono::minutes(5), probe.subtract(std::chrono::minutes(1))));
}

}  // namespace
}  // namespace qiv::test
