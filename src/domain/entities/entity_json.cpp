/*
 * Reads and writes single fields of JSON rows whose keys may be missing, null or of an unexpected
 * type. The readers look a key up through presentField, so a missing key, a null and a non-object
 * row all count as absent, and the readers with a fallback return it then. Instants and days are
 * read from integer milliseconds or from text, and written through SyncDate.
 */
#include "domain/entities/entity_json.h"

#include "core/utils/sync_date.h"
#include "domain/entities/app_file_folders.h"

#include <limits>

namespace qiv {

namespace {
// The result points into the caller's object, so use it before that object changes or goes away.
const Json* presentField(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

// Milliseconds since the epoch as an instant; nothing for a number whose
// microseconds do not fit the instant (the multiplication would overflow).
std::optional<DateTime> instantOfMillis(const Json& value) {
  // The limit is 9223372036854775: one millisecond more, times 1000, would pass the qint64
  // maximum.
  constexpr qint64 kMaxMillis = std::numeric_limits<qint64>::max() / 1000;
  const auto ms = jsonNumberAsInt(value);
  if (!ms || *ms > kMaxMillis || *ms < -kMaxMillis) return std::nullopt;
  return DateTime::fromMillisecondsSinceEpoch(*ms);
}
}  // namespace

QString wireInstant(const DateTime& value) { return SyncDate::toIso(value); }

Json jsonInstant(const DateTime& value) { return wireInstant(value); }

Json jsonInstant(const std::optional<DateTime>& value) { return value ? jsonInstant(*value) : Json(nullptr); }

std::optional<DateTime> jsonOptInstant(const Json& object, const char* key) {
  const Json* v = presentField(object, key);
  if (!v) return std::nullopt;
  // Local rows in their standard JSON form hold milliseconds since the epoch.
  if (v->is_number_integer()) return instantOfMillis(*v);
  // A fractional number such as 1.5 is neither form and reads as absent.
  if (!v->is_string()) return std::nullopt;
  return SyncDate::parse(v->get<QString>());
}

DateTime jsonInstantOr(const Json& object, const char* key, const DateTime& fallback) {
  return jsonOptInstant(object, key).value_or(fallback);
}

Json jsonDay(const DateTime& day) { return SyncDate::toDay(day); }

std::optional<DateTime> jsonOptDay(const Json& object, const char* key) {
  const Json* v = presentField(object, key);
  if (v && v->is_number_integer()) return SyncDate::parseDay(instantOfMillis(*v));
  if (!v || !v->is_string()) return std::nullopt;
  return SyncDate::parseDay(v->get<QString>());
}

DateTime jsonDayOr(const Json& object, const char* key, const DateTime& fallback) {
  return jsonOptDay(object, key).value_or(fallback);
}

std::optional<QString> appLocalPath(const std::optional<QString>& path) {
  return path && AppFileFolders::contains(*path) ? path : std::nullopt;
}

std::optional<qint64> jsonOptInt(const Json& object, const char* key) {
  const Json* v = presentField(object, key);
  if (!v) return std::nullopt;
  return jsonNumberAsInt(*v);
}

std::optional<double> jsonOptDouble(const Json& object, const char* key) {
  const Json* v = presentField(object, key);
  if (!v || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

bool jsonFlag(const Json& object, const char* key, bool fallback) {
  const Json* v = presentField(object, key);
  if (!v) return fallback;
  if (v->is_boolean()) return v->get<bool>();
  // Stored flags may be integers: 0 is false, and 2 or -1 is true. Text such as "true" gets the
  // fallback.
  if (v->is_number_integer()) return v->get<qint64>() != 0;
  return fallback;
}

std::optional<bool> jsonOptFlag(const Json& object, const char* key) {
  const Json* v = presentField(object, key);
  // The type is checked first, because jsonFlag would turn an unusable value into a plain flag and
  // hide that it was unknown.
  if (!v || !(v->is_boolean() || v->is_number_integer())) return std::nullopt;
  return jsonFlag(object, key);
}

Json jsonObjectColumn(const Json& object, const char* key) {
  const Json* v = presentField(object, key);
  if (!v) return Json::object();
  if (v->is_object()) return *v;
  // The column may hold the object itself or its JSON text; both give an object.
  if (v->is_string()) return jsonObjectOrEmpty(QString::fromStdString(v->get<std::string>()));
  return Json::object();
}

QList<QString> splitCsv(const QString& text) {
  QList<QString> list;
  // Blank pieces are dropped while order and duplicates stay: "a, ,b,a" gives a, b, a.
  for (const QString& piece : text.split(u',')) {
    const QString t = piece.trimmed();
    if (!t.isEmpty()) list.append(t);
  }
  return list;
}

// Nothing is quoted, so an item must hold no comma if splitCsv is to return the same list.
QString joinCsv(const QList<QString>& list) { return list.join(u','); }

QString pickName(bool fa, const QString& en, const QString& faName) {
  const QString& chosen = fa ? faName : en;
  // A blank name yields to the other language, which is returned untrimmed and may be blank too.
  return chosen.trimmed().isEmpty() ? (fa ? en : faName) : chosen;
}

}  // namespace qiv
