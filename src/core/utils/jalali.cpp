#include "core/utils/jalali.h"

#include "core/utils/digits.h"

#include <QCalendar>

namespace qiv {
namespace {

const QCalendar& calendar() {
  static const QCalendar jalali(QCalendar::System::Jalali);
  return jalali;
}

qint64 floorMod(qint64 a, qint64 b) { return ((a % b) + b) % b; }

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

JalaliDate JalaliDate::fromGregorian(const QDate& date) {
  const QCalendar::YearMonthDay parts = calendar().partsFromDate(date);
  return {parts.year, parts.month, parts.day};
}

JalaliDate JalaliDate::fromDateTime(const DateTime& date) {
  return fromGregorian(QDate(date.year(), date.month(), date.day()));
}

JalaliDate JalaliDate::fromJulianDay(qint64 julianDay) { return fromGregorian(QDate::fromJulianDay(julianDay)); }

QDate JalaliDate::toGregorian() const {
  const auto [y, m] = normalizedMonth(year, month);
  const QDate first = calendar().dateFromParts(y, m, 1);
  return first.addDays(day - 1);
}

DateTime JalaliDate::toDateTime() const {
  const QDate date = toGregorian();
  return DateTime::local(date.year(), date.month(), date.day());
}

qint64 JalaliDate::julianDay() const { return toGregorian().toJulianDay(); }

int JalaliDate::weekday() const { return toGregorian().dayOfWeek(); }

int JalaliDate::monthLength() const {
  const auto [y, m] = normalizedMonth(year, month);
  return calendar().daysInMonth(m, y);
}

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
