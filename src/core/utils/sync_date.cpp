/*
 * Turns dates into wire text and back, with two separate readings: an instant keeps its moment, a
 * day keeps only its calendar date. A JSON value first becomes text through jsonText, and absent
 * or unparsable input gives nothing. An instant read as a day is rounded by adding half a day and
 * dropping the time, in UTC for UTC values and in the local zone for others.
 */
#include "core/utils/sync_date.h"

#include "core/utils/local_zone_spans.h"

#include <QRegularExpression>

namespace qiv {
namespace {

constexpr Micros kHalfDay = std::chrono::hours(12);

}  // namespace

std::optional<QString> SyncDate::toIso(const std::optional<DateTime>& value) {
  if (!value) return std::nullopt;
  return value->toUtc().toIso8601String();
}

// Takes the fields as they stand, with no zone change first: local midnight of 10 March at +03:30
// is 20:30 UTC on the 9th, and converting would send the wrong day.
std::optional<QString> SyncDate::toDay(const std::optional<DateTime>& day) {
  if (!day) return std::nullopt;
  const DateTime::Fields f = day->fields();
  return DateTime::utc(f.year, f.month, f.day).toIso8601String();
}

std::optional<DateTime> SyncDate::parse(const std::optional<DateTime>& value) {
  if (!value) return std::nullopt;
  return value->toLocal();
}

std::optional<DateTime> SyncDate::parse(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  const auto parsed = DateTime::tryParse(*text);
  if (!parsed) return std::nullopt;
  return parsed->toLocal();
}

std::optional<DateTime> SyncDate::parse(const Json& value) { return parse(jsonText(value)); }

std::optional<DateTime> SyncDate::parseDay(const std::optional<DateTime>& value) {
  if (!value) return std::nullopt;
  return value->isUtc() ? utcNearestDay(*value) : nearestDay(*value);
}

std::optional<DateTime> SyncDate::parseDay(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  static const QRegularExpression plainDay(QStringLiteral(R"(^([0-9]{4})-([0-9]{2})-([0-9]{2})$)"));
  const QString trimmed = text->trimmed();
  const auto m = plainDay.match(trimmed);
  if (m.hasMatch()) {
    return DateTime::local(m.capturedView(1).toInt(), m.capturedView(2).toInt(), m.capturedView(3).toInt());
  }
  const auto parsed = DateTime::tryParse(trimmed);
  if (!parsed) return std::nullopt;
  return parsed->isUtc() ? utcNearestDay(*parsed) : nearestDay(*parsed);
}

std::optional<DateTime> SyncDate::parseDay(const Json& value) { return parseDay(jsonText(value)); }

DateTime SyncDate::nearestDay(const DateTime& instant) {
  // Stores read thousands of days at once: within a stretch where the
  // device's offset holds, the day is arithmetic.
  if (const auto midnight = LocalZoneSpans::current().midnightOfDay(instant.add(kHalfDay).secondsSinceEpoch()))
    return DateTime::fromMicrosecondsSinceEpoch(*midnight * 1000000, false);
  const DateTime::Fields f = instant.toLocal().add(kHalfDay).fields();
  return DateTime::local(f.year, f.month, f.day);
}

// Rounds in UTC, whatever the device's zone: 20:30Z on 9 March plus twelve hours is 08:30 on the
// 10th, so the result is local midnight of 10 March.
DateTime SyncDate::utcNearestDay(const DateTime& instant) {
  const DateTime::Fields f = instant.toUtc().add(kHalfDay).fields();
  return DateTime::local(f.year, f.month, f.day);
}

std::optional<QString> SyncDate::jsonText(const Json& value) {
  if (value.is_null()) return std::nullopt;
  // Read with get, as dump would put quotation marks around the text and it would no longer parse
  // as a date.
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  return QString::fromStdString(value.dump());
}

}  // namespace qiv
