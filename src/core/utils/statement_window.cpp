/*
 * Turns a date into its month's first day, the next month's first day and a label, in the Jalali
 * or Gregorian calendar.
 */
#include "core/utils/statement_window.h"

#include "core/utils/calendar_date.h"
#include "core/utils/jalali.h"

#include <QLocale>

namespace qiv {

StatementWindow StatementWindow::of(const DateTime& date, bool jalali) {
  if (jalali) {
    const JalaliDate day = JalaliDate::fromDateTime(date);
    const JalaliDate first{day.year, day.month, 1};
    const JalaliDate next = day.month == 12 ? JalaliDate{day.year + 1, 1, 1} : JalaliDate{day.year, day.month + 1, 1};
    return {first.toDateTime(), next.toDateTime(), jalaliMonthYear(date)};
  }
  // Month 12 rolls into the next year: 15 December 2026 gives 1 December 2026 to 1 January 2027.
  const int nextYear = date.month() == 12 ? date.year() + 1 : date.year();
  const int nextMonth = date.month() == 12 ? 1 : date.month() + 1;
  return {DateTime::local(date.year(), date.month(), 1), DateTime::local(nextYear, nextMonth, 1),
          QLocale().toString(calendarDate(date), QStringLiteral("MMMM yyyy"))};
}

}  // namespace qiv
