#include "presentation/shared/visits/clinic_week_look.h"

#include "data/session/clinic_config.h"
#include "uikit/theme/orvane_theme_x.h"

#include <gtest/gtest.h>
#include <QCalendarWidget>
#include <QScopeGuard>
#include <QTextCharFormat>

namespace qiv::test {
namespace {

// A clinic closed on Thursday and Friday: those two read as closed days, and
// Saturday and Sunday, the widget's own weekend, as working ones.
TEST(ClinicWeekLook, TheMonthGridMarksTheDaysTheClinicIsClosed) {
  ClinicConfig& clinic = ClinicConfig::instance();
  const auto restore = qScopeGuard([&clinic, saved = clinic.workingDays] { clinic.workingDays = saved; });
  clinic.workingDays = {Qt::Monday, Qt::Tuesday, Qt::Wednesday, Qt::Saturday, Qt::Sunday};
  QCalendarWidget calendar;
  markClinicWeek(&calendar);
  const OrvaneColors colors = OrvaneThemeX::mc(&calendar);
  const struct {
    Qt::DayOfWeek day;
    bool closed;
  } week[] = {{Qt::Monday, false}, {Qt::Tuesday, false},  {Qt::Wednesday, false}, {Qt::Thursday, true},
              {Qt::Friday, true},  {Qt::Saturday, false}, {Qt::Sunday, false}};
  for (const auto& d : week)
    EXPECT_EQ(calendar.weekdayTextFormat(d.day).foreground().color(), d.closed ? colors.danger : colors.ink)
        << "day " << int(d.day);
}

}  // namespace
}  // namespace qiv::test
