/*
 * Tests the day arithmetic, the choice of procedures that need a check-in, and the message series
 * that follow an anchor day. The cadence tests share one JSON text, which is parsed into kinds
 * with their steps and then asked which step is due, which lies ahead and which series applies.
 * Steps are counted in calendar days from the anchor or from a missed day, so the hour of the
 * anchor does not move them. Lateness and the moment a message type was switched on decide whether
 * an old step is still sent.
 */
#include "domain/follow_ups/follow_up_cadence.h"
#include "core/utils/calendar_date.h"
#include "domain/follow_ups/follow_up_catalog.h"
#include "domain/procedures/procedure_catalog.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QDate>

namespace qiv {
namespace {

// Gives local midnight, the form in which days are compared throughout these tests.
DateTime cadenceDay(int year, int month, int day) { return DateTime::local(year, month, day); }

TEST(FollowUpCatalogTest, DayKeysAreWrittenPaddedAndReadBackWithRollover) {
  EXPECT_EQ(FollowUpCatalog::dayKey(cadenceDay(987, 3, 5)), u"0987-03-05");
  EXPECT_EQ(FollowUpCatalog::dayKey(cadenceDay(2024, 12, 31)), u"2024-12-31");
  EXPECT_EQ(FollowUpCatalog::dayKey(cadenceDay(9999, 1, 9)), u"9999-01-09");
  EXPECT_EQ(FollowUpCatalog::dayKey(cadenceDay(10000, 10, 1)), u"10000-10-01");  // wider than four digits
  // Well-formed but impossible dates roll over: 29 February 2023 becomes 1 March, month 13 becomes
  // the next January and month 00 the previous December. The shape itself is strict, with
  // two-digit months and days, dashes and no sign, though outer whitespace is ignored.
  struct Case {
    const char* text;
    std::optional<QDate> day;
  } cases[] = {
      {"2024-02-29", QDate(2024, 2, 29)},  {"  2024-02-29\t", QDate(2024, 2, 29)},
      {"2023-02-29", QDate(2023, 3, 1)},   {"2024-13-01", QDate(2025, 1, 1)},
      {"2024-00-10", QDate(2023, 12, 10)}, {"2024-2-29", std::nullopt},
      {"2024/02/29", std::nullopt},        {"20240229", std::nullopt},
      {"2024-02-2x", std::nullopt},        {"", std::nullopt},
      {"+024-02-29", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = FollowUpCatalog::parseDayKey(QString::fromLatin1(c.text));
    // This must stop the case on a mismatch, since the lines below read c.day and would otherwise
    // use an empty optional.
    ASSERT_EQ(parsed.has_value(), c.day.has_value());
    if (parsed) {
      EXPECT_EQ(calendarDate(*parsed), *c.day);
      EXPECT_EQ(*parsed, dayFromDate(*c.day));  // local midnight
    }
  }
}

TEST(FollowUpCatalogTest, DaysAddUpAcrossMonthsYearsAndLeapDays) {
  EXPECT_EQ(addDays(cadenceDay(2025, 1, 31), 1), cadenceDay(2025, 2, 1));
  EXPECT_EQ(addDays(cadenceDay(2024, 2, 28), 1), cadenceDay(2024, 2, 29));
  // The long step back is compared with QDate, which counts pure calendar days, so the result must
  // land on local midnight whatever clock changes lie between.
  EXPECT_EQ(addDays(cadenceDay(2025, 6, 10), -900), dayFromDate(QDate(2025, 6, 10).addDays(-900)));
  EXPECT_EQ(calendarDate(addDays(cadenceDay(2025, 6, 10), -900)), QDate(2022, 12, 23));
  EXPECT_EQ(dayOf(DateTime::local(2025, 6, 10, 17, 45)), cadenceDay(2025, 6, 10));
}

TEST(FollowUpCatalogTest, CheckInsFollowSurgeryImplantsAndEndodontics) {
  // Codes of the built-in catalog, by what their work is: surgery, implants
  // and root work are checked on; a gingivectomy and a crown lengthening too,
  // though the catalog files them under gum care; the rest are not.
  const ProcedureCatalog& catalog = ProcedureCatalog::builtIn();
  struct Case {
    const char* code;
    bool checkIn;
  };
  // Neighbouring codes can differ, as D4249 is checked on and D4341 is not, so the number range
  // alone does not decide. An unknown or empty code gives false.
  const Case cases[] = {
      {"D4210", true},  {"D4249", true},  {"D7140", true},  {"D7240", true},  {"D7286", true},  {"D6010", true},
      {"D6058", true},  {"D7951", true},  {"D3110", true},  {"D3330", true},  {"D3410", true},  {"D4341", false},
      {"D4910", false}, {"D1110", false}, {"D2391", false}, {"D2740", false}, {"D5110", false}, {"D8080", false},
      {"D2930", false}, {"D9110", false}, {"D0220", false}, {"D9310", false}, {"ZZ999", false}, {"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FollowUpCatalog::needsCheckIn(QString::fromLatin1(c.code), catalog), c.checkIn) << c.code;
}

// Several entries are wrong on purpose. In treatment, step 4 has no message, "junk" is no object
// and the last n is text, so three steps remain. post_op is a number and manual holds an object
// where a list belongs.
const char* const kCadenceFile = R"({
  "version": 1, "late_days": 7.9, "quiet": {"from_hour": 21, "to_hour": 8},
  "kinds": {
    "treatment": {"category": "care", "steps": [
      {"n": 1, "day": 0, "message": "a"}, {"n": 2, "day": 3, "message": "b"}, {"n": 3, "day": 10, "message": "c"},
      {"n": 4, "day": 12}, "junk", {"n": "5", "day": 20, "message": "e"}]},
    "recall": {"category": "recall", "steps": [{"n": 1, "day": 0, "message": "a"}],
               "missed_steps": [{"n": 1, "day": 2, "message": "m"}]},
    "missed": {"category": "missed", "steps": [{"n": 1, "day": 1, "message": "a"}],
               "missed_steps": [{"n": 1, "day": 5, "message": "m"}]},
    "post_op": 4,
    "manual": {"steps": {"n": 1}}
  }})";

TEST(FollowUpCadenceTest, TheFileIsReadForgivinglyButTypeErrorsBreakIt) {
  const auto cadence = FollowUpCadence::fromJson(QString::fromLatin1(kCadenceFile));
  ASSERT_TRUE(cadence);
  // The fraction of 7.9 is cut, which makes 7 the number of late days used in the tests below.
  EXPECT_EQ(cadence->lateDays, 7);
  EXPECT_EQ(cadence->kinds.value(QStringLiteral("treatment")).steps, (QList<CadenceStep>{{1, 0}, {2, 3}, {3, 10}}));
  EXPECT_FALSE(cadence->kinds.contains(QStringLiteral("post_op")));
  EXPECT_TRUE(cadence->kinds.value(QStringLiteral("manual")).steps.isEmpty());

  // Unreadable text or a root that is not an object still gives a cadence, with no kinds and 14
  // late days. It is a different result from the nullopt for wrongly typed fields further down.
  for (const char* empty : {"", "{", "[1]", "\"x\""}) {
    const auto none = FollowUpCadence::fromJson(QString::fromLatin1(empty));
    ASSERT_TRUE(none) << empty;
    EXPECT_TRUE(none->kinds.isEmpty());
    EXPECT_EQ(none->lateDays, 14);
    EXPECT_EQ(none->nextStep(cadenceDay(2025, 1, 1), QStringLiteral("treatment"), {}, Json::object(), {},
                             DateTime::local(2025, 1, 5, 10)),
              std::nullopt);
  }
  for (const char* broken : {R"({"version": "1"})", R"({"late_days": "7"})", R"({"quiet": {"from_hour": "x"}})",
                             R"({"quiet": 3})", R"({"kinds": {"recall": {"category": 2}}})"})
    EXPECT_EQ(FollowUpCadence::fromJson(QString::fromLatin1(broken)), std::nullopt) << broken;
}

TEST(FollowUpCadenceTest, NextStepDueAndAheadWalkTheSeries) {
  const FollowUpCadence cadence = *FollowUpCadence::fromJson(QString::fromLatin1(kCadenceFile));
  const QString treatment = QStringLiteral("treatment");
  // The series counts from 1 March despite the afternoon hour: step 2 falls on the 4th and step 3
  // on the 11th.
  const DateTime anchor = DateTime::local(2025, 3, 1, 15, 30);
  const DateTime fifth = DateTime::local(2025, 3, 5, 11);
  const Json none = Json::object();

  auto due = cadence.nextStep(anchor, treatment, {}, none, {}, fifth);
  ASSERT_TRUE(due);
  // Steps 1 and 2 have both fallen due by the 5th, and the later one is chosen, so a step passed
  // over is not sent afterwards.
  EXPECT_EQ(due->step.n, 2);
  EXPECT_EQ(due->day, cadenceDay(2025, 3, 4));
  EXPECT_FALSE(due->backlog);
  auto ahead = cadence.upcomingStep(anchor, treatment, {}, none, fifth);
  ASSERT_TRUE(ahead);
  EXPECT_EQ(ahead->step.n, 3);
  EXPECT_EQ(ahead->day, cadenceDay(2025, 3, 11));

  // The 2 says that the series has already got as far as step 2, so nothing is due on the 5th,
  // while step 3 still lies ahead.
  EXPECT_EQ(cadence.nextStep(anchor, treatment, 2, none, {}, fifth), std::nullopt);
  EXPECT_EQ(cadence.upcomingStep(anchor, treatment, 2, none, fifth)->step.n, 3);

  // On the 18th step 3 (the 11th) is 7 days late: still sent; on the 20th, 9
  // days late, dropped unless it fell due before the message type was on.
  EXPECT_EQ(cadence.nextStep(anchor, treatment, {}, none, {}, DateTime::local(2025, 3, 18, 9))->step.n, 3);
  const DateTime twentieth = DateTime::local(2025, 3, 20, 9);
  EXPECT_EQ(cadence.nextStep(anchor, treatment, {}, none, {}, twentieth), std::nullopt);
  // Switched on during the 11th, the very day step 3 fell due, does not count as before; from the
  // 12th the step becomes backlog and escapes the late limit.
  EXPECT_EQ(cadence.nextStep(anchor, treatment, {}, none, DateTime::local(2025, 3, 11, 9), twentieth), std::nullopt);
  const auto backlog = cadence.nextStep(anchor, treatment, {}, none, DateTime::local(2025, 3, 12, 9), twentieth);
  ASSERT_TRUE(backlog);
  EXPECT_TRUE(backlog->backlog);
  EXPECT_EQ(backlog->step.n, 3);
  EXPECT_EQ(cadence.upcomingStep(anchor, treatment, {}, none, twentieth), std::nullopt);
  // A kind that the file does not define has no steps, so nothing is ever due for it.
  EXPECT_EQ(cadence.nextStep(anchor, QStringLiteral("visits_unclosed"), {}, none, {}, fifth), std::nullopt);
}

TEST(FollowUpCadenceTest, AMissedVisitStartsTheMissedSeriesOfOtherKinds) {
  const FollowUpCadence cadence = *FollowUpCadence::fromJson(QString::fromLatin1(kCadenceFile));
  const DateTime anchor = cadenceDay(2025, 3, 1);
  const Json missed = Json::parse(R"({"missedOn":"2025-03-10"})");
  // The missed day replaces both parts of the series: the start moves from the 1st to the 10th,
  // and the steps come from missed_steps with its day 2.
  const auto recall = cadence.seriesOf(anchor, QStringLiteral("recall"), missed);
  ASSERT_TRUE(recall);
  EXPECT_EQ(recall->start, cadenceDay(2025, 3, 10));
  EXPECT_EQ(recall->steps, (QList<CadenceStep>{{1, 2}}));
  // Its own kind always counts from its anchor, and a bad key is no missed day.
  const auto own = cadence.seriesOf(anchor, QStringLiteral("missed"), missed);
  EXPECT_EQ(own->start, anchor);
  // The file also gives this kind missed_steps with day 5, yet its ordinary step on day 1 is used.
  EXPECT_EQ(own->steps, (QList<CadenceStep>{{1, 1}}));
  const auto unreadable = cadence.seriesOf(anchor, QStringLiteral("recall"), Json::parse(R"({"missedOn":"10 Mar"})"));
  EXPECT_EQ(unreadable->start, anchor);
  EXPECT_EQ(unreadable->steps, (QList<CadenceStep>{{1, 0}}));
  // Calendar days are counted, so the 23 extra hours on the last day do not add to the 10.
  EXPECT_EQ(FollowUpCadence::daysBetween(cadenceDay(2025, 3, 1), DateTime::local(2025, 3, 11, 23)), 10);
}

}  // namespace
}  // namespace qiv
