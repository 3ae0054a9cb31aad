#include "core/utils/json.h"

namespace qiv {

std::optional<Json> tryParseJson(const QString& text) {
  const QByteArray utf8 = text.trimmed().toUtf8();
  if (utf8.isEmpty()) return std::nullopt;
  Json parsed = Json::parse(utf8.constBegin(), utf8.constEnd(), nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

Json jsonObjectOrEmpty(const QString& text) {
  auto parsed = tryParseJson(text);
  return parsed && parsed->is_object() ? std::move(*parsed) : Json::object();
}

Json jsonArrayOrEmpty(const QString& text) {
  auto parsed = tryParseJson(text);
  return parsed && parsed->is_array() ? std::move(*parsed) : Json::array();
}

QString toJsonText(const Json& value) {
  return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

namespace {
const Json* field(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}
}  // namespace

QString jsonString(const Json& object, const char* key, const QString& fallback) {
  const Json* v = field(object, key);
  return v && v->is_string() ? QString::fromStdString(v->get<std::string>()) : fallback;
}

std::optional<QString> jsonOptString(const Json& object, const char* key) {
  const Json* v = field(object, key);
  if (!v || !v->is_string()) return std::nullopt;
  return QString::fromStdString(v->get<std::string>());
}

qint64 jsonInt(const Json& object, const char* key, qint64 fallback) {
  const Json* v = field(object, key);
  if (!v) return fallback;
  if (v->is_number_integer()) return v->get<qint64>();
  if (v->is_number_float()) return static_cast<qint64>(v->get<double>());
  return fallback;
}

double jsonDouble(const Json& object, const char* key, double fallback) {
  const Json* v = field(object, key);
  return v && v->is_number() ? v->get<double>() : fallback;
}

bool jsonBool(const Json& object, const char* key, bool fallback) {
  const Json* v = field(object, key);
  return v && v->is_boolean() ? v->get<bool>() : fallback;
}

static const Json* present(const Json& object, const char* key) {
  const Json* v = field(object, key);
  return v && !v->is_null() ? v : nullptr;
}

std::optional<QString> shapeText(const Json& object, const char* key) {
  const Json* v = present(object, key);
  if (!v) return std::nullopt;
  if (!v->is_string()) throw JsonShapeError();
  return QString::fromStdString(v->get<std::string>());
}

QString shapeText(const Json& object, const char* key, const QString& fallback) {
  return shapeText(object, key).value_or(fallback);
}

std::optional<bool> shapeFlag(const Json& object, const char* key) {
  const Json* v = present(object, key);
  if (!v) return std::nullopt;
  if (!v->is_boolean()) throw JsonShapeError();
  return v->get<bool>();
}

std::optional<qint64> shapeInt(const Json& object, const char* key) {
  const Json* v = present(object, key);
  if (!v) return std::nullopt;
  if (!v->is_number_integer()) throw JsonShapeError();
  return v->get<qint64>();
}

const Json* shapeArray(const Json& object, const char* key) {
  const Json* v = present(object, key);
  if (v && !v->is_array()) throw JsonShapeError();
  return v;
}

}  // namespace qiv
