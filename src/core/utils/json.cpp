/*
 * Reads and writes JSON around Qt strings, with two ways of reading a field. The json* readers are
 * lenient: a missing key or a wrong type gives the fallback or none. The shape* readers are
 * strict: a missing key or null gives none, but a wrong type throws JsonShapeError. JsonObjectText
 * writes an object straight into a string without building a Json value: fields are appended in
 * call order and take() closes it.
 */
#include "core/utils/json.h"
#include "core/utils/json_as_text.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace qiv {

std::optional<Json> tryParseJson(const QString& text) {
  // The empty list and map that most stored lists and maps hold, without a
  // parser each: a patient's records hold several of them a row.
  if (text == u"[]") return Json::array();
  if (text == u"{}") return Json::object();
  const QByteArray utf8 = text.trimmed().toUtf8();
  if (utf8.isEmpty()) return std::nullopt;
  // With exceptions off, malformed text comes back as a discarded value, which the next line turns
  // into none.
  Json parsed = Json::parse(utf8.constBegin(), utf8.constEnd(), nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

Json jsonObjectOrEmpty(const QString& text) {
  auto parsed = tryParseJson(text);
  // Valid JSON of another kind is treated like unreadable text: "[1]" gives an empty object here.
  return parsed && parsed->is_object() ? std::move(*parsed) : Json::object();
}

Json jsonArrayOrEmpty(const QString& text) {
  auto parsed = tryParseJson(text);
  return parsed && parsed->is_array() ? std::move(*parsed) : Json::array();
}

QString toJsonText(const Json& value) {
  // An indent of -1 writes everything on one line. The replace handler substitutes bytes that are
  // not valid UTF-8, where the default handler would throw.
  return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QString jsonAsText(const Json& value) {
  // A string comes back bare, without the quotes and escapes that toJsonText would add.
  if (value.is_string()) return value.get<QString>();
  if (value.is_null()) return {};
  return toJsonText(value);
}

namespace {

// Text whose UTF-16 holds a lone surrogate: toJsonText reaches it through
// UTF-8, which replaces each such unit, so the writer does the same.
bool hasLoneSurrogate(const QString& text) {
  const qsizetype n = text.size();
  const QChar* d = text.constData();
  for (qsizetype i = 0; i < n; ++i) {
    if (!d[i].isSurrogate()) continue;
    // A proper pair is stepped over as a whole, so its low half is not mistaken for a lone one.
    if (d[i].isHighSurrogate() && i + 1 < n && d[i + 1].isLowSurrogate()) ++i;
    else return true;
  }
  return false;
}

// Copies stretches that need no escape in one piece; `from` marks where the pending stretch
// begins. For a"b, the quote at index 1 flushes "a", writes the escaped quote and sets `from` to
// 2, and the append after the loop adds "b".
void appendEscaped(QString& out, const QString& value) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += u'"';
  qsizetype from = 0;
  const qsizetype n = value.size();
  const char16_t* d = reinterpret_cast<const char16_t*>(value.constData());
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = d[i];
    if (c >= 0x20 && c != u'"' && c != u'\\') continue;
    out.append(QStringView(d + from, i - from));
    from = i + 1;
    switch (c) {
      case u'"': out += QLatin1String("\\\""); break;
      case u'\\': out += QLatin1String("\\\\"); break;
      case u'\b': out += QLatin1String("\\b"); break;
      case u'\f': out += QLatin1String("\\f"); break;
      case u'\n': out += QLatin1String("\\n"); break;
      case u'\r': out += QLatin1String("\\r"); break;
      case u'\t': out += QLatin1String("\\t"); break;
      default:
        out += QLatin1String("\\u00");
        out += QLatin1Char(kHex[c >> 4]);
        out += QLatin1Char(kHex[c & 0xF]);
    }
  }
  out.append(QStringView(d + from, n - from));
  out += u'"';
}

}  // namespace

JsonObjectText::JsonObjectText() {
  text_.reserve(512);
  text_ += u'{';
}

// The name is written without escaping, so it must hold no quote, backslash or control character.
// A comma goes before each key but the first.
void JsonObjectText::key(const char* name) {
  if (!first_) text_ += u',';
  first_ = false;
  text_ += u'"';
  text_ += QLatin1String(name);
  text_ += QLatin1String("\":");
}

void JsonObjectText::field(const char* name, const QString& value) {
  key(name);
  // The trip through UTF-8 replaces lone surrogates; it is made just for texts that hold one, as
  // it costs two conversions.
  if (hasLoneSurrogate(value)) appendEscaped(text_, QString::fromUtf8(value.toUtf8()));
  else appendEscaped(text_, value);
}

void JsonObjectText::field(const char* name, const std::optional<QString>& value) {
  // A missing value still writes its key, with null, so the set of keys does not depend on the
  // data.
  if (value) return field(name, *value);
  key(name);
  text_ += QLatin1String("null");
}

void JsonObjectText::field(const char* name, bool value) {
  key(name);
  text_ += value ? QLatin1String("true") : QLatin1String("false");
}

QString JsonObjectText::take() {
  // Closes the object and moves the buffer out, so this must be the last call on the writer.
  text_ += u'}';
  return std::move(text_);
}

namespace {
// The pointer leads into `object` and owns nothing; it must not outlive the object or a change to
// it.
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

std::optional<qint64> jsonNumberAsInt(const Json& value) {
  // This test comes first because is_number_integer also holds for unsigned values. A value such
  // as 2^63 would turn negative in a qint64, so it gives none.
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n > std::uint64_t(std::numeric_limits<qint64>::max())) return std::nullopt;
    return qint64(n);
  }
  if (value.is_number_integer()) return value.get<qint64>();
  if (!value.is_number_float()) return std::nullopt;
  // Fractions are cut towards zero: 2.9 gives 2 and -2.9 gives -2.
  const double d = std::trunc(value.get<double>());
  // -2^63 is a double exactly; 2^63 is the first double past the range.
  constexpr double kLimit = 9223372036854775808.0;
  if (!(d >= -kLimit && d < kLimit)) return std::nullopt;  // NaN fails both
  return static_cast<qint64>(d);
}

qint64 jsonInt(const Json& object, const char* key, qint64 fallback) {
  const Json* v = field(object, key);
  return v ? jsonNumberAsInt(*v).value_or(fallback) : fallback;
}

double jsonDouble(const Json& object, const char* key, double fallback) {
  const Json* v = field(object, key);
  return v && v->is_number() ? v->get<double>() : fallback;
}

bool jsonBool(const Json& object, const char* key, bool fallback) {
  const Json* v = field(object, key);
  return v && v->is_boolean() ? v->get<bool>() : fallback;
}

// Makes an explicit null count as a missing key for the strict readers, so that null does not
// throw.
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
  // Stricter than jsonInt: 3.0 is stored as a float and throws here, while jsonInt reads it as 3.
  if (!v->is_number_integer()) throw JsonShapeError();
  const auto n = jsonNumberAsInt(*v);
  // An integer beyond the qint64 range throws as well, rather than passing for a missing one.
  if (!n) throw JsonShapeError();
  return n;
}

// The returned array still belongs to `object`; a null pointer means the key is missing or null,
// while an empty array gives a valid pointer.
const Json* shapeArray(const Json& object, const char* key) {
  const Json* v = present(object, key);
  if (v && !v->is_array()) throw JsonShapeError();
  return v;
}

}  // namespace qiv
