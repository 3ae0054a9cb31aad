#pragma once

#include "core/utils/date_time.h"

namespace qiv {

// Stores a calendar day as the local midnight of its year, month and day, and
// reads back the local day nearest to the stored instant, so a day stored
// before a change of time zone or daylight saving still reads as that day.
struct CalendarDayConverter {
  static DateTime toSql(const DateTime& day) { return DateTime::local(day.year(), day.month(), day.day()); }
  static DateTime fromSql(const DateTime& value) {
    const DateTime shifted = value.toLocal().add(std::chrono::hours(12));
    return DateTime::local(shifted.year(), shifted.month(), shifted.day());
  }
};

}  // namespace qiv
