#include "core/utils/date_time.h"
#include "core/utils/jalali.h"
#include "support/date_printers.h"

#include <gtest/gtest.h>

#include <ctime>
#include <tuple>

namespace qiv {
namespace {

// Runs the local-time cases in Tehran, a zone with a half-hour offset.
class DateTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = qgetenv("TZ");
    qputenv("TZ", "Asia/Tehran");
    tzset();
  }
  void TearDown() override {
    if (old_.isNull()) qunsetenv("TZ");
    else qputenv("TZ", old_);
    tzset();
  }
  QByteArray old_;
};

TEST_F(DateTimeTest, ParsesIsoFormsAsTheirZoneSays) {
  struct Case {
    const char* text;
    qint64 micros;
    bool utc;
  };
  const qint64 base = 1709287200LL * 1000000;  // 2024-03-01T10:00:00Z
  const Case cases[] = {
      {"2024-03-01T10:00:00Z", base, true},
      {"2024-03-01T10:00:00.123456Z", base + 123456, true},
      {"2024-03-01 10:00:00.123456+00:00", base + 123456, true},
      {"2024-03-01T13:30:00+03:30", base, true},
      {"2024-03-01T06:30:00-0330", base, true},
      {"20240301T100000Z", base, true},
      {"2024-03-01T13:30:00", base, false},  // local Tehran time (+03:30)
      {"2024-03-01", base - (13 * 3600 + 1800) * 1000000LL, false},
  };
  for (const Case& c : cases) {
    auto parsed = DateTime::tryParse(QString::fromLatin1(c.text));
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(parsed->microsecondsSinceEpoch(), c.micros) << c.text;
    EXPECT_EQ(parsed->isUtc(), c.utc) << c.text;
  }
  for (const char* bad : {"", "yesterday", "2024-13-01", "2024-02-01T25:00", "2024-02-01Tx"})
    EXPECT_FALSE(DateTime::tryParse(QString::fromLatin1(bad))) << bad;
}

// The usual shapes are read by position and the rest by the full pattern:
// both readings must agree at their borders (fraction lengths, separators,
// offsets, out-of-range fields, surrounding spaces, near-miss shapes).
TEST_F(DateTimeTest, ReadsEveryShapeNearTheUsualOnesAlike) {
  const qint64 base = 1709287200LL * 1000000;  // 2024-03-01T10:00:00Z
  const qint64 tehran = (3 * 3600 + 1800) * 1000000LL;
  struct Case {
    const char* text;
    std::optional<qint64> micros;  // none: not a date
    bool utc = true;
  };
  const Case cases[] = {
      {"2024-03-01T10:00:00.1Z", base + 100000},
      {"2024-03-01T10:00:00.12Z", base + 120000},
      {"2024-03-01T10:00:00.1234567Z", base + 123456},
      {"2024-03-01T10:00:00.000000999Z", base},
      {"2024-03-01T10:00:00,5Z", base + 500000},
      {"2024-03-01T10:00:00z", base},
      {"  2024-03-01T10:00:00Z\n", base},
      {"2024-03-01T11:15:00+01:15", base},
      {"2024-03-01T08:45:00-01:15", base},
      {"2024-03-01T10:00:00.5-00:00", base + 500000},
      {"2024-03-01T13:30:00+0330", base},
      {"2024-03-01T13:30:00 +03:30", base},
      {"2024-03-01T13:30:00+03", base + 1800 * 1000000LL},
      {"2024-03-01T13:30:00.250", base + 250000, false},
      {"2024-03-01 13:30:00", base, false},
      {"2024-03-01T13:30", base, false},
      {"2024-02-29T24:00:00Z", base - 10 * 3600 * 1000000LL},
      {"2024-03-01", base - 10 * 3600 * 1000000LL - tehran, false},
      {"2024-03-01T10:00:00.Z", std::nullopt},
      {"2024-03-01T10:00:00+03:3", std::nullopt},
      {"2024-03-01T10:00:00+03:30:00", std::nullopt},
      {"2024-03-01T10:00:00Zx", std::nullopt},
      {"2024-03-01T10:00:60Z", std::nullopt},
      {"2024-03-01T10:60:00Z", std::nullopt},
      {"2024-03-01T25:00:00Z", std::nullopt},
      {"2024-00-01T10:00:00Z", std::nullopt},
      {"2024-03-32T10:00:00Z", std::nullopt},
      {"2024-03-01X10:00:00Z", std::nullopt},
      {"2024-03-01T10:00:0aZ", std::nullopt},
      {"2024-03-01Z", std::nullopt},
      {"2024/03/01", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto parsed = DateTime::tryParse(QString::fromLatin1(c.text));
    ASSERT_EQ(parsed.has_value(), c.micros.has_value()) << c.text;
    if (!parsed) continue;
    EXPECT_EQ(parsed->microsecondsSinceEpoch(), *c.micros) << c.text;
    EXPECT_EQ(parsed->isUtc(), c.utc) << c.text;
  }
  // Digits of another script are not read as a date's.
  EXPECT_FALSE(DateTime::tryParse(QStringLiteral("۲۰۲۴-۰۳-۰۱")));
}

TEST_F(DateTimeTest, IsoTextShowsMicrosOnlyWhenPresentAndZOnlyForUtc) {
  const DateTime t = DateTime::utc(2024, 3, 1, 10, 0, 0, 5);
  EXPECT_EQ(t.toIso8601String(), QStringLiteral("2024-03-01T10:00:00.005Z"));
  EXPECT_EQ(t.add(Micros(7)).toIso8601String(), QStringLiteral("2024-03-01T10:00:00.005007Z"));
  EXPECT_EQ(t.toLocal().toIso8601String(), QStringLiteral("2024-03-01T13:30:00.005"));
  const auto back = DateTime::tryParse(t.add(Micros(7)).toIso8601String());
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, t.add(Micros(7)));
}

TEST_F(DateTimeTest, IsoTextPadsEveryFieldAndWidensYearsOutsideFourDigits) {
  struct Case {
    DateTime at;
    const char* text;
  };
  const Case cases[] = {
      {DateTime::utc(2024, 3, 1, 10, 0, 0, 5), "2024-03-01T10:00:00.005Z"},
      {DateTime::utc(2024, 12, 31, 23, 59, 59, 999, 999), "2024-12-31T23:59:59.999999Z"},
      {DateTime::utc(1, 1, 1), "0001-01-01T00:00:00.000Z"},
      {DateTime::utc(987, 6, 5, 4, 3, 2, 10, 1), "0987-06-05T04:03:02.010001Z"},
      {DateTime::utc(9999, 12, 31, 23, 59, 59), "9999-12-31T23:59:59.000Z"},
      {DateTime::utc(10000, 1, 1), "+010000-01-01T00:00:00.000Z"},
      {DateTime::utc(-44, 3, 15, 12), "-000044-03-15T12:00:00.000Z"},
      {DateTime::fromMicrosecondsSinceEpoch(-1, true), "1969-12-31T23:59:59.999999Z"},
      {DateTime::local(1990, 5, 17), "1990-05-17T00:00:00.000"},
      {DateTime::local(2026, 9, 22, 8, 5, 9, 40), "2026-09-22T08:05:09.040"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.at.toIso8601String(), QString::fromLatin1(c.text)) << c.text;
    // What is written reads back as the same instant, a wide year included.
    EXPECT_EQ(DateTime::tryParse(QString::fromLatin1(c.text)), std::optional(c.at)) << c.text;
  }
}

TEST_F(DateTimeTest, EqualityNeedsTheSameFlagWhileOrderingComparesInstants) {
  const DateTime u = DateTime::utc(2024, 1, 1);
  EXPECT_NE(u, u.toLocal());
  EXPECT_TRUE(u.isAtSameMomentAs(u.toLocal()));
  EXPECT_FALSE(u < u.toLocal());
  EXPECT_LT(u, u.add(Micros(1)));
  EXPECT_EQ(u.add(Micros(1)).difference(u), Micros(1));
}

TEST_F(DateTimeTest, FieldsRollOverAndFollowTheFlag) {
  EXPECT_EQ(DateTime::utc(2024, 13, 1), DateTime::utc(2025, 1, 1));
  EXPECT_EQ(DateTime::utc(2024, 2, 30), DateTime::utc(2024, 3, 1));
  EXPECT_EQ(DateTime::utc(2024, 3, 1, 24), DateTime::utc(2024, 3, 2));
  const DateTime local = DateTime::local(2024, 3, 1, 0, 15);
  EXPECT_EQ(local.day(), 1);
  EXPECT_EQ(local.hour(), 0);
  EXPECT_EQ(local.toUtc().day(), 29);  // 20:45 UTC on the day before
  EXPECT_EQ(local.toUtc().month(), 2);
  EXPECT_EQ(local.weekday(), 5);  // a Friday
  EXPECT_EQ(local.timeZoneOffset(), std::chrono::seconds(3 * 3600 + 1800));
}

TEST_F(DateTimeTest, BeforeTheEpochFloorsToWholeSeconds) {
  const DateTime t = DateTime::fromMicrosecondsSinceEpoch(-1500000, true);
  EXPECT_EQ(t.truncatedToSeconds().microsecondsSinceEpoch(), -2000000);
  EXPECT_EQ(t.millisecondsSinceEpoch(), -1500);
  EXPECT_EQ(t.second(), 58);
  EXPECT_EQ(t.millisecond(), 500);
}

// A local midnight the clocks skip comes out as the first instant of that day
// whatever local time was read before it: the C library resolves a skipped
// wall time by its last call's offset.
TEST_F(DateTimeTest, ASkippedMidnightIsTheFirstInstantOfItsDayWhateverWasReadBefore) {
  struct SkippedMidnight {
    const char* zone;
    int year, month, day;
    int hour, minute;    // the wall clock's first reading that day
    int earlier, later;  // years read just before, on either side of the jump
  };
  const SkippedMidnight cases[] = {
      {"Pacific/Apia", 1950, 1, 1, 0, 30, 1940, 2000},
      {"Asia/Tehran", 2020, 3, 21, 1, 0, 2019, 2020},
      {"America/Sao_Paulo", 2018, 11, 4, 1, 0, 2018, 2018},
  };
  for (const auto& c : cases) {
    qputenv("TZ", c.zone);
    tzset();
    for (const int before : {c.earlier, c.later}) {
      // January on one side, July on the other: the two offsets the jump joins.
      for (const int month : {1, 7}) {
        (void)DateTime::local(before, month, 15, 12);
        const DateTime::Fields f = DateTime::local(c.year, c.month, c.day).fields();
        EXPECT_EQ(std::tuple(f.year, f.month, f.day, f.hour, f.minute),
                  std::tuple(c.year, c.month, c.day, c.hour, c.minute))
            << c.zone << " after reading " << before << "-" << month;
      }
    }
  }
}

// A failed comparison of dates says the dates, the UTC-or-local flag
// included, not the bytes of the values.
TEST(DatePrintersTest, FailedComparisonsPrintTheDates) {
  EXPECT_EQ(testing::PrintToString(DateTime::utc(2026, 12, 31, 9, 30, 5)), "2026-12-31T09:30:05.000Z");
  EXPECT_EQ(testing::PrintToString(DateTime::local(2026, 3, 21, 8)), "2026-03-21T08:00:00.000 (local)");
  EXPECT_EQ(testing::PrintToString(std::optional<DateTime>(DateTime::utc(2024, 2, 29))), "(2024-02-29T00:00:00.000Z)");
  EXPECT_EQ(testing::PrintToString(JalaliDate{1405, 1, 1}), "1405/1/1 (Jalali)");
  EXPECT_EQ(testing::PrintToString(QDate(2026, 12, 31)), "2026-12-31");
  EXPECT_EQ(testing::PrintToString(QDate()), "invalid date");
  EXPECT_EQ(testing::PrintToString(QTime(7, 5, 3, 20)), "07:05:03.020");
  EXPECT_EQ(testing::PrintToString(QDateTime(QDate(2026, 1, 2), QTime(3, 4), Qt::UTC)), "2026-01-02T03:04:00.000Z");
}

}  // namespace
}  // namespace qiv
