#pragma once

#include "core/utils/date_time.h"
#include "core/utils/jalali.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>
#include <ostream>

// Dates and times in failure messages as dates, not as the bytes of the value.

namespace qiv {

// Its own fields, and whether it is UTC or local: two values that print the
// same fields differ in that flag, which the equality also compares.
inline void PrintTo(const DateTime& time, std::ostream* out) {
  *out << time.toIso8601String().toStdString() << (time.isUtc() ? "" : " (local)");
}

inline void PrintTo(const JalaliDate& date, std::ostream* out) {
  *out << date.year << '/' << date.month << '/' << date.day << " (Jalali)";
}

}  // namespace qiv

inline void PrintTo(const QDate& date, std::ostream* out) {
  *out << (date.isValid() ? date.toString(Qt::ISODate).toStdString() : std::string("invalid date"));
}

inline void PrintTo(const QTime& time, std::ostream* out) {
  *out << (time.isValid() ? time.toString(QStringLiteral("HH:mm:ss.zzz")).toStdString() : std::string("invalid time"));
}

inline void PrintTo(const QDateTime& time, std::ostream* out) {
  if (!time.isValid()) {
    *out << "invalid date-time";
    return;
  }
  *out << time.toString(Qt::ISODateWithMs).toStdString();
  if (time.timeSpec() == Qt::LocalTime) *out << " (local)";
  else if (time.timeSpec() == Qt::TimeZone) *out << " (" << time.timeZone().id().toStdString() << ')';
}
