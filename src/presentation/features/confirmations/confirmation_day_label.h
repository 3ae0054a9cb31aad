#pragma once

#include "core/utils/date_time.h"

#include <QString>

namespace qiv {

// The day of a visit as the confirmation cards name it, on the clinic's
// calendar: "Today", "Tomorrow" (in the language `faTexts` chooses), else the
// date with its weekday, with the year only when it is not this year's
// (Jalali year when `persian`, else Gregorian). Days are counted on the two
// calendar dates, so a change of daylight-saving time never shifts them.
QString confirmationDayLabel(bool faTexts, const DateTime& start, bool persian, const DateTime& now);

}  // namespace qiv
