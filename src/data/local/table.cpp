#include "data/local/table.h"

#include "core/utils/sync_date.h"

#include <cmath>
#include <limits>

namespace qiv {
namespace {

QString kindType(ColumnKind kind) {
  switch (kind) {
    case ColumnKind::text: return QStringLiteral("TEXT");
    case ColumnKind::real: return QStringLiteral("REAL");
    case ColumnKind::bytes: return QStringLiteral("BLOB");
    case ColumnKind::integer:
    case ColumnKind::boolean:
    case ColumnKind::dateTime: return QStringLiteral("INTEGER");
  }
  return {};
}

QString defaultLiteral(const SqlDefault& d) {
  switch (d.kind) {
    case SqlDefault::integerValue: return QString::number(d.integer);
    case SqlDefault::realValue: return detail::realText(d.real);
    case SqlDefault::textValue: return sqlTextLiteral(QString::fromUtf8(d.text));
    case SqlDefault::none: break;
  }
  return QStringLiteral("NULL");
}

}  // namespace

QString sqlTextLiteral(QStringView text) {
  return u'\'' + text.toString().replace(u'\'', QStringLiteral("''")) + u'\'';
}

QString ColumnInfo::definition() const {
  QString out = quoteIdentifier(name()) + u' ' + kindType(kind) +
                (nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL"));
  if (hasDefault()) out += QStringLiteral(" DEFAULT ") + defaultLiteral(options.defaultValue);
  if (kind == ColumnKind::boolean) out += QStringLiteral(" CHECK (%1 IN (0, 1))").arg(quoteIdentifier(name()));
  if (options.autoIncrement) out += QStringLiteral(" PRIMARY KEY AUTOINCREMENT");
  return out;
}

TableInfo::TableInfo(const char* sqlName, const char* rowClass, const char* companionClass,
                     std::vector<ColumnInfo> columns)
    : sqlName_(sqlName), rowClass_(rowClass), companionClass_(companionClass), columns_(std::move(columns)) {
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (columns_[i].options.primaryKey) key_.push_back(int(i));
    if (columns_[i].options.autoIncrement) autoIncrement_ = true;
  }
  quotedName_ = quoteIdentifier(QString::fromLatin1(sqlName_));
}

int TableInfo::columnIndex(QStringView sqlName) const {
  for (size_t i = 0; i < columns_.size(); ++i)
    if (sqlName == QLatin1String(columns_[i].sqlName)) return int(i);
  return -1;
}

QString TableInfo::createStatement() const {
  QStringList parts;
  for (const auto& c : columns_) parts << c.definition();
  QString out = QStringLiteral("CREATE TABLE IF NOT EXISTS ") + quotedName() + QStringLiteral(" (") +
                parts.join(QStringLiteral(", "));
  if (!autoIncrement_ && !key_.empty()) {
    QStringList keys;
    for (int k : key_) keys << quoteIdentifier(columns_[size_t(k)].name());
    out += QStringLiteral(", PRIMARY KEY (") + keys.join(QStringLiteral(", ")) + u')';
  }
  return out + QStringLiteral(");");
}

ValidationReport validateColumns(const TableInfo& table, const ColumnValues& values, bool inserting) {
  ValidationReport report;
  size_t at = 0;  // values are in column order
  const auto& columns = table.columns();
  for (size_t i = 0; i < columns.size(); ++i) {
    const ColumnValue* given = nullptr;
    while (at < values.size() && values[at].column < int(i)) ++at;
    if (at < values.size() && values[at].column == int(i)) given = &values[at];
    const ColumnInfo& c = columns[i];
    if (c.options.calendarDayConverter) continue;
    if (given) {
      if (!given->expression && given->value.isNull() && !c.nullable)
        report.append(
            {c.field(),
             QStringLiteral(
                 "This column is not nullable and doesn't have a default value. Null fields thus can't be inserted.")});
    } else if (inserting && c.requiredOnInsert()) {
      report.append({c.field(), QStringLiteral("This value was required, but isn't present")});
    }
  }
  return report;
}

namespace detail {

QString realText(double v) {
  if (std::isnan(v)) return QStringLiteral("NaN");
  if (std::isinf(v)) return v > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
  QString s = QString::number(v, 'g', QLocale::FloatingPointShortest);
  if (!s.contains(u'.') && !s.contains(u'e')) s += QStringLiteral(".0");
  return s;
}

// "2024-05-01 10:15:30.000", with "Z" for UTC values.
QString dateTimeText(const DateTime& v) {
  QString s = QStringLiteral("%1-%2-%3 %4:%5:%6.%7")
                  .arg(v.year(), 4, 10, QLatin1Char('0'))
                  .arg(v.month(), 2, 10, QLatin1Char('0'))
                  .arg(v.day(), 2, 10, QLatin1Char('0'))
                  .arg(v.hour(), 2, 10, QLatin1Char('0'))
                  .arg(v.minute(), 2, 10, QLatin1Char('0'))
                  .arg(v.second(), 2, 10, QLatin1Char('0'))
                  .arg(v.millisecond(), 3, 10, QLatin1Char('0'));
  if (v.microsecond()) s += QStringLiteral("%1").arg(v.microsecond(), 3, 10, QLatin1Char('0'));
  if (v.isUtc()) s += u'Z';
  return s;
}

QString wireInstant(const DateTime& v) { return SyncDate::toIso(v); }

std::optional<DateTime> wireInstantFrom(const Json& j) {
  if (j.is_string()) return SyncDate::parse(j);
  // The standard form: milliseconds since the epoch; a number whose
  // microseconds no instant holds does not read.
  if (!j.is_number()) return std::nullopt;
  constexpr qint64 kMaxMillis = std::numeric_limits<qint64>::max() / 1000;
  const auto ms = jsonNumberAsInt(j);
  if (!ms || *ms > kMaxMillis || *ms < -kMaxMillis) return std::nullopt;
  return DateTime::fromMillisecondsSinceEpoch(*ms, false);
}

QString bytesText(const QByteArray& v) {
  QStringList parts;
  for (char c : v) parts << QString::number(int(quint8(c)));
  return u'[' + parts.join(QStringLiteral(", ")) + u']';
}

void throwNullRead(const TableInfo& table, int column) {
  const auto& c = table.columns()[size_t(column)];
  throw AppException(
      QStringLiteral("Could not read a row of %1: column %2 is NULL but not nullable").arg(table.sqlName(), c.name()));
}

void throwUnreadableWire(const TableInfo& table, int column) {
  throw WireValueException(table.sqlName(), table.columns()[size_t(column)].name());
}

void throwUnreadableJson(const TableInfo& table, int column) {
  const auto& c = table.columns()[size_t(column)];
  throw AppException(QStringLiteral("Could not read a %1 from JSON: %2 holds a value of another kind")
                         .arg(QLatin1String(table.rowClassName()), QLatin1String(c.jsonKey())));
}

void throwMissingJson(const TableInfo& table, int column) {
  const auto& c = table.columns()[size_t(column)];
  throw AppException(QStringLiteral("Could not read a %1 from JSON: %2 has no value")
                         .arg(QLatin1String(table.rowClassName()), QLatin1String(c.jsonKey())));
}

template <typename T>
SqlValue stored(const ColumnInfo& c, const T& v) {
  if constexpr (std::is_same_v<T, DateTime>) {
    if (c.options.calendarDayConverter) return ColumnTraits<T>::toSql(CalendarDayConverter::toSql(v));
  }
  return ColumnTraits<T>::toSql(v);
}

// A row writes every non-null field; a null field is left to what is stored.
template <typename F>
void rowValue(ColumnValues& out, const TableInfo& t, int i, const F& field) {
  if constexpr (FieldTraits<F>::nullable) {
    if (field) out.push_back({i, stored(t.columns()[size_t(i)], *field), std::nullopt});
  } else {
    out.push_back({i, stored(t.columns()[size_t(i)], field), std::nullopt});
  }
}

template <typename T>
void companionValue(ColumnValues& out, const TableInfo& t, int i, const Value<T>& v) {
  if (!v.isPresent()) return;
  if (v.isExpression()) out.push_back({i, SqlValue(), v.expression()});
  else if (!v.value()) out.push_back({i, SqlValue(), std::nullopt});
  else out.push_back({i, stored(t.columns()[size_t(i)], *v.value()), std::nullopt});
}

// The value of a column that may not be NULL, none when it is NULL. Its
// type is asked only when the value read could be NULL's: SQLite reads NULL
// as no text at all and as zero, so a text or a number that is not zero is
// taken as it is, one call a column instead of two.
template <typename T>
std::optional<T> readNotNull(const ResultRow& r, int at) {
  if constexpr (std::is_same_v<T, QString>) {
    const QByteArrayView utf8 = r.utf8(at);
    if (utf8.data() == nullptr) return std::nullopt;
    return QString::fromUtf8(utf8);
  } else if constexpr (std::is_same_v<T, QByteArray>) {
    // An empty blob reads as no bytes at all, as NULL does.
    if (r.isNull(at)) return std::nullopt;
    return ColumnTraits<T>::read(r, at);
  } else {
    T v = ColumnTraits<T>::read(r, at);
    bool zero = false;
    if constexpr (std::is_same_v<T, DateTime>) zero = v.microsecondsSinceEpoch() == 0;
    else zero = v == T{};
    if (zero && r.isNull(at)) return std::nullopt;
    return v;
  }
}

template <typename F>
void readField(F& field, const ResultRow& r, const TableInfo& t, const std::vector<int>& indexes, int i) {
  using T = typename FieldTraits<F>::Base;
  const int at = indexes[size_t(i)];
  std::optional<T> read;
  if constexpr (FieldTraits<F>::nullable) {
    if (at < 0 || r.isNull(at)) {
      field = std::nullopt;
      return;
    }
    read = ColumnTraits<T>::read(r, at);
  } else {
    if (at >= 0) read = readNotNull<T>(r, at);
    if (!read) throwNullRead(t, i);
  }
  T v = std::move(*read);
  if constexpr (std::is_same_v<T, DateTime>) {
    if (t.columns()[size_t(i)].options.calendarDayConverter) v = CalendarDayConverter::fromSql(v);
  }
  field = std::move(v);
}

// A calendar day is written on the wire as its own date (SyncDate::toDay),
// never as the instant of its local midnight: that instant is the evening
// before in UTC on a device east of it, and another day on the server.
template <typename T>
Json columnJson(const ColumnInfo& c, const T& v, JsonForm form) {
  if constexpr (std::is_same_v<T, DateTime>) {
    if (c.options.calendarDayConverter && form == JsonForm::wire) return SyncDate::toDay(v);
  }
  return ColumnTraits<T>::toJson(v, form);
}

// A calendar day is read as the day it names: a bare date or a UTC midnight
// as that date, any other instant (an older device's local midnight) as its
// nearest day, so that no zone moves it.
template <typename T>
std::optional<T> columnFromJson(const ColumnInfo& c, const Json& j, JsonForm form) {
  if constexpr (std::is_same_v<T, DateTime>) {
    if (c.options.calendarDayConverter) {
      if (j.is_string()) return SyncDate::parseDay(j);
      return SyncDate::parseDay(ColumnTraits<T>::fromJson(j, form));
    }
  }
  return ColumnTraits<T>::fromJson(j, form);
}

template <typename F>
void fieldToJson(Json& obj, const TableInfo& t, int i, const F& field, JsonForm form) {
  using T = typename FieldTraits<F>::Base;
  const ColumnInfo& c = t.columns()[size_t(i)];
  const char* key = c.jsonKey();
  if constexpr (FieldTraits<F>::nullable) obj[key] = field ? columnJson<T>(c, *field, form) : Json(nullptr);
  else obj[key] = columnJson<T>(c, field, form);
}

// Whether a JSON value is of the field's own kind: text only from a string,
// integers and reals only from numbers, booleans only from true or false,
// bytes from a list of numbers 0..255. A date-time takes any value: a text is
// parsed, in the standard form a number counts milliseconds, and what does not
// read is null.
template <typename T>
bool jsonOfKind(const Json& j) {
  if constexpr (std::is_same_v<T, QString>) return j.is_string();
  else if constexpr (std::is_same_v<T, qint64> || std::is_same_v<T, double>) return j.is_number();
  else if constexpr (std::is_same_v<T, bool>) return j.is_boolean();
  else if constexpr (std::is_same_v<T, QByteArray>) {
    if (!j.is_array()) return false;
    for (const Json& b : j) {
      const auto n = b.is_number_integer() ? jsonNumberAsInt(b) : std::nullopt;
      if (!n || *n < 0 || *n > 255) return false;
    }
    return true;
  } else {
    return true;
  }
}

template <typename T>
std::optional<T> strictFromJson(const Json& j, JsonForm form, const TableInfo& t, int i) {
  if (!jsonOfKind<T>(j)) throwUnreadableJson(t, i);
  if constexpr (std::is_same_v<T, DateTime>) {
    if (form == JsonForm::wire && !j.is_string()) return std::nullopt;
    return columnFromJson<T>(t.columns()[size_t(i)], j, form);
  } else {
    // An integer past the 64-bit range, or a fraction of one that is not finite, is never cast.
    auto v = ColumnTraits<T>::fromJson(j, form);
    if (!v) throwUnreadableJson(t, i);
    return v;
  }
}

// A row read from JSON: a missing key or null is a null field (a missing
// value fails a non-null one), a value of another kind fails whether the
// field is nullable or not, and no SQL default stands in.
template <typename F>
void fieldFromJson(F& field, const Json& obj, const TableInfo& t, int i, JsonForm form) {
  using T = typename FieldTraits<F>::Base;
  std::optional<T> v;
  const auto it = obj.find(t.columns()[size_t(i)].jsonKey());
  if (it != obj.end() && !it->is_null()) v = strictFromJson<T>(*it, form, t, i);
  if constexpr (FieldTraits<F>::nullable) {
    field = std::move(v);
  } else {
    if (!v) throwMissingJson(t, i);
    field = std::move(*v);
  }
}

// A column's value on the wire: a document column's text travels as the
// document it holds (as it is when it holds none).
template <typename T>
Json wireJson(const ColumnInfo& c, const T& v) {
  if constexpr (std::is_same_v<T, QString>) {
    if (c.options.wireDocumentValue) {
      if (std::optional<Json> document = tryParseJson(v); document && document->is_structured()) return *document;
    }
  }
  return columnJson<T>(c, v, JsonForm::wire);
}

template <typename F>
void fieldToWire(Json& obj, const TableInfo& t, int i, const F& field) {
  using T = typename FieldTraits<F>::Base;
  const ColumnInfo& c = t.columns()[size_t(i)];
  if (!c.sent()) return;
  if constexpr (FieldTraits<F>::nullable) obj[c.wireKey()] = field ? wireJson<T>(c, *field) : Json(nullptr);
  else obj[c.wireKey()] = wireJson<T>(c, field);
}

template <typename T>
void valueFromWire(Value<T>& out, const Json& row, const TableInfo& t, int i) {
  const ColumnInfo& c = t.columns()[size_t(i)];
  if (!c.onWire()) return;
  const auto it = row.find(c.wireKey());
  if (it == row.end()) return;
  if (it->is_null()) {
    if (c.nullable) out = std::nullopt;
    return;
  }
  std::optional<T> v;
  try {
    if constexpr (std::is_same_v<T, QString>) {
      if (c.options.wireDocumentValue && it->is_structured()) v = QString::fromStdString(it->dump());
    }
    if (!v) v = columnFromJson<T>(c, *it, JsonForm::wire);
  } catch (const Json::exception&) {
  }
  if (!v) throwUnreadableWire(t, i);
  out = std::move(*v);
}

template <typename T>
std::optional<T> defaultAs(const SqlDefault& d) {
  if constexpr (std::is_same_v<T, QString>) {
    if (d.kind == SqlDefault::textValue) return QString::fromUtf8(d.text);
  } else if constexpr (std::is_same_v<T, qint64> || std::is_same_v<T, bool>) {
    if (d.kind == SqlDefault::integerValue) return T(d.integer);
  } else if constexpr (std::is_same_v<T, double>) {
    if (d.kind == SqlDefault::realValue) return d.real;
    if (d.kind == SqlDefault::integerValue) return double(d.integer);
  }
  return std::nullopt;
}

template <typename T>
bool pullDefault(Value<T>& out, const TableInfo& t, int i) {
  const ColumnInfo& c = t.columns()[size_t(i)];
  if (out.isPresent() || c.nullable) return true;
  if (auto v = defaultAs<T>(c.pullDefault())) {
    out = std::move(*v);
    return true;
  }
  return false;
}

template <typename F>
void fieldText(QString& out, int i, const char* name, const F& field) {
  using T = typename FieldTraits<F>::Base;
  if (i) out += QStringLiteral(", ");
  out += QLatin1String(name) + QStringLiteral(": ");
  if constexpr (FieldTraits<F>::nullable) out += field ? ColumnTraits<T>::text(*field) : QStringLiteral("null");
  else out += ColumnTraits<T>::text(field);
}

template <typename T>
void valueText(QString& out, int i, const char* name, const Value<T>& v) {
  if (i) out += QStringLiteral(", ");
  out += QLatin1String(name) + QStringLiteral(": ");
  if (!v.isPresent()) out += QStringLiteral("Value.absent()");
  else if (v.isExpression()) out += QStringLiteral("Value.sql(") + v.expression().sql + u')';
  else
    out += QStringLiteral("Value(") + (v.value() ? ColumnTraits<T>::text(*v.value()) : QStringLiteral("null")) + u')';
}

template <typename F>
size_t fieldHash(size_t seed, const F& field) {
  using T = typename FieldTraits<F>::Base;
  if constexpr (FieldTraits<F>::nullable) return combine(seed, field ? ColumnTraits<T>::hash(*field) : 0x51ed);
  else return combine(seed, ColumnTraits<T>::hash(field));
}

// Every field type a column may have, plain and nullable.
#define QIV_COLUMN_HELPERS_(T)                                                                                  \
  template void rowValue(ColumnValues&, const TableInfo&, int, const T&);                                       \
  template void rowValue(ColumnValues&, const TableInfo&, int, const std::optional<T>&);                        \
  template void companionValue(ColumnValues&, const TableInfo&, int, const Value<T>&);                          \
  template void readField(T&, const ResultRow&, const TableInfo&, const std::vector<int>&, int);                \
  template void readField(std::optional<T>&, const ResultRow&, const TableInfo&, const std::vector<int>&, int); \
  template void fieldToJson(Json&, const TableInfo&, int, const T&, JsonForm);                                  \
  template void fieldToJson(Json&, const TableInfo&, int, const std::optional<T>&, JsonForm);                   \
  template void fieldFromJson(T&, const Json&, const TableInfo&, int, JsonForm);                                \
  template void fieldFromJson(std::optional<T>&, const Json&, const TableInfo&, int, JsonForm);                 \
  template void fieldToWire(Json&, const TableInfo&, int, const T&);                                            \
  template void fieldToWire(Json&, const TableInfo&, int, const std::optional<T>&);                             \
  template void valueFromWire(Value<T>&, const Json&, const TableInfo&, int);                                   \
  template bool pullDefault(Value<T>&, const TableInfo&, int);                                                  \
  template void fieldText(QString&, int, const char*, const T&);                                                \
  template void fieldText(QString&, int, const char*, const std::optional<T>&);                                 \
  template void valueText(QString&, int, const char*, const Value<T>&);                                         \
  template size_t fieldHash(size_t, const T&);                                                                  \
  template size_t fieldHash(size_t, const std::optional<T>&);
QIV_COLUMN_HELPERS_(QString)
QIV_COLUMN_HELPERS_(qint64)
QIV_COLUMN_HELPERS_(double)
QIV_COLUMN_HELPERS_(bool)
QIV_COLUMN_HELPERS_(DateTime)
QIV_COLUMN_HELPERS_(QByteArray)
#undef QIV_COLUMN_HELPERS_

}  // namespace detail
}  // namespace qiv
