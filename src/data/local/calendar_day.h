#pragma once

#include "core/utils/date_time.h"
#include "core/utils/sync_date.h"

namespace qiv {

// Stores a calendar day as the local midnight of its year, month and day, and
// reads back the local day nearest to the stored instant, so a day stored
// before a change of time zone or daylight saving still reads as that day.
struct CalendarDayConverter {
  static DateTime toSql(const DateTime& day) {
    const DateTime::Fields f = day.fields();
    return DateTime::local(f.year, f.month, f.day);
  }
  static DateTime fromSql(const DateTime& value) { return SyncDate::nearestDay(value); }
};

}  // namespace qiv
