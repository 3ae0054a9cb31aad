#pragma once

#include "core/utils/date_time.h"

#include <QString>

namespace qiv {

// The calendar month (Gregorian or Jalali) around a date: start <= t < end,
// both local midnight of a month's first day.
struct StatementWindow {
  DateTime start;
  DateTime end;
  QString label;  // "December 2026" in the default locale, or "آذر ۱۴۰۵"

  // Uses the date's own calendar fields (a wall-clock day).
  static StatementWindow of(const DateTime& date, bool jalali);

  bool contains(const DateTime& t) const { return !t.isBefore(start) && t.isBefore(end); }

  friend bool operator==(const StatementWindow&, const StatementWindow&) = default;
};

}  // namespace qiv
