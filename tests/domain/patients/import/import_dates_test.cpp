/*
 * Checks how date-of-birth cells are read. A column is first judged as a whole, as Jalali,
 * Gregorian or spreadsheet serial numbers, and its unambiguous cells show whether day or month
 * comes first. Each cell is then read under those decisions, and New Year days that turn up too
 * often are marked as placeholders. The current day is passed in and not taken from the clock,
 * because two-digit years are resolved against it.
 */
#include "domain/patients/import/import_dates.h"

#include "core/utils/jalali.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::patient_import {
namespace {

QString u16(const char16_t* text) { return QString::fromUtf16(text); }
// Expected Jalali days are built with JalaliDate itself, so the cases check the choice of
// calendar, order and century, not the conversion.
QDate jalali(int y, int m, int d) { return JalaliDate{y, m, d}.toGregorian(); }

// The clinic's day every case reads against: 15 June 2026, 25 Khordad 1405.
const DateTime kImportToday = DateTime::local(2026, 6, 15);
// Must stay below kImportToday, since globals of one file are initialized in the order they are
// written.
const ImportYears kYears = ImportYears::of(kImportToday);

TEST(ImportDatesTest, YearsComeFromTheGivenDay) {
  EXPECT_EQ(kYears.gregorian, 2026);
  EXPECT_EQ(kYears.jalali, 1405);
  // The Jalali year turns between these two days while the Gregorian one stays 2026. The gap is
  // 622 years before the turn and 621 after it, so neither year can be had from the other by a
  // fixed offset.
  EXPECT_EQ(ImportYears::of(DateTime::local(2026, 3, 19)).jalali, 1404);
  EXPECT_EQ(ImportYears::of(DateTime::local(2026, 3, 21)).jalali, 1405);
}

// A four-digit year decides the calendar by itself: 1365 is Jalali even in a Gregorian column, and
// a year written first makes the day and month order irrelevant. A month name has to agree with
// its year, so a Persian month with 1990 or March with 1365 is no date. A time, a fraction of a
// second or a zone after the date is dropped.
TEST(ImportDatesTest, CellsRead) {
  // The first flag marks a Jalali column and the second a column of serial numbers. With neither
  // set, the column is Gregorian.
  const DateColumn gregorian{false, false}, jalaliColumn{true, false}, serial{false, true};
  constexpr auto D = ImportDateOrder::dayFirst, M = ImportDateOrder::monthFirst;
  struct Case {
    const char16_t* cell;
    DateColumn column;
    ImportDateOrder order;
    ReadDate read;
  };
  // Three results are kept apart: a blank cell, a filled cell that cannot be read, and a date. A
  // blank needs no warning, so placeholders such as 1300/00/00 or 0/0/0 must not come out as
  // unreadable.
  const ReadDate blank{true, std::nullopt}, notADate{false, std::nullopt};
  auto on = [](QDate d) { return ReadDate{false, d}; };
  // A two-digit year becomes the latest full year that is not after the current one. Against 2026,
  // 26 gives 2026 and 27 gives 1927; against 1405, 04 gives 1404 and 65 gives 1365. In a Jalali
  // column 65 is too large for a day and is taken as the year, while the same cell in a Gregorian
  // column is refused.
  const Case cases[] = {
      {u"1365/02/03", gregorian, D, on(jalali(1365, 2, 3))},
      {u"1365/02/03", gregorian, M, on(jalali(1365, 2, 3))},
      {u"۱۳۶۵/۰۲/۰۳", gregorian, D, on(jalali(1365, 2, 3))},
      {u"03/02/1365", gregorian, D, on(jalali(1365, 2, 3))},
      {u"03/02/1365", gregorian, M, on(jalali(1365, 3, 2))},
      {u"65/02/03", jalaliColumn, D, on(jalali(1365, 2, 3))},
      {u"65/02/03", gregorian, D, notADate},
      {u"03/02/04", jalaliColumn, D, on(jalali(1404, 2, 3))},
      {u"03/02/06", jalaliColumn, D, on(jalali(1306, 2, 3))},  // 1406 is later than this year
      {u"3/2/90", gregorian, M, on(QDate(1990, 3, 2))},
      {u"3/2/26", gregorian, D, on(QDate(2026, 2, 3))},
      {u"3/2/27", gregorian, D, on(QDate(1927, 2, 3))},
      {u"1300/00/00", gregorian, D, blank},
      {u"1300/01/01", gregorian, D, blank},
      {u"0/0/0", gregorian, D, blank},
      {u"- - -", gregorian, D, blank},
      {u"ندارد", gregorian, D, blank},
      {u"1990-02-30", gregorian, D, notADate},
      {u"1990-02-28", gregorian, D, on(QDate(1990, 2, 28))},
      {u"1403/12/30", gregorian, D, on(jalali(1403, 12, 30))},  // 1403 is a leap year
      {u"1402/12/30", gregorian, D, notADate},
      {u"1402/07/31", gregorian, D, notADate},
      {u"12 March 1990", gregorian, D, on(QDate(1990, 3, 12))},
      {u"March 12, 1990", gregorian, M, on(QDate(1990, 3, 12))},
      {u"1990 March 12", gregorian, D, on(QDate(1990, 3, 12))},
      {u"12-mar-90", gregorian, D, on(QDate(1990, 3, 12))},
      {u"5 مهر 1365", gregorian, D, on(jalali(1365, 7, 5))},
      {u"5 مهر 1990", gregorian, D, notADate},
      {u"5 March 1365", gregorian, D, notADate},
      {u"March April 1990", gregorian, D, notADate},
      {u"1990-03-12 10:30:15", gregorian, D, on(QDate(1990, 3, 12))},
      {u"1990-03-12T10:30:15.250Z", gregorian, D, on(QDate(1990, 3, 12))},
      {u"1990-03-12 10:30 +03:30", gregorian, D, on(QDate(1990, 3, 12))},
      {u"1365/02/03 10:30 ب.ظ", gregorian, D, on(jalali(1365, 2, 3))},
      {u"3/12/1990 9:05 p.m.", gregorian, M, on(QDate(1990, 3, 12))},
      {u"32874", serial, D, on(QDate(1990, 1, 1))},
      {u"32874.5", serial, D, on(QDate(1990, 1, 1))},
      {u"32874", gregorian, D, notADate},
      {u"99999", serial, D, notADate},
      {u"99999999999999999999/1/1", gregorian, D, notADate},
      {u"1/1/99999999999999999999", gregorian, D, notADate},
      {u"1 jan 99999999999999999999", gregorian, D, notADate},
      {u"born in spring", gregorian, D, notADate},
  };
  // A bare number is a date only in a serial column: 32874 is 1 January 1990 there, its .5 is a
  // time of day, and 99999, which would fall in 2173, is refused. Digit strings too long for an
  // integer must come out as unreadable.
  for (const Case& c : cases)
    EXPECT_EQ(readImportDate(c.cell, c.column, c.order, kYears), c.read) << u16(c.cell).toStdString();
}

TEST(ImportDatesTest, ColumnDecided) {
  struct Case {
    QStringList values;
    const char16_t* header;
    // Tips the balance when the values show only two-digit years. A four-digit year among them
    // outweighs it, as 1990 does in the second case and 1365 in the fourth.
    bool persianFirst;
    DateColumn column;
  };
  // A calendar named in the header outranks the values, but a header that names both calendars
  // decides nothing. Two serial numbers beside one written date make a serial column; one number
  // beside two dates does not.
  const Case cases[] = {
      {{"65/02/03", "70/11/12"}, u"Birth", true, {true, false}},
      {{"65/02/03", "1990/02/03"}, u"Birth", true, {false, false}},
      {{"65/02/03", "70/11/12"}, u"Birth", false, {false, false}},
      {{"1365/02/03", "3/2/90"}, u"Birth", false, {true, false}},
      {{u16(u"5 مهر 65")}, u"Birth", false, {true, false}},
      {{"65/02/03"}, u"Birth (Gregorian)", true, {false, false}},
      {{"1990/02/03"}, u"تاریخ تولد شمسی", false, {true, false}},
      {{"1990/02/03"}, u"Jalali / Gregorian", false, {false, false}},
      {{"32874", "33000", "-", "1990-01-01"}, u"DOB", false, {false, true}},
      {{"32874", "1990-01-01", "1991-01-01"}, u"DOB", false, {false, false}},
      {{"1990", "2001", "9999"}, u"DOB", false, {false, false}},  // serial-looking but none as large as 10000
  };
  for (const Case& c : cases)
    EXPECT_EQ(DateColumn::of(c.values, c.header, c.persianFirst), c.column) << c.values.join(u' ').toStdString();
  EXPECT_TRUE(importDateColumnJalali({"65/02/03"}, u"", true));
}

TEST(ImportDatesTest, OrderEvidence) {
  struct Case {
    QStringList values;
    DateColumnInfo info;
  };
  // 25/06 can only be day first and 06/25 only month first. The flag after the order is false only
  // when some cell is ambiguous and the evidence is missing or tied. 05/05 reads the same both
  // ways and a date with its year first has a fixed order, so neither is evidence or a sample. The
  // sample is the first ambiguous cell, stripped of direction marks and spaces.
  const Case cases[] = {
      {{"05/06/1990", "25/06/1990"}, {ImportDateOrder::dayFirst, true, QStringLiteral("05/06/1990")}},
      {{"05/06/1990"}, {ImportDateOrder::dayFirst, false, QStringLiteral("05/06/1990")}},
      {{"06/25/1990", "25/06/1990", "05/06/1990"}, {ImportDateOrder::dayFirst, false, QStringLiteral("05/06/1990")}},
      {{"06/25/1990", "\u200e05/06/1990 "}, {ImportDateOrder::monthFirst, true, QStringLiteral("05/06/1990")}},
      {{"06/25/1990", "25/06/1990"}, {ImportDateOrder::dayFirst, true, std::nullopt}},  // a tie without a sample
      {{"06/25/1990", "25/06/1990", "26/06/1990"}, {ImportDateOrder::dayFirst, true, std::nullopt}},
      {{"05/05/1990", "1990/06/25", "40/06/25"}, {ImportDateOrder::dayFirst, true, std::nullopt}},
      {{}, {ImportDateOrder::dayFirst, true, std::nullopt}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(describeDateColumn(c.values, true), c.info) << c.values.join(u' ').toStdString();
}

TEST(ImportDatesTest, NewYearPlaceholders) {
  const QDate jan1(1990, 1, 1), nowruz = jalali(1370, 1, 1), other(1990, 5, 6);
  // Builds a column with the dates first, then the blanks, then the unreadable cells.
  auto reads = [](QList<QDate> dates, int blanks, int unreadable) {
    QList<ReadDate> out;
    for (const QDate& d : dates) out.append({false, d});
    for (int i = 0; i < blanks; ++i) out.append({true, std::nullopt});
    for (int i = 0; i < unreadable; ++i) out.append({false, std::nullopt});
    return out;
  };
  // The third date occurs three times as well but is New Year in neither calendar, so it is not
  // marked.
  QList<QDate> three{jan1, jan1, jan1, nowruz, nowruz, nowruz, other, other, other};
  EXPECT_EQ(newYearPlaceholders(reads(three, 100, 0)), (QSet<qint64>{jan1.toJulianDay(), nowruz.toJulianDay()}));
  // One in twenty filled cells at least: 3 of 60 is, 3 of 61 is not; blanks do not count.
  EXPECT_EQ(newYearPlaceholders(reads({jan1, jan1, jan1}, 500, 57)), QSet<qint64>{jan1.toJulianDay()});
  // Unreadable cells count as filled: 3 dates and 58 of them make 61, and 3 times 20 is only 60.
  EXPECT_TRUE(newYearPlaceholders(reads({jan1, jan1, jan1}, 0, 58)).isEmpty());
  // Two out of five is far above one in twenty, yet two cells are too few to mark a day.
  EXPECT_TRUE(newYearPlaceholders(reads({jan1, jan1, other, other, other}, 0, 0)).isEmpty());
}

TEST(ImportDatesTest, ReviewParsesWithTheGivenDay) {
  EXPECT_EQ(parseImportDate(QStringLiteral("03/02/04"), true, ImportDateOrder::dayFirst, kImportToday),
            DateTime::local(2025, 4, 23));
  // On 1 January 2025 the Jalali year is still 1403, so 04 cannot be 1404 and goes back to 1304.
  EXPECT_EQ(parseImportDate(QStringLiteral("03/02/04"), true, ImportDateOrder::dayFirst, DateTime::local(2025, 1, 1)),
            std::optional(JalaliDate{1304, 2, 3}.toDateTime()));
  EXPECT_EQ(parseImportDate(std::nullopt, false, ImportDateOrder::dayFirst, kImportToday), std::nullopt);
  // This call has no way to say that the column holds serial numbers, so a bare number stays
  // unread.
  EXPECT_EQ(parseImportDate(QStringLiteral("32874"), false, ImportDateOrder::dayFirst, kImportToday), std::nullopt);
}

}  // namespace
}  // namespace qiv::patient_import
