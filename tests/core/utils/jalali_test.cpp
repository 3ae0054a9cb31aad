#include "core/utils/jalali.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

struct KnownDate {
  JalaliDate jalali;
  QDate gregorian;
};

// New year's days and last days of Esfand across leap years (1354, 1375,
// 1399, 1403 and 1408 have a 30-day Esfand), and a few dates in between.
const KnownDate kKnownDates[] = {
    {{1300, 1, 1}, QDate(1921, 3, 21)},   {{1354, 1, 1}, QDate(1975, 3, 21)},   {{1354, 12, 30}, QDate(1976, 3, 20)},
    {{1355, 1, 1}, QDate(1976, 3, 21)},   {{1357, 11, 22}, QDate(1979, 2, 11)}, {{1375, 1, 1}, QDate(1996, 3, 20)},
    {{1375, 12, 30}, QDate(1997, 3, 20)}, {{1399, 1, 1}, QDate(2020, 3, 20)},   {{1399, 12, 30}, QDate(2021, 3, 20)},
    {{1400, 1, 1}, QDate(2021, 3, 21)},   {{1401, 12, 29}, QDate(2023, 3, 20)}, {{1402, 1, 1}, QDate(2023, 3, 21)},
    {{1402, 12, 29}, QDate(2024, 3, 19)}, {{1403, 1, 1}, QDate(2024, 3, 20)},   {{1403, 6, 31}, QDate(2024, 9, 21)},
    {{1403, 7, 1}, QDate(2024, 9, 22)},   {{1403, 12, 30}, QDate(2025, 3, 20)}, {{1404, 1, 1}, QDate(2025, 3, 21)},
    {{1404, 12, 29}, QDate(2026, 3, 20)}, {{1407, 1, 1}, QDate(2028, 3, 20)},   {{1408, 12, 30}, QDate(2030, 3, 20)},
    {{1409, 1, 1}, QDate(2030, 3, 21)},
};

TEST(JalaliTest, ConvertsKnownDatesBothWays) {
  for (const KnownDate& k : kKnownDates) {
    const std::string label =
        QStringLiteral("%1/%2/%3").arg(k.jalali.year).arg(k.jalali.month).arg(k.jalali.day).toStdString();
    EXPECT_EQ(JalaliDate::fromGregorian(k.gregorian), k.jalali) << label;
    EXPECT_EQ(k.jalali.toGregorian(), k.gregorian) << label;
    EXPECT_EQ(k.jalali.julianDay(), k.gregorian.toJulianDay()) << label;
    EXPECT_EQ(JalaliDate::fromJulianDay(k.gregorian.toJulianDay()), k.jalali) << label;
  }
}

TEST(JalaliTest, EsfandHasThirtyDaysOnlyInLeapYears) {
  for (int year : {1354, 1375, 1399, 1403, 1408}) EXPECT_EQ((JalaliDate{year, 12, 1}.monthLength()), 30) << year;
  for (int year : {1355, 1400, 1401, 1402, 1404, 1407}) EXPECT_EQ((JalaliDate{year, 12, 1}.monthLength()), 29) << year;
  EXPECT_EQ((JalaliDate{1403, 1, 1}.monthLength()), 31);
  EXPECT_EQ((JalaliDate{1403, 7, 1}.monthLength()), 30);
}

TEST(JalaliTest, MonthGridStartsOnTheSaturdayBeforeDayOne) {
  const QList<JalaliMonthCell> grid = jalaliMonthGrid(1403, 1);
  ASSERT_EQ(grid.size(), 42);
  EXPECT_EQ(grid.first().date, (JalaliDate{1402, 12, 26}));
  EXPECT_EQ(grid.first().date.toGregorian(), QDate(2024, 3, 16));
  EXPECT_EQ(grid.first().date.weekday(), 6);
  EXPECT_FALSE(grid.first().inMonth);
  EXPECT_EQ(grid[4].date, (JalaliDate{1403, 1, 1}));
  EXPECT_TRUE(grid[4].inMonth);
  EXPECT_EQ(grid.last().date.toGregorian(), QDate(2024, 3, 16).addDays(41));
  int inMonth = 0;
  for (int i = 0; i < grid.size(); ++i) {
    inMonth += grid[i].inMonth;
    if (i > 0) {
      EXPECT_EQ(grid[i].date.julianDay(), grid[i - 1].date.julianDay() + 1);
    }
  }
  EXPECT_EQ(inMonth, 31);
  // A month that begins on a Saturday has no leading cells of the month before.
  for (int month = 1; month <= 12; ++month) {
    const auto cells = jalaliMonthGrid(1404, month);
    EXPECT_EQ(cells.first().date.weekday(), 6);
    EXPECT_EQ(cells.first().inMonth, (JalaliDate{1404, month, 1}.weekday() == 6)) << month;
  }
}

TEST(JalaliTest, WeekRowHoldsTheDaysWeekFromSaturday) {
  const QList<JalaliMonthCell> row = jalaliWeekRow({1403, 1, 3});  // Friday 22 March 2024
  ASSERT_EQ(row.size(), 7);
  EXPECT_EQ(row.first().date, (JalaliDate{1402, 12, 26}));
  EXPECT_FALSE(row.first().inMonth);
  EXPECT_EQ(row.last().date, (JalaliDate{1403, 1, 3}));
  EXPECT_TRUE(row.last().inMonth);
  const QList<JalaliMonthCell> saturday = jalaliWeekRow({1403, 1, 4});
  EXPECT_EQ(saturday.first().date, (JalaliDate{1403, 1, 4}));
}

TEST(JalaliTest, AddMonthsAndWeekSteps) {
  EXPECT_EQ(jalaliAddMonths(1402, 12, 1), (JalaliDate{1403, 1, 1}));
  EXPECT_EQ(jalaliAddMonths(1403, 1, -1), (JalaliDate{1402, 12, 1}));
  EXPECT_EQ(jalaliAddMonths(1403, 1, -13), (JalaliDate{1401, 12, 1}));
  EXPECT_EQ(jalaliAddMonths(1403, 5, 24), (JalaliDate{1405, 5, 1}));
  EXPECT_EQ(jalaliWeekStep(DateTime::local(2024, 12, 28), 1), DateTime::local(2025, 1, 4));
  EXPECT_EQ(jalaliWeekStep(DateTime::local(2024, 3, 5), -1), DateTime::local(2024, 2, 27));
  EXPECT_EQ(jalaliWeekStep(DateTime::local(2024, 2, 26, 15, 30), 0), DateTime::local(2024, 2, 26));
}

TEST(JalaliTest, MonthYearInPersian) {
  EXPECT_EQ(jalaliMonthYear(DateTime::local(2024, 3, 20)), QStringLiteral("فروردین ۱۴۰۳"));
  EXPECT_EQ(jalaliMonthYear(DateTime::local(2025, 3, 20)), QStringLiteral("اسفند ۱۴۰۳"));
  EXPECT_EQ(jalaliMonthName(13), QString());
}

}  // namespace
}  // namespace qiv
