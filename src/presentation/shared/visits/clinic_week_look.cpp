#include "presentation/shared/visits/clinic_week_look.h"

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
    QTextCharFormat format = calendar->weekdayTextFormat(Qt::DayOfWeek(day));
    format.setForeground(clinic.worksOn(day) ? colors.ink : colors.danger);
    calendar->setWeekdayTextFormat(Qt::DayOfWeek(day), format);
  }
}

}  // namespace qiv
