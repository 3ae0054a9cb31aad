#pragma once

#include "core/utils/date_time.h"
#include "core/utils/json.h"

#include <QString>
#include <optional>

namespace qiv {

// The wire form of dates in rows exchanged with the backend and in JSON kept
// in text columns. Instants travel as UTC ISO-8601 text with milliseconds
// (and microseconds only when not zero) and "Z"; date-only values as UTC
// midnight of their own year, month and day, whatever the device's zone.
// Readers accept any ISO-8601 form. Nothing here throws.
class SyncDate {
 public:
  static std::optional<QString> toIso(const std::optional<DateTime>& value);
  static std::optional<QString> toDay(const std::optional<DateTime>& day);
  static QString toIso(const DateTime& value) { return *toIso(std::optional<DateTime>(value)); }
  static QString toDay(const DateTime& day) { return *toDay(std::optional<DateTime>(day)); }

  // The local instant that the value means, or nothing.
  static std::optional<DateTime> parse(const std::optional<DateTime>& value);
  static DateTime parse(const DateTime& value) { return value.toLocal(); }
  static std::optional<DateTime> parse(const std::optional<QString>& text);
  static std::optional<DateTime> parse(const QString& text) { return parse(std::optional<QString>(text)); }
  // A JSON value: null is nothing, a string is read as text, any other value
  // as its JSON text.
  static std::optional<DateTime> parse(const Json& value);

  // The calendar day (local midnight) that the value means, or nothing. A bare
  // "yyyy-MM-dd" is taken literally; an instant reads as its nearest day.
  static std::optional<DateTime> parseDay(const std::optional<DateTime>& value);
  static std::optional<DateTime> parseDay(const std::optional<QString>& text);
  static std::optional<DateTime> parseDay(const QString& text) { return parseDay(std::optional<QString>(text)); }
  static std::optional<DateTime> parseDay(const Json& value);

  // The local calendar day nearest to the instant: every instant from twelve
  // hours before a local midnight up to twelve hours after it reads as that day.
  static DateTime nearestDay(const DateTime& instant);

 private:
  static DateTime utcNearestDay(const DateTime& instant);
  static std::optional<QString> jsonText(const Json& value);
};

}  // namespace qiv
