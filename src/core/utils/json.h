#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/utils/compiled_once.h"

namespace qiv {

// The project's one JSON type. Ordered, because several stored and sent forms
// fix the order of their keys.
using Json = nlohmann::ordered_json;

// Parses text that must be JSON; nothing when it is blank or not JSON.
std::optional<Json> tryParseJson(const QString& text);

// Forgiving readers for JSON kept in text columns and preferences: blank text,
// text that is not JSON or JSON of the wrong shape all give the empty value.
Json jsonObjectOrEmpty(const QString& text);
Json jsonArrayOrEmpty(const QString& text);

// Compact text form, as every writer of stored JSON emits it.
QString toJsonText(const Json& value);

// Writes one flat JSON object's text straight from its values, key by key,
// as toJsonText writes the same object: for payloads written by the thousand,
// where building the object first and printing it would cost more than the
// rest of the write. Keys are plain ASCII names given by the caller.
class JsonObjectText {
 public:
  JsonObjectText();
  void field(const char* key, const QString& value);
  // Null when absent.
  void field(const char* key, const std::optional<QString>& value);
  void field(const char* key, bool value);
  // The object's text, closed; the writer is spent.
  QString take();

 private:
  void key(const char* name);
  QString text_;
  bool first_ = true;
};

// A JSON number as a 64-bit integer, a fraction cut off; nothing when the
// value is no number or lies outside the integer's range (a cast would be
// undefined there).
std::optional<qint64> jsonNumberAsInt(const Json& value);

// Field readers that never throw: a missing key or a value of another type
// gives the fallback, and so does a number outside the integer's range.
QString jsonString(const Json& object, const char* key, const QString& fallback = {});
std::optional<QString> jsonOptString(const Json& object, const char* key);
qint64 jsonInt(const Json& object, const char* key, qint64 fallback = 0);
double jsonDouble(const Json& object, const char* key, double fallback = 0);
bool jsonBool(const Json& object, const char* key, bool fallback = false);

// Strict readers for decoders in which one value of the wrong kind empties
// the whole result: a present value of another type throws JsonShapeError,
// which the decoder catches once at its top (decodeJsonText). Absent and null
// values read as absent.
struct JsonShapeError : std::exception {
  const char* what() const noexcept override { return "JSON value of the wrong kind"; }
};
std::optional<QString> shapeText(const Json& object, const char* key);
QString shapeText(const Json& object, const char* key, const QString& fallback);
std::optional<bool> shapeFlag(const Json& object, const char* key);
std::optional<qint64> shapeInt(const Json& object, const char* key);
// The array under the key, nullptr when absent or null.
const Json* shapeArray(const Json& object, const char* key);

// Parses the text and hands the value to `read`; blank text, text that is not
// JSON and any JsonShapeError inside `read` give `empty`.
template <typename T, typename Read>
T decodeJsonText(const QString& text, Read&& read, T empty = T{}) {
  auto parsed = tryParseJson(text);
  if (!parsed) return empty;
  try {
    return read(*parsed);
  } catch (const JsonShapeError&) {
    return empty;
  } catch (const nlohmann::json::exception&) {
    return empty;
  }
}

}  // namespace qiv

// QString travels as a JSON string (UTF-8).
namespace nlohmann {
template <>
struct adl_serializer<QString> {
  static void to_json(ordered_json& j, const QString& s) { j = s.toStdString(); }
  static void to_json(json& j, const QString& s) { j = s.toStdString(); }
  template <typename BasicJson>
  static void from_json(const BasicJson& j, QString& s) {
    s = j.is_null() ? QString() : QString::fromStdString(j.template get<std::string>());
  }
};
}  // namespace nlohmann
