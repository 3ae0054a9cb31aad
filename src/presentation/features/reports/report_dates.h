#pragma once

// The clinic days reports read. A report's range is two calendar days, both
// included, read as [start of the first, start of the day after the last)
// on the clinic's wall clock.

#include "core/utils/date_time.h"

#include <QDate>
#include <optional>

namespace qiv {

enum class ReportPeriod { day, range, snapshot };

struct ReportRange {
  QDate from;
  QDate to;

  friend bool operator==(const ReportRange&, const ReportRange&) = default;
};

struct ReportDayBounds {
  QDate first;
  QDate last;

  friend bool operator==(const ReportDayBounds&, const ReportDayBounds&) = default;
};

// The clinic's calendar day of `now`.
QDate reportToday(const DateTime& now);
// The instant the day starts at in the clinic's zone.
DateTime reportStart(QDate day);
// The start of the day after.
DateTime reportEndExclusive(QDate day);
// From the first day of the month `monthsBack` months before today's (Jalali
// months in the Persian interface) to today.
ReportRange reportDefaultRange(QDate today, bool persian, int monthsBack);
// What a date picker offers: five years back to thirty ahead, widened to
// hold `initial`, then narrowed by the limits.
ReportDayBounds reportDayBounds(QDate initial, std::optional<QDate> notAfter, std::optional<QDate> notBefore,
                                QDate today);
QDate clampReportDay(QDate day, const ReportDayBounds& bounds);

}  // namespace qiv
