#pragma once

#include "core/utils/date_time.h"

#include <QDate>
#include <QList>
#include <QString>
#include <compare>

namespace qiv {

// A date of the Jalali (Solar Hijri) calendar. Only for display and calendar
// views: stored dates stay Gregorian.
struct JalaliDate {
  int year = 1;
  int month = 1;  // 1 = Farvardin ... 12 = Esfand
  int day = 1;

  static JalaliDate fromGregorian(const QDate& date);
  // The calendar date of the value's own year, month and day.
  static JalaliDate fromDateTime(const DateTime& date);
  static JalaliDate fromJulianDay(qint64 julianDay);

  QDate toGregorian() const;
  // Local midnight of the Gregorian date.
  DateTime toDateTime() const;
  qint64 julianDay() const;
  // 1 = Monday ... 7 = Sunday.
  int weekday() const;
  int monthLength() const;

  friend auto operator<=>(const JalaliDate&, const JalaliDate&) = default;
};

// One cell of a month grid or week row.
struct JalaliMonthCell {
  JalaliDate date;
  bool inMonth = false;  // the cell lies in the month being shown

  friend bool operator==(const JalaliMonthCell&, const JalaliMonthCell&) = default;
};

// Whether the conversion holds for the Jalali year (its table of breaks
// covers -61 to 3177); others are clamped into that span.
bool jalaliYearSupported(int year);

// Whether Esfand of the Jalali year has 30 days.
bool jalaliIsLeapYear(int year);

// "فروردین" ... "اسفند"; empty text outside 1-12.
QString jalaliMonthName(int month);

// The Jalali month and year of a Gregorian date in Persian: "فروردین ۱۴۰۳".
QString jalaliMonthYear(const DateTime& date);

// Six full weeks, Saturday first, around the given Jalali month.
QList<JalaliMonthCell> jalaliMonthGrid(int year, int month);

// The seven days, Saturday first, of the week holding the day.
QList<JalaliMonthCell> jalaliWeekRow(const JalaliDate& day);

// Local midnight of the date moved by whole weeks.
DateTime jalaliWeekStep(const DateTime& date, int weeks);

// Day 1 of the Jalali month that lies `months` (may be negative) from the given one.
JalaliDate jalaliAddMonths(int year, int month, int months);

}  // namespace qiv
