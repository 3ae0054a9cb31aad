#pragma once

// The calendar arithmetic of the schedule screens: weeks (Saturday to Friday
// in Persian; in English from Sunday, or from the day the clinic's week
// starts on), the days a month pane shows,
// and the one-line summary of the clinic's week. Days are local dates; the
// screens turn them into instants only through ClinicClock::dayStart.

#include "core/utils/calendar_date.h"
#include "core/utils/date_time.h"

#include <QDate>
#include <QList>
#include <QString>
#include <utility>

namespace qiv {

struct ClinicDay;

class ScheduleWeek {
 public:
  // The first day of the week holding `day`: the Sunday on or before it, or
  // the Saturday when `saturdayFirst`.
  static QDate startOf(const QDate& day, bool saturdayFirst);
  static DateTime startOf(const DateTime& day, bool saturdayFirst);
  // The first day of the week holding `day` of a week that starts on
  // `firstWeekday` (1 Monday .. 7 Sunday; clinicFirstWeekday).
  static QDate startFrom(const QDate& day, int firstWeekday);
  // Calendar days later (earlier when negative); always a midnight, even
  // across a change of daylight-saving time.
  static DateTime addDays(const DateTime& date, int n);
  // Whole calendar days from the date of `a` to that of `b`, whatever their times of day.
  static int daysBetween(const DateTime& a, const DateTime& b);
  static QDate dateOf(const DateTime& day) { return calendarDate(day); }
  static DateTime midnightOf(const QDate& day) { return DateTime::local(day.year(), day.month(), day.day()); }
};

// What a month pane shows: a month, two weeks or one week.
enum class ScheduleFormat { month, twoWeeks, week };

// The days whose visit counts a pane needs for a focused day: [first, end).
// Jalali: the 42 cells of the Jalali month grid, or the Saturday-to-Friday
// week. Gregorian (weeks from `firstWeekday`, Sunday unless the clinic's
// week starts on another day): the week, three weeks around a fortnight, or
// the whole weeks that cover the month.
std::pair<QDate, QDate> scheduleMarkerRange(const QDate& day, ScheduleFormat format, bool jalali,
                                            int firstWeekday = Qt::Sunday);
// The first and last day a Gregorian pane may page to: thirty years either
// side of the year it was opened, widened to the focused day.
std::pair<QDate, QDate> scheduleStripBounds(const QDate& focusedDay, const QDate& now);

// "Mon–Fri", "Mon, Wed, Fri" or "every day" (weekday 1 = Monday .. 7 = Sunday).
QString workingDaysLabel(const QList<int>& workingDays, bool fa);
// "Open Mon–Fri, 09:00–13:00, 14:00–17:00 · 3 chairs" / "باز: ...".
QString clinicWeekSummary(int chairCount, const ClinicDay& day, bool fa, const QList<int>& workingDays);

}  // namespace qiv
