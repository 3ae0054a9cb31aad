#pragma once

#include "core/utils/date_time.h"
#include "core/utils/json.h"

#include <QList>
#include <QString>
#include <optional>

namespace qiv {

// Readers and writers shared by the records' row and wire forms (snake_case
// keys). Readers never throw: a missing key or a value of another kind gives
// the fallback.

// An instant on the wire (SyncDate): UTC ISO-8601 with milliseconds and "Z".
QString wireInstant(const DateTime& value);
Json jsonInstant(const DateTime& value);
Json jsonInstant(const std::optional<DateTime>& value);  // null when absent

// A text that parses as an ISO-8601 date-time, or an integer of milliseconds
// since the epoch (a local row's standard form), as a local instant; nothing otherwise.
std::optional<DateTime> jsonOptInstant(const Json& object, const char* key);
DateTime jsonInstantOr(const Json& object, const char* key, const DateTime& fallback = {});

// Calendar-day columns (follow-up anchors, lab case dates): UTC midnight of
// the day's own date on the wire; read back as local midnight of that date.
Json jsonDay(const DateTime& day);
std::optional<DateTime> jsonOptDay(const Json& object, const char* key);
DateTime jsonDayOr(const Json& object, const char* key, const DateTime& fallback = {});

// A local file path as this device may use it: only a path inside the app's
// own file folders; a path that came from another device, or any other path,
// is none.
std::optional<QString> appLocalPath(const std::optional<QString>& path);

std::optional<qint64> jsonOptInt(const Json& object, const char* key);
std::optional<double> jsonOptDouble(const Json& object, const char* key);
// A boolean, or a 0/1 integer as local rows hold them.
bool jsonFlag(const Json& object, const char* key, bool fallback = false);
// The same, or none when absent, null or of another kind.
std::optional<bool> jsonOptFlag(const Json& object, const char* key);

// Absent values are written as null, so that clearing a field travels.
template <typename T>
Json jsonOpt(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// A JSON object text kept in a column, as a map of text to value; blank,
// non-JSON or non-object text reads as the empty object.
Json jsonObjectColumn(const Json& object, const char* key);

// Comma-separated columns: split at every comma, pieces trimmed, empty ones dropped.
QList<QString> splitCsv(const QString& text);
QString joinCsv(const QList<QString>& list);

// "Other language as stored" fallback of bilingual names: the chosen one
// unless it is blank after trimming.
QString pickName(bool fa, const QString& en, const QString& faName);

}  // namespace qiv
