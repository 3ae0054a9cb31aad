/*
 * Checks the Jalali calendar against Gregorian dates written out by hand, so that the conversions
 * are not only compared with each other. A short list of known days comes first, then a table of
 * new year's days from which year lengths, leap years and month starts are worked out. The later
 * tests build on those conversions: the month grid, the week row, month and week steps, and the
 * Persian names.
 */
#include "core/utils/jalali.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// One day written in both calendars.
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

// Each pair goes through the Gregorian date and through the Julian day number, in both directions,
// so an error that cancels out in a round trip still shows.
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
  // The extra parentheses are needed: without them the macro would take the commas inside the
  // braces as separators between its own arguments.
  for (int year : {1354, 1375, 1399, 1403, 1408}) EXPECT_EQ((JalaliDate{year, 12, 1}.monthLength()), 30) << year;
  for (int year : {1355, 1400, 1401, 1402, 1404, 1407}) EXPECT_EQ((JalaliDate{year, 12, 1}.monthLength()), 29) << year;
  EXPECT_EQ((JalaliDate{1403, 1, 1}.monthLength()), 31);
  EXPECT_EQ((JalaliDate{1403, 7, 1}.monthLength()), 30);
}

// 1 Farvardin of every year from 1300 to 1500 AP as the Gregorian day of
// March (the year is the Jalali year + 621): the published Nowruz dates,
// which follow the March equinox at Tehran's meridian (before noon: that
// day, else the next). Qt's Jalali calendar gets 1437, 1470 and others wrong.
struct NowruzDay {
  // The year is Jalali, while the month and day below are Gregorian: {1403, 3, 20} stands for 20
  // March 2024.
  int year;
  int month;
  int day;
};
// The years must follow one another without a gap, because the test takes the next entry as the
// next year when it works out a length.
const NowruzDay kNowruz[] = {
    {1300, 3, 21}, {1301, 3, 22}, {1302, 3, 22}, {1303, 3, 21}, {1304, 3, 21}, {1305, 3, 22}, {1306, 3, 22},
    {1307, 3, 21}, {1308, 3, 21}, {1309, 3, 21}, {1310, 3, 22}, {1311, 3, 21}, {1312, 3, 21}, {1313, 3, 21},
    {1314, 3, 22}, {1315, 3, 21}, {1316, 3, 21}, {1317, 3, 21}, {1318, 3, 22}, {1319, 3, 21}, {1320, 3, 21},
    {1321, 3, 21}, {1322, 3, 22}, {1323, 3, 21}, {1324, 3, 21}, {1325, 3, 21}, {1326, 3, 22}, {1327, 3, 21},
    {1328, 3, 21}, {1329, 3, 21}, {1330, 3, 22}, {1331, 3, 21}, {1332, 3, 21}, {1333, 3, 21}, {1334, 3, 22},
    {1335, 3, 21}, {1336, 3, 21}, {1337, 3, 21}, {1338, 3, 22}, {1339, 3, 21}, {1340, 3, 21}, {1341, 3, 21},
    {1342, 3, 21}, {1343, 3, 21}, {1344, 3, 21}, {1345, 3, 21}, {1346, 3, 21}, {1347, 3, 21}, {1348, 3, 21},
    {1349, 3, 21}, {1350, 3, 21}, {1351, 3, 21}, {1352, 3, 21}, {1353, 3, 21}, {1354, 3, 21}, {1355, 3, 21},
    {1356, 3, 21}, {1357, 3, 21}, {1358, 3, 21}, {1359, 3, 21}, {1360, 3, 21}, {1361, 3, 21}, {1362, 3, 21},
    {1363, 3, 21}, {1364, 3, 21}, {1365, 3, 21}, {1366, 3, 21}, {1367, 3, 21}, {1368, 3, 21}, {1369, 3, 21},
    {1370, 3, 21}, {1371, 3, 21}, {1372, 3, 21}, {1373, 3, 21}, {1374, 3, 21}, {1375, 3, 20}, {1376, 3, 21},
    {1377, 3, 21}, {1378, 3, 21}, {1379, 3, 20}, {1380, 3, 21}, {1381, 3, 21}, {1382, 3, 21}, {1383, 3, 20},
    {1384, 3, 21}, {1385, 3, 21}, {1386, 3, 21}, {1387, 3, 20}, {1388, 3, 21}, {1389, 3, 21}, {1390, 3, 21},
    {1391, 3, 20}, {1392, 3, 21}, {1393, 3, 21}, {1394, 3, 21}, {1395, 3, 20}, {1396, 3, 21}, {1397, 3, 21},
    {1398, 3, 21}, {1399, 3, 20}, {1400, 3, 21}, {1401, 3, 21}, {1402, 3, 21}, {1403, 3, 20}, {1404, 3, 21},
    {1405, 3, 21}, {1406, 3, 21}, {1407, 3, 20}, {1408, 3, 20}, {1409, 3, 21}, {1410, 3, 21}, {1411, 3, 20},
    {1412, 3, 20}, {1413, 3, 21}, {1414, 3, 21}, {1415, 3, 20}, {1416, 3, 20}, {1417, 3, 21}, {1418, 3, 21},
    {1419, 3, 20}, {1420, 3, 20}, {1421, 3, 21}, {1422, 3, 21}, {1423, 3, 20}, {1424, 3, 20}, {1425, 3, 21},
    {1426, 3, 21}, {1427, 3, 20}, {1428, 3, 20}, {1429, 3, 21}, {1430, 3, 21}, {1431, 3, 20}, {1432, 3, 20},
    {1433, 3, 21}, {1434, 3, 21}, {1435, 3, 20}, {1436, 3, 20}, {1437, 3, 21}, {1438, 3, 21}, {1439, 3, 20},
    {1440, 3, 20}, {1441, 3, 20}, {1442, 3, 21}, {1443, 3, 20}, {1444, 3, 20}, {1445, 3, 20}, {1446, 3, 21},
    {1447, 3, 20}, {1448, 3, 20}, {1449, 3, 20}, {1450, 3, 21}, {1451, 3, 20}, {1452, 3, 20}, {1453, 3, 20},
    {1454, 3, 21}, {1455, 3, 20}, {1456, 3, 20}, {1457, 3, 20}, {1458, 3, 21}, {1459, 3, 20}, {1460, 3, 20},
    {1461, 3, 20}, {1462, 3, 21}, {1463, 3, 20}, {1464, 3, 20}, {1465, 3, 20}, {1466, 3, 21}, {1467, 3, 20},
    {1468, 3, 20}, {1469, 3, 20}, {1470, 3, 21}, {1471, 3, 20}, {1472, 3, 20}, {1473, 3, 20}, {1474, 3, 20},
    {1475, 3, 20}, {1476, 3, 20}, {1477, 3, 20}, {1478, 3, 20}, {1479, 3, 21}, {1480, 3, 21}, {1481, 3, 21},
    {1482, 3, 21}, {1483, 3, 21}, {1484, 3, 21}, {1485, 3, 21}, {1486, 3, 21}, {1487, 3, 21}, {1488, 3, 21},
    {1489, 3, 21}, {1490, 3, 21}, {1491, 3, 21}, {1492, 3, 21}, {1493, 3, 21}, {1494, 3, 21}, {1495, 3, 21},
    {1496, 3, 21}, {1497, 3, 21}, {1498, 3, 21}, {1499, 3, 21}, {1500, 3, 21},
};

TEST(JalaliTest, NowruzTableBothWaysWithMonthLengths) {
  // 1300 to 1500 with both ends counted; this catches an entry dropped from the table.
  ASSERT_EQ(std::size(kNowruz), 201u);
  for (size_t i = 0; i < std::size(kNowruz); ++i) {
    const NowruzDay& n = kNowruz[i];
    const QDate nowruz(n.year + 621, n.month, n.day);
    const std::string label = std::to_string(n.year);
    EXPECT_EQ((JalaliDate{n.year, 1, 1}.toGregorian()), nowruz) << label;
    EXPECT_EQ(JalaliDate::fromGregorian(nowruz), (JalaliDate{n.year, 1, 1})) << label;
    // The last year has no following new year to measure against, so only its first day is
    // checked.
    if (i + 1 == std::size(kNowruz)) break;
    // The year's length decides Esfand: 366 days give it 30.
    const NowruzDay& next = kNowruz[i + 1];
    // From one new year to the next: 1403 runs from 20 March 2024 to 21 March 2025, which is 366
    // days and so a leap year, while 1404 ends on 20 March 2026 after 365.
    const qint64 length = QDate(next.year + 621, next.month, next.day).toJulianDay() - nowruz.toJulianDay();
    ASSERT_TRUE(length == 365 || length == 366) << label;
    const bool leap = length == 366;
    EXPECT_EQ(jalaliIsLeapYear(n.year), leap) << label;
    EXPECT_EQ((JalaliDate{n.year, 12, 1}.monthLength()), leap ? 30 : 29) << label;
    const QDate lastDay = nowruz.addDays(length - 1);
    EXPECT_EQ(JalaliDate::fromGregorian(lastDay), (JalaliDate{n.year, 12, leap ? 30 : 29})) << label;
    EXPECT_EQ((JalaliDate{n.year, 12, leap ? 30 : 29}.toGregorian()), lastDay) << label;
    // Every month's first day, both ways.
    qint64 day = nowruz.toJulianDay();
    // The running day starts at the new year and grows by each month's length, so one wrong length
    // shifts all the later months of that year.
    for (int month = 1; month <= 12; ++month) {
      const JalaliDate first{n.year, month, 1};
      EXPECT_EQ(first.julianDay(), day) << label << "/" << month;
      EXPECT_EQ(JalaliDate::fromJulianDay(day), first) << label << "/" << month;
      // The day before a first belongs to the month before. For month 1 that is Esfand of the
      // previous year, which for 1300 lies outside the table.
      EXPECT_EQ(JalaliDate::fromJulianDay(day - 1).month, month == 1 ? 12 : month - 1) << label << "/" << month;
      day += first.monthLength();
    }
    // Twelve lengths must add up to the year: six months of 31, five of 30, and an Esfand of 29 or
    // 30 give 365 or 366.
    EXPECT_EQ(day, nowruz.toJulianDay() + length) << label;
  }
  // Where Qt's calendar is a day early.
  EXPECT_EQ((JalaliDate{1437, 1, 1}.toGregorian()), QDate(2058, 3, 21));
  // 1436 runs from 20 March 2057 to 21 March 2058, so the extra day belongs to it and not to 1437.
  EXPECT_TRUE(jalaliIsLeapYear(1436));
  EXPECT_FALSE(jalaliIsLeapYear(1437));
}

// 1 Farvardin 1403 is a Wednesday, so the grid opens with four days of Esfand 1402, the 26th to
// the 29th, and day one sits at index 4. The 31 days of the month and seven trailing ones fill the
// 42 cells.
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
    // Neighbouring cells must be one day apart, also where the month or year changes.
    if (i > 0) {
      EXPECT_EQ(grid[i].date.julianDay(), grid[i - 1].date.julianDay() + 1);
    }
  }
  EXPECT_EQ(inMonth, 31);
  // A month that begins on a Saturday has no leading cells of the month before.
  for (int month = 1; month <= 12; ++month) {
    const auto cells = jalaliMonthGrid(1404, month);
    EXPECT_EQ(cells.first().date.weekday(), 6);
    // In 1404 months 6 and 9 begin on a Saturday, so both sides of this comparison occur.
    EXPECT_EQ(cells.first().inMonth, (JalaliDate{1404, month, 1}.weekday() == 6)) << month;
  }
}

// Friday closes the week: 3 Farvardin is the last cell of its row, and the next day opens a new
// one. Being in the month is judged by the month of the day asked for, so the Esfand cell is
// outside.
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
  // One month back reaches 1402/12 and twelve more reach 1401/12, so a negative step can cross
  // more than one year.
  EXPECT_EQ(jalaliAddMonths(1403, 1, -13), (JalaliDate{1401, 12, 1}));
  EXPECT_EQ(jalaliAddMonths(1403, 5, 24), (JalaliDate{1405, 5, 1}));
  EXPECT_EQ(jalaliWeekStep(DateTime::local(2024, 12, 28), 1), DateTime::local(2025, 1, 4));
  // A step moves by seven days and keeps the weekday, Tuesday to Tuesday here, rather than going
  // to the week's Saturday.
  EXPECT_EQ(jalaliWeekStep(DateTime::local(2024, 3, 5), -1), DateTime::local(2024, 2, 27));
  // Even a step of zero drops the time of day: 15:30 becomes midnight.
  EXPECT_EQ(jalaliWeekStep(DateTime::local(2024, 2, 26, 15, 30), 0), DateTime::local(2024, 2, 26));
}

TEST(JalaliTest, MonthYearInPersian) {
  // The same Gregorian day a year apart gives the first and the last month of one Jalali year,
  // because 1403 is a leap year and 20 March 2025 is its 30 Esfand.
  EXPECT_EQ(jalaliMonthYear(DateTime::local(2024, 3, 20)), QStringLiteral("فروردین ۱۴۰۳"));
  EXPECT_EQ(jalaliMonthYear(DateTime::local(2025, 3, 20)), QStringLiteral("اسفند ۱۴۰۳"));
  // A month past twelve has an empty name; it does not wrap round to the first.
  EXPECT_EQ(jalaliMonthName(13), QString());
}

}  // namespace
}  // namespace qiv
