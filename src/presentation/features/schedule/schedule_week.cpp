/*
 * Works out from calendar dates which week a day belongs to and which days a month pane covers,
 * and puts the clinic's hours and working days into words. The week arithmetic rests on stepping
 * back to a given first weekday; the versions for instants drop the time of day, do the same on
 * dates and return a midnight. Marker ranges end on the day after the last one covered, while the
 * paging bounds include both ends. No state is kept between calls.
 */
#include "presentation/features/schedule/schedule_week.h"

#include "core/utils/app_date.h"
#include "core/utils/jalali.h"
#include "data/session/clinic_config.h"
#include "domain/appointments/visit_rules.h"
#include "presentation/features/settings/setting_value_checks.h"

#include <QLocale>
#include <QSet>

namespace qiv {

QDate ScheduleWeek::startOf(const QDate& day, bool saturdayFirst) {
  return startFrom(day, saturdayFirst ? Qt::Saturday : Qt::Sunday);
}

QDate ScheduleWeek::startFrom(const QDate& day, int firstWeekday) {
  // The remainder is the number of days to step back, 0 to 6. For a Wednesday (3) in a week from
  // Sunday (7) it is (3 - 7 + 7) % 7 = 3. Without the added 7 it could be negative and move the
  // day forward.
  return day.addDays(-((day.dayOfWeek() - firstWeekday + 7) % 7));
}

DateTime ScheduleWeek::startOf(const DateTime& day, bool saturdayFirst) {
  return midnightOf(startOf(dateOf(day), saturdayFirst));
}

DateTime ScheduleWeek::addDays(const DateTime& date, int n) { return midnightOf(dateOf(date).addDays(n)); }

int ScheduleWeek::daysBetween(const DateTime& a, const DateTime& b) { return int(dateOf(a).daysTo(dateOf(b))); }

std::pair<QDate, QDate> scheduleMarkerRange(const QDate& day, ScheduleFormat format, bool jalali, int firstWeekday) {
  if (jalali) {
    const JalaliDate j = JalaliDate::fromGregorian(day);
    // `firstWeekday` plays no part in the Jalali branch, and two weeks gets the same single row as
    // one week.
    const QList<JalaliMonthCell> cells =
        format == ScheduleFormat::month ? jalaliMonthGrid(j.year, j.month) : jalaliWeekRow(j);
    const QDate start = cells.first().date.toGregorian();
    return {start, start.addDays(cells.size())};
  }
  const QDate w = ScheduleWeek::startFrom(day, firstWeekday);
  switch (format) {
    case ScheduleFormat::week: return {w, w.addDays(7)};
    case ScheduleFormat::twoWeeks: return {w.addDays(-7), w.addDays(14)};
    case ScheduleFormat::month: {
      const QDate first(day.year(), day.month(), 1);
      const QDate last(day.year(), day.month(), day.daysInMonth());
      // Whole weeks, so the length varies: a 28-day February that begins on the first weekday
      // gives 28 days, and other months spill into their neighbours.
      return {ScheduleWeek::startFrom(first, firstWeekday), ScheduleWeek::startFrom(last, firstWeekday).addDays(7)};
    }
  }
  return {w, w.addDays(7)};
}

std::pair<QDate, QDate> scheduleStripBounds(const QDate& focusedDay, const QDate& now) {
  const QDate first(now.year() - 30, 1, 1);
  const QDate last(now.year() + 30, 12, 31);
  return {focusedDay < first ? focusedDay : first, focusedDay > last ? focusedDay : last};
}

QString workingDaysLabel(const QList<int>& workingDays, bool fa) {
  QSet<int> days;
  for (int d : workingDays)
    if (d >= 1 && d <= 7) days.insert(d);
  // Past this line there is at least one working day and one day off, which the search for the
  // first day off needs in order to stop.
  if (days.isEmpty() || days.size() == 7) return fa ? QStringLiteral("همهٔ روزها") : QStringLiteral("every day");
  const QList<int>& order = AppDate::weekdayOrder(fa);
  int firstOff = 0;
  while (days.contains(order[firstOff])) ++firstOff;
  // Rotated to start right after a day off, so a run never wraps around.
  QList<QList<int>> runs;
  bool inRun = false;
  for (int i = 1; i <= 7; ++i) {
    // With days 6, 7, 1 and 2 worked and an order running 1 to 7, the first day off is 3; the scan
    // goes 4, 5, 6, 7, 1, 2, 3 and finds one run, labelled from 6 to 2.
    const int d = order[(firstOff + i) % 7];
    if (!days.contains(d)) {
      inRun = false;
      continue;
    }
    if (!inRun) runs.append(QList<int>());
    runs.last().append(d);
    inRun = true;
  }
  // A run of two is listed by name, as a dash would save nothing.
  if (runs.size() == 1 && runs.first().size() > 2)
    return AppDate::weekdayShort(runs.first().first(), fa) + u'–' + AppDate::weekdayShort(runs.first().last(), fa);
  QStringList names;
  for (int d : order)
    if (days.contains(d)) names << AppDate::weekdayShort(d, fa);
  return names.join(fa ? QStringLiteral("، ") : QStringLiteral(", "));
}

QString clinicWeekSummary(int chairCount, const ClinicDay& day, bool fa, const QList<int>& workingDays) {
  const auto hour = [fa](int h) { return settingHourLabel(h, fa); };
  QString hours;
  // Without a break span the hours read as one stretch; with one they are split around it.
  if (!dayBreakSpan(day.dayStartHour, day.dayEndHour, day.breakStartHour, day.breakEndHour))
    hours = hour(day.dayStartHour) + u'–' + hour(day.dayEndHour);
  else
    hours = hour(day.dayStartHour) + u'–' + hour(day.breakStartHour) +
            (fa ? QStringLiteral("، ") : QStringLiteral(", ")) + hour(day.breakEndHour) + u'–' + hour(day.dayEndHour);
  const QString days = workingDaysLabel(workingDays, fa);
  const QString number =
      (fa ? QLocale(QLocale::Persian, QLocale::Iran) : QLocale(QLocale::English)).toString(chairCount);
  if (fa)
    return QStringLiteral("باز: ") + days + QStringLiteral("، ") + hours + QStringLiteral("، ") + number +
           QStringLiteral(" یونیت");
  const QString chairs = chairCount == 1 ? QStringLiteral("1 chair") : number + QStringLiteral(" chairs");
  return QStringLiteral("Open ") + days + QStringLiteral(", ") + hours + QStringLiteral(" · ") + chairs;
}

}  // namespace qiv
