#pragma once

#include <QList>

class QCalendarWidget;

namespace qiv {

// A month grid reads the clinic's own week: the days it is closed are marked
// in the danger ink, every other day in plain ink (the widget's own default
// marks Saturday and Sunday, which a clinic closed on Friday works).
// It also starts on the clinic's first day (clinicFirstWeekday).
void markClinicWeek(QCalendarWidget* calendar);

// The weekday (1 Monday .. 7 Sunday) the clinic's week starts on, in the
// week view and the month grids: Saturday in Persian; in English the day the
// clinic opens after its longest closed stretch (the earliest of equal ones
// from Sunday), so a clinic open Saturday to Wednesday starts on Saturday and
// one open Monday to Friday on Monday; Sunday when it opens every day or no
// days are set.
int clinicFirstWeekday(const QList<int>& workingDays, bool fa);
// Of the clinic's own working days (ClinicConfig).
int clinicFirstWeekday(bool fa);

}  // namespace qiv
