/*
 * Turns calendar days into the instants and limits reports work with. The functions keep no state
 * and take today or now from the caller.
 */
#include "presentation/features/reports/report_dates.h"

#include "core/utils/calendar_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/statement_window.h"

#include <algorithm>

namespace qiv {

namespace {

DateTime asDay(QDate d) { return DateTime::local(d.year(), d.month(), d.day()); }

}  // namespace

QDate reportToday(const DateTime& now) { return calendarDate(ClinicClock::today(now)); }

DateTime reportStart(QDate day) { return ClinicClock::dayStart(asDay(day)); }

// Goes through the next calendar day instead of adding 24 hours, so a day lengthened or shortened
// by a clock change is covered whole.
DateTime reportEndExclusive(QDate day) { return ClinicClock::dayStart(asDay(day.addDays(1))); }

ReportRange reportDefaultRange(QDate today, bool persian, int monthsBack) {
  StatementWindow month = StatementWindow::of(asDay(today), persian);
  // Each step takes the month holding the day before the current start: from 15 May with
  // monthsBack 2, the start goes 1 May, 1 April, 1 March.
  for (int i = 0; i < monthsBack; ++i)
    month = StatementWindow::of(asDay(calendarDate(month.start).addDays(-1)), persian);
  return {calendarDate(month.start), today};
}

ReportDayBounds reportDayBounds(QDate initial, std::optional<QDate> notAfter, std::optional<QDate> notBefore,
                                QDate today) {
  ReportDayBounds b{std::min(initial, QDate(today.year() - 5, 1, 1)),
                    std::max(initial, QDate(today.year() + 30, 12, 31))};
  if (notBefore && *notBefore > b.first) b.first = *notBefore;
  if (notAfter && *notAfter < b.last) b.last = *notAfter;
  // Limits that exclude each other collapse to one day, since std::clamp needs first not to be
  // after last.
  if (b.last < b.first) b.last = b.first;
  return b;
}

QDate clampReportDay(QDate day, const ReportDayBounds& bounds) { return std::clamp(day, bounds.first, bounds.last); }

}  // namespace qiv
