/*
 * Names a visit's day relative to `now`, first reducing both instants to clinic days. The language
 * of "Today" and "Tomorrow" and the calendar of other dates are chosen separately.
 */
#include "presentation/features/confirmations/confirmation_day_label.h"

#include "core/utils/app_date.h"
#include "core/utils/calendar_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/digits.h"
#include "core/utils/jalali.h"

#include <QDate>

namespace qiv {

namespace {}  // namespace

QString confirmationDayLabel(bool faTexts, const DateTime& start, bool persian, const DateTime& now) {
  const DateTime day = ClinicClock::dayOf(start);
  const DateTime today = ClinicClock::dayOf(now);
  // Negative for a past day, so yesterday (-1) gets a date like any day beyond tomorrow.
  const qint64 d = calendarDate(today).daysTo(calendarDate(day));
  if (d == 0) return faTexts ? QStringLiteral("امروز") : QStringLiteral("Today");
  if (d == 1) return faTexts ? QStringLiteral("فردا") : QStringLiteral("Tomorrow");
  if (persian) {
    const JalaliDate j = JalaliDate::fromDateTime(day);
    // The years compared are Jalali ones, so the year appears across Nowruz, not across 1 January.
    if (j.year != JalaliDate::fromDateTime(today).year) return AppDate::formatFor(day, true, true);
    return faDigits(AppDate::weekdayNameFa(calendarDate(day).dayOfWeek()) + u' ' + QString::number(j.day) + u' ' +
                    jalaliMonthName(j.month));
  }
  return AppDate::formatSkeleton(day, day.year() == today.year() ? u"MMMEd" : u"yMMMEd");
}

}  // namespace qiv
