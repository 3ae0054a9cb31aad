#include "core/utils/jalali.h"

#include "core/utils/calendar_date.h"
#include "core/utils/date_time.h"
#include "core/utils/digits.h"

#include <algorithm>
#include <iterator>

namespace qiv {
namespace {

// The 33-year arithmetic of the Jalali calendar with its table of breaks
// (the years where the 33-year cycle of leap years shifts). Qt's Jalali
// calendar follows a plain 2820-year cycle that puts some leap days a year
// late from 1436 AP on, so the conversion is our own.
constexpr int kBreaks[] = {-61,  9,    38,   199,  426,  686,  756,  818,  1111, 1181,
                           1210, 1635, 2060, 2097, 2192, 2262, 2324, 2394, 2456, 3178};

// Division and remainder that truncate towards zero, as the arithmetic is written.
constexpr int tdiv(int a, int b) { return a / b; }
constexpr int tmod(int a, int b) { return a % b; }

struct YearFacts {
  bool leap = false;
  int gregorianYear = 0;
  int marchDay = 20;  // 1 Farvardin falls on this day of March of gregorianYear
};

// Years outside the table are clamped to its ends: no date the app meets lies there.
YearFacts yearFacts(int jy) {
  jy = std::clamp(jy, kBreaks[0], kBreaks[std::size(kBreaks) - 1] - 1);
  const int gy = jy + 621;
  int leapJ = -14;
  int jp = kBreaks[0];
  int jump = 0;
  for (size_t i = 1; i < std::size(kBreaks); ++i) {
    const int jm = kBreaks[i];
    jump = jm - jp;
    if (jy < jm) break;
    leapJ += tdiv(jump, 33) * 8 + tdiv(tmod(jump, 33), 4);
    jp = jm;
  }
  int n = jy - jp;
  leapJ += tdiv(n, 33) * 8 + tdiv(tmod(n, 33) + 3, 4);
  if (tmod(jump, 33) == 4 && jump - n == 4) ++leapJ;
  const int leapG = tdiv(gy, 4) - tdiv((tdiv(gy, 100) + 1) * 3, 4) - 150;
  const int march = 20 + leapJ - leapG;
  if (jump - n < 6) n = n - jump + tdiv(jump + 4, 33) * 33;
  int leap = tmod(tmod(n + 1, 33) - 1, 4);
  if (leap == -1) leap = 4;
  return {leap == 0, gy, march};
}

qint64 nowruzJulianDay(int jy) {
  const YearFacts f = yearFacts(jy);
  return QDate(f.gregorianYear, 3, 1).toJulianDay() + f.marchDay - 1;
}

int monthDays(int year, int month) {
  if (month <= 6) return 31;
  if (month <= 11) return 30;
  return jalaliIsLeapYear(year) ? 30 : 29;
}

// A month number outside 1-12 moves into the neighbouring years.
std::pair<int, int> normalizedMonth(int year, int month) {
  const qint64 k = qint64(month) - 1;
  const qint64 m = floorMod(k, 12);
  return {int(year + (k - m) / 12), int(m + 1)};
}

QList<JalaliMonthCell> cellsFrom(qint64 firstDay, int count, int year, int month) {
  // Julian day numbers with J mod 7 = 5 are Saturdays.
  const qint64 start = firstDay - floorMod(firstDay + 2, 7);
  QList<JalaliMonthCell> cells;
  cells.reserve(count);
  for (int i = 0; i < count; ++i) {
    const JalaliDate date = JalaliDate::fromJulianDay(start + i);
    cells.append({date, date.year == year && date.month == month});
  }
  return cells;
}

}  // namespace

JalaliDate JalaliDate::fromGregorian(const QDate& date) { return fromJulianDay(date.toJulianDay()); }

JalaliDate JalaliDate::fromDateTime(const DateTime& date) { return fromGregorian(calendarDate(date)); }

JalaliDate JalaliDate::fromJulianDay(qint64 julianDay) {
  int jy = QDate::fromJulianDay(julianDay).year() - 621;
  qint64 first = nowruzJulianDay(jy);
  if (julianDay < first) first = nowruzJulianDay(--jy);
  const int k = int(julianDay - first);
  // Six months of 31 days, then months of 30.
  if (k < 186) return {jy, 1 + k / 31, 1 + k % 31};
  return {jy, 7 + (k - 186) / 30, 1 + (k - 186) % 30};
}

QDate JalaliDate::toGregorian() const { return QDate::fromJulianDay(julianDay()); }

DateTime JalaliDate::toDateTime() const {
  const QDate date = toGregorian();
  return DateTime::local(date.year(), date.month(), date.day());
}

qint64 JalaliDate::julianDay() const {
  const auto [y, m] = normalizedMonth(year, month);
  return nowruzJulianDay(y) + (m - 1) * 31 - std::max(0, m - 7) + day - 1;
}

int JalaliDate::weekday() const { return toGregorian().dayOfWeek(); }

int JalaliDate::monthLength() const {
  const auto [y, m] = normalizedMonth(year, month);
  return monthDays(y, m);
}

bool jalaliYearSupported(int year) { return year >= kBreaks[0] && year < kBreaks[std::size(kBreaks) - 1]; }

bool jalaliIsLeapYear(int year) { return yearFacts(year).leap; }

QString jalaliMonthName(int month) {
  static const char16_t* const names[] = {u"فروردین", u"اردیبهشت", u"خرداد", u"تیر", u"مرداد", u"شهریور",
                                          u"مهر",     u"آبان",     u"آذر",   u"دی",  u"بهمن",  u"اسفند"};
  if (month < 1 || month > 12) return {};
  return QString::fromUtf16(names[month - 1]);
}

QString jalaliMonthYear(const DateTime& date) {
  const JalaliDate j = JalaliDate::fromDateTime(date);
  return faDigits(jalaliMonthName(j.month) + u' ' + QStringLiteral("%1").arg(j.year, 4, 10, QLatin1Char('0')));
}

QList<JalaliMonthCell> jalaliMonthGrid(int year, int month) {
  const auto [y, m] = normalizedMonth(year, month);
  return cellsFrom(JalaliDate{y, m, 1}.julianDay(), 42, y, m);
}

QList<JalaliMonthCell> jalaliWeekRow(const JalaliDate& day) {
  return cellsFrom(day.julianDay(), 7, day.year, day.month);
}

DateTime jalaliWeekStep(const DateTime& date, int weeks) {
  return DateTime::local(date.year(), date.month(), date.day() + 7 * weeks);
}

JalaliDate jalaliAddMonths(int year, int month, int months) {
  const auto [y, m] = normalizedMonth(year, month + months);
  return {y, m, 1};
}

}  // namespace qiv
