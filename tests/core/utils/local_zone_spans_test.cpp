#include "core/utils/local_zone_spans.h"
#include "core/utils/sync_date.h"

#include "device_zone.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QDateTime>
#include <QTimeZone>
#include <tuple>

namespace qiv {
namespace {

// The nearest day as the toolkit's own local conversions give it, instant by instant.
DateTime toolkitNearestDay(const DateTime& instant) {
  const DateTime::Fields f = instant.toLocal().add(std::chrono::hours(12)).fields();
  return DateTime::local(f.year, f.month, f.day);
}

// Zones with midnight transitions (Tehran until 2022, Sao Paulo until 2019),
// a skipped day (Apia, 2011), half-hour daylight saving (Lord Howe), a
// half-hour offset (St John's), a rule without a zone file name, and a name
// no zone has.
const char* const kSpanZones[] = {"UTC",          "Asia/Tehran",         "America/Sao_Paulo", "Europe/London",
                                  "Pacific/Apia", "Australia/Lord_Howe", "America/St_Johns",  "EST5EDT,M3.2.0,M11.1.0",
                                  "Nowhere/Else"};

TEST(LocalZoneSpansTest, NearestDaysAreTheToolkitsInEveryZoneAcrossTransitionsAndCenturies) {
  for (const char* zone : kSpanZones) {
    // Each zone is read at once after the switch: a change of TZ is followed
    // without waiting for the spans to age.
    DeviceZone device(zone);
    std::vector<DateTime> instants;
    // Every fifth day from 1900 to 2040, at its midnight, just before and at
    // noon, and late in the evening.
    for (DateTime day = DateTime::local(1900, 1, 1); day.year() < 2040;
         day = DateTime::local(day.year(), day.month(), day.day() + 5)) {
      for (const int second : {0, 43199, 43200, 82800}) instants.push_back(day.add(std::chrono::seconds(second)));
    }
    // Hour by hour through two days either side of each transition.
    const QTimeZone system = QTimeZone::systemTimeZone();
    if (system.isValid())
      for (const auto& t : system.transitions(QDateTime(QDate(1900, 1, 1), QTime(), Qt::UTC),
                                              QDateTime(QDate(2040, 1, 1), QTime(), Qt::UTC)))
        for (int h = -48; h <= 48; ++h)
          instants.push_back(
              DateTime::fromMillisecondsSinceEpoch(t.atUtc.toMSecsSinceEpoch() + qint64(h) * 3600 * 1000, false));
    int differing = 0;
    for (const DateTime& instant : instants) {
      // Days near local mean time of long ago (offsets of odd seconds) the C
      // library reads back by its last call's guess: the toolkit disagrees
      // with itself there.
      const auto oddSeconds = [](const DateTime& at) { return at.timeZoneOffset().count() % 60 != 0; };
      if (oddSeconds(instant) || oddSeconds(instant.add(std::chrono::hours(24))) ||
          oddSeconds(instant.subtract(std::chrono::hours(24))))
        continue;
      const DateTime expected = toolkitNearestDay(instant);
      const DateTime got = SyncDate::nearestDay(instant);
      // A midnight that a fall back repeats is either instant, as the C
      // library's last guess has it: the same wall time is the same day.
      const auto wall = [](const DateTime& d) {
        const DateTime::Fields f = d.fields();
        return std::tuple(f.year, f.month, f.day, f.hour, f.minute, f.second);
      };
      const bool repeatedMidnight = got != expected && wall(got) == wall(expected) && std::get<3>(wall(got)) == 0 &&
                                    std::get<4>(wall(got)) == 0 && std::get<5>(wall(got)) == 0;
      if (got != expected && !repeatedMidnight && differing++ < 5)
        ADD_FAILURE() << zone << ": " << instant.toIso8601String().toStdString() << " read as "
                      << got.toIso8601String().toStdString() << ", not " << expected.toIso8601String().toStdString();
    }
    EXPECT_EQ(differing, 0) << zone << " over " << instants.size() << " instants";
  }
}

// The instants the comparisons read in the device's zone: every fifth day from
// 1900 to 2040 at its midnight, just before and at noon and late in the
// evening, and hour by hour through two days either side of each transition.
std::vector<DateTime> instantsAcrossTheZone() {
  std::vector<DateTime> instants;
  for (DateTime day = DateTime::localByToolkit(1900, 1, 1); day.fieldsByToolkit().year < 2040;) {
    for (const int second : {0, 43199, 43200, 82800}) instants.push_back(day.add(std::chrono::seconds(second)));
    const DateTime::Fields f = day.fieldsByToolkit();
    day = DateTime::localByToolkit(f.year, f.month, f.day + 5);
  }
  const QTimeZone system = QTimeZone::systemTimeZone();
  if (system.isValid())
    for (const auto& t : system.transitions(QDateTime(QDate(1900, 1, 1), QTime(), Qt::UTC),
                                            QDateTime(QDate(2040, 1, 1), QTime(), Qt::UTC)))
      for (int h = -48; h <= 48; ++h)
        instants.push_back(
            DateTime::fromMillisecondsSinceEpoch(t.atUtc.toMSecsSinceEpoch() + qint64(h) * 3600 * 1000 + 1234, false));
  return instants;
}

auto tied(const DateTime::Fields& f) {
  return std::tuple(f.year, f.month, f.day, f.hour, f.minute, f.second, f.millisecond, f.microsecond, f.weekday);
}

// Calendar fields, offsets and wall times read back are the toolkit's in
// every zone, through transitions, skipped days and centuries, whether or not
// a steady stretch answered.
TEST(LocalZoneSpansTest, FieldsOffsetsAndWallTimesAreTheToolkitsInEveryZone) {
  for (const char* zone : kSpanZones) {
    DeviceZone device(zone);
    int differing = 0;
    const auto differs = [&](const DateTime& instant, const char* what, const std::string& got,
                             const std::string& expected) {
      if (differing++ < 5)
        ADD_FAILURE() << zone << ", " << instant.toIso8601String().toStdString() << ": " << what << " " << got
                      << ", not " << expected;
    };
    const auto text = [](const DateTime::Fields& f) {
      return QStringLiteral("%1-%2-%3 %4:%5:%6.%7.%8 (%9)")
          .arg(f.year)
          .arg(f.month)
          .arg(f.day)
          .arg(f.hour)
          .arg(f.minute)
          .arg(f.second)
          .arg(f.millisecond)
          .arg(f.microsecond)
          .arg(f.weekday)
          .toStdString();
    };
    const std::vector<DateTime> instants = instantsAcrossTheZone();
    for (const DateTime& instant : instants) {
      // Local mean time of long ago (offsets of odd seconds): the C library
      // reads it back by its last call's guess, so the toolkit disagrees
      // with itself there.
      if (instant.offsetByToolkit().count() % 60 != 0) continue;
      const DateTime::Fields expected = instant.fieldsByToolkit();
      if (tied(instant.fields()) != tied(expected)) differs(instant, "fields", text(instant.fields()), text(expected));
      // In an hour a fall back repeats without a change of the daylight flag
      // (London's double summer time, its standard time of 1968-71), the
      // toolkit's offset is the first reading's whichever the instant, so it
      // disagrees with its own fields: compared only where they agree.
      const qint64 offsetOfFields =
          DateTime::utc(expected.year, expected.month, expected.day, expected.hour, expected.minute, expected.second)
              .secondsSinceEpoch() -
          instant.secondsSinceEpoch();
      if (instant.offsetByToolkit().count() == offsetOfFields && instant.timeZoneOffset().count() != offsetOfFields)
        differs(instant, "offset", std::to_string(instant.timeZoneOffset().count()), std::to_string(offsetOfFields));
      const DateTime utc = instant.toUtc();
      if (tied(utc.fields()) != tied(utc.fieldsByToolkit()))
        differs(instant, "UTC fields", text(utc.fields()), text(utc.fieldsByToolkit()));
      const DateTime::Fields w = expected;
      const DateTime back =
          DateTime::local(w.year, w.month, w.day, w.hour, w.minute, w.second, w.millisecond, w.microsecond);
      const DateTime toolkitBack =
          DateTime::localByToolkit(w.year, w.month, w.day, w.hour, w.minute, w.second, w.millisecond, w.microsecond);
      if (back != toolkitBack)
        differs(instant, "wall time read back as", back.toIso8601String().toStdString(),
                toolkitBack.toIso8601String().toStdString());
      // A wall time one minute past the hour, rolled over from out-of-range fields.
      const DateTime rolled = DateTime::local(w.year, w.month + 13, w.day - 40, w.hour + 25, 61);
      const DateTime toolkitRolled = DateTime::localByToolkit(w.year, w.month + 13, w.day - 40, w.hour + 25, 61);
      if (rolled != toolkitRolled)
        differs(instant, "rolled wall time read as", rolled.toIso8601String().toStdString(),
                toolkitRolled.toIso8601String().toStdString());
    }
    EXPECT_EQ(differing, 0) << zone << " over " << instants.size() << " instants";
  }
}

TEST(LocalZoneSpansTest, AMidnightIsGivenOnlyWhereTheOffsetHoldsADayEitherSide) {
  DeviceZone device("Europe/London");
  // 2024-03-31 01:00 UTC the clocks go forward; the midnight before is within a day of it.
  const qint64 springForward = QDateTime(QDate(2024, 3, 31), QTime(1, 0), Qt::UTC).toSecsSinceEpoch();
  EXPECT_FALSE(LocalZoneSpans::current().midnightOfDay(springForward - 3600));
  const qint64 summerNoon = QDateTime(QDate(2024, 7, 10), QTime(11, 0), Qt::UTC).toSecsSinceEpoch();
  EXPECT_EQ(LocalZoneSpans::current().midnightOfDay(summerNoon),
            QDateTime(QDate(2024, 7, 9), QTime(23, 0), Qt::UTC).toSecsSinceEpoch());
  // A wall time within two days of the change is left to the toolkit; one in summer is read by the offset.
  const qint64 wallBefore = QDateTime(QDate(2024, 3, 30), QTime(12, 0), Qt::UTC).toSecsSinceEpoch();
  EXPECT_FALSE(LocalZoneSpans::current().instantOfWall(wallBefore));
  const qint64 wallSummer = QDateTime(QDate(2024, 7, 10), QTime(12, 0), Qt::UTC).toSecsSinceEpoch();
  EXPECT_EQ(LocalZoneSpans::current().instantOfWall(wallSummer), wallSummer - 3600);
  EXPECT_EQ(LocalZoneSpans::current().offsetAt(summerNoon), 3600);
}

}  // namespace
}  // namespace qiv
