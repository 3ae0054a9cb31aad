/*
 * Colours a calendar's weekday headings by the clinic's working days and works out which weekday
 * its grid starts on.
 */
#include "presentation/shared/visits/clinic_week_look.h"

#include "core/utils/app_date.h"
#include "data/session/clinic_config.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QCalendarWidget>
#include <QTextCharFormat>

namespace qiv {

void markClinicWeek(QCalendarWidget* calendar) {
  if (!calendar) return;
  const OrvaneColors colors = OrvaneThemeX::mc(calendar);
  const ClinicConfig& clinic = ClinicConfig::instance();
  for (int day = Qt::Monday; day <= Qt::Sunday; ++day) {
    // Starting from the present format keeps its other properties.
    QTextCharFormat format = calendar->weekdayTextFormat(Qt::DayOfWeek(day));
    format.setForeground(clinic.worksOn(day) ? colors.ink : colors.danger);
    calendar->setWeekdayTextFormat(Qt::DayOfWeek(day), format);
  }
  calendar->setFirstDayOfWeek(Qt::DayOfWeek(clinicFirstWeekday(AppDate::isFa(calendar->locale()))));
}

int clinicFirstWeekday(const QList<int>& workingDays, bool fa) {
  const QList<int>& order = AppDate::weekdayOrder(fa);
  if (fa) return order.first();
  const auto opens = [&workingDays](int day) { return workingDays.contains(day); };
  int best = order.first();
  int longest = 0;
  for (qsizetype i = 0; i < order.size(); ++i) {
    if (!opens(order[i])) continue;
    // Counts the closed days just before order[i], wrapping round the week. Adding 14 keeps the
    // index from going negative: i = 0 and closed = 0 give 13 % 7 = 6, the last slot. With a
    // single working day the count stops at 6, on that day itself.
    int closed = 0;
    while (closed < 7 && !opens(order[(i - closed - 1 + 14) % 7])) ++closed;
    if (closed > longest) {
      longest = closed;
      best = order[i];
    }
  }
  return best;
}

int clinicFirstWeekday(bool fa) { return clinicFirstWeekday(ClinicConfig::instance().workingDays, fa); }

}  // namespace qiv
