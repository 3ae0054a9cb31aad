#pragma once

// The table layer. A table is declared once, as a list of its columns:
//
//   #define QIV_NOTES_COLUMNS(C)
//     C(QString, id, "id", col.key())
//     C(std::optional<QString>, title, "title", col)
//     C(bool, deleted, "deleted", col.def(false))
//     C(DateTime, updatedAt, "updated_at", col)
//   QIV_DECLARE_TABLE(NotesTable, "notes", NoteRow, NotesCompanion, QIV_NOTES_COLUMNS)   // header
//   QIV_DEFINE_TABLE(NotesTable, QIV_NOTES_COLUMNS)                                      // source
//
// (each line of the column list ends with a backslash in real code). A table
// that syncs with the clinic, and one whose record's row form is the table's,
// keeps its list in the domain (domain/entities/*_columns.h): the local
// backend knows each synced column's kind from the same list, and a record's
// JSON is made from it (domain/entities/row_form.h). The options come from
// domain/entities/column_options.h.
// Each column is (row field type, field name, SQL name, options). A nullable
// column has a std::optional field type; the SQL kind follows from the type
// (QString TEXT, qint64 INTEGER, double REAL, bool INTEGER 0/1 with a CHECK,
// DateTime INTEGER whole seconds, QByteArray BLOB). From this one list come
// the row struct, the change set (one Value<T> per column), the CREATE
// statement, validation, reading rows, the JSON forms, the wire forms
// (`Row::toWire`, the payload a change travels in, and `Companion::fromWire`,
// the reader of a pulled row), equality, hash and text forms.
//
// On the wire a column bears its SQL name unless `col.wire("name")` says
// otherwise; a `col.localOnly()` column never travels; a `col.author()` column
// (who wrote the row, which the backend records from the writer's session) is
// never sent and is taken from a pulled row only when the row carries it;
// a `col.wireDocument()` column's text travels as the JSON document it holds.
// `Companion::fromPulled` reads a pulled row whole: a non-null column the row
// lacks takes its `col.pulled(...)` value, else its SQL default.
// `Row::fromJson` reads a row strictly, by its JSON keys: each value of its
// field's own kind (a wrong kind fails the read, nullable field or not), a
// missing or null one a null field, and no SQL default standing in.

#include "core/utils/date_time.h"
#include "core/utils/json.h"
#include "data/local/calendar_day.h"
#include "data/local/database_errors.h"
#include "data/local/result_row.h"
#include "data/local/sql_value.h"
#include "domain/entities/column_options.h"

#include <QString>
#include <optional>
#include <type_traits>
#include <vector>

namespace qiv {

enum class ColumnKind { text, integer, real, boolean, dateTime, bytes };

// Which serializer a row's JSON form goes through: the standard one (instants
// as milliseconds since the epoch) or the wire one (instants as UTC ISO-8601).
enum class JsonForm { standard, wire };

struct ColumnInfo {
  const char* sqlName;
  const char* fieldName;
  ColumnKind kind;
  bool nullable;
  ColumnOptions options;

  QString name() const { return QString::fromLatin1(sqlName); }
  QString field() const { return QString::fromLatin1(fieldName); }
  const char* jsonKey() const { return options.jsonName ? options.jsonName : fieldName; }
  const char* wireKey() const { return options.wireName ? options.wireName : sqlName; }
  // Whether a pulled row's value is read; `sent()`: whether the payload carries it.
  bool onWire() const { return !options.deviceOnly; }
  bool sent() const { return !options.deviceOnly && !options.authorColumn; }
  // What a pulled row that lacks the column stores: its pulled value, else its default.
  const SqlDefault& pullDefault() const {
    return options.pullValue.kind != SqlDefault::none ? options.pullValue : options.defaultValue;
  }
  bool hasDefault() const { return options.defaultValue.kind != SqlDefault::none; }
  bool requiredOnInsert() const { return !nullable && !hasDefault() && !options.autoIncrement; }
  // "\"name\" TYPE NOT NULL DEFAULT 0 CHECK (\"name\" IN (0, 1))", as CREATE and ADD COLUMN write it.
  QString definition() const;
};

class TableInfo {
 public:
  TableInfo(const char* sqlName, const char* rowClass, const char* companionClass, std::vector<ColumnInfo> columns);

  QString sqlName() const { return QString::fromLatin1(sqlName_); }
  const char* rowClassName() const { return rowClass_; }
  const char* companionClassName() const { return companionClass_; }
  const std::vector<ColumnInfo>& columns() const { return columns_; }
  // -1 when the table has no such column.
  int columnIndex(QStringView sqlName) const;
  const std::vector<int>& primaryKey() const { return key_; }
  bool hasAutoIncrement() const { return autoIncrement_; }
  // Made once: every statement of the table names it.
  const QString& quotedName() const { return quotedName_; }
  QString createStatement() const;

 private:
  const char* sqlName_;
  const char* rowClass_;
  const char* companionClass_;
  std::vector<ColumnInfo> columns_;
  std::vector<int> key_;
  bool autoIncrement_ = false;
  QString quotedName_;
};

// One value of a write: a stored value, or an SQL expression in its place.
struct ColumnValue {
  int column;
  SqlValue value;
  std::optional<SqlExpression> expression;
};
using ColumnValues = std::vector<ColumnValue>;

// Checks the values of a write (in column order) before any statement runs:
// a plain null in a NOT NULL column fails; when inserting, a required column
// that is absent fails. Columns with a converter are not checked.
ValidationReport validateColumns(const TableInfo& table, const ColumnValues& values, bool inserting);

inline QString quoteIdentifier(QStringView name) {
  return u'"' + name.toString().replace(u'"', QStringLiteral("\"\"")) + u'"';
}
QString sqlTextLiteral(QStringView text);

// One column of a change set: absent, present (possibly null), or an SQL expression.
template <typename T>
class Value {
 public:
  Value() = default;
  Value(std::nullopt_t) : state_(State::present) {}
  Value(const std::optional<T>& v) : state_(State::present), value_(v) {}
  template <typename U>
    requires(std::is_constructible_v<T, U &&> && !std::is_same_v<std::remove_cvref_t<U>, Value> &&
             !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t> &&
             !std::is_same_v<std::remove_cvref_t<U>, std::optional<T>>)
  Value(U&& v) : state_(State::present), value_(T(std::forward<U>(v))) {}

  static Value absent() { return {}; }
  static Value sql(SqlExpression e) {
    Value v;
    v.state_ = State::expression;
    v.expression_ = std::move(e);
    return v;
  }

  bool isPresent() const { return state_ != State::absent; }
  bool isExpression() const { return state_ == State::expression; }
  const std::optional<T>& value() const { return value_; }
  const SqlExpression& expression() const { return expression_; }
  friend bool operator==(const Value&, const Value&) = default;

 private:
  enum class State { absent, present, expression } state_ = State::absent;
  std::optional<T> value_;
  SqlExpression expression_;
};

// How each kind of field is stored, read, written to JSON and printed.
template <typename T>
struct ColumnTraits;

namespace detail {
QString realText(double v);
QString dateTimeText(const DateTime& v);
QString wireInstant(const DateTime& v);
std::optional<DateTime> wireInstantFrom(const Json& j);
QString bytesText(const QByteArray& v);
inline size_t combine(size_t seed, size_t h) { return seed ^ (h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2)); }
}  // namespace detail

template <>
struct ColumnTraits<QString> {
  static constexpr ColumnKind kind = ColumnKind::text;
  static SqlValue toSql(const QString& v) { return v; }
  static QString read(const ResultRow& r, int i) { return r.text(i); }
  static Json toJson(const QString& v, JsonForm) { return v; }
  static std::optional<QString> fromJson(const Json& j, JsonForm) {
    return QString::fromStdString(j.get<std::string>());
  }
  static QString text(const QString& v) { return v; }
  static size_t hash(const QString& v) { return ::qHash(v); }
};
template <>
struct ColumnTraits<qint64> {
  static constexpr ColumnKind kind = ColumnKind::integer;
  static SqlValue toSql(qint64 v) { return v; }
  static qint64 read(const ResultRow& r, int i) { return r.integer(i); }
  static Json toJson(qint64 v, JsonForm) { return v; }
  // 12.0 -> 12, -2.9 -> -2; none for a number past the integers (a cast would be undefined) or no number.
  static std::optional<qint64> fromJson(const Json& j, JsonForm) { return jsonNumberAsInt(j); }
  static QString text(qint64 v) { return QString::number(v); }
  static size_t hash(qint64 v) { return ::qHash(v); }
};
template <>
struct ColumnTraits<double> {
  static constexpr ColumnKind kind = ColumnKind::real;
  static SqlValue toSql(double v) { return v; }
  static double read(const ResultRow& r, int i) { return r.real(i); }
  static Json toJson(double v, JsonForm) { return v; }
  static std::optional<double> fromJson(const Json& j, JsonForm) { return j.get<double>(); }
  static QString text(double v) { return detail::realText(v); }
  static size_t hash(double v) { return v == 0 ? 0 : ::qHash(v); }
};
template <>
struct ColumnTraits<bool> {
  static constexpr ColumnKind kind = ColumnKind::boolean;
  static SqlValue toSql(bool v) { return v; }
  static bool read(const ResultRow& r, int i) { return r.integer(i) != 0; }
  static Json toJson(bool v, JsonForm) { return v; }
  static std::optional<bool> fromJson(const Json& j, JsonForm) {
    return j.is_boolean() ? j.get<bool>() : j.get<double>() != 0;
  }
  static QString text(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
  static size_t hash(bool v) { return v ? 1 : 0; }
};
template <>
struct ColumnTraits<DateTime> {
  static constexpr ColumnKind kind = ColumnKind::dateTime;
  // Whole seconds, truncated toward zero.
  static SqlValue toSql(const DateTime& v) { return v.millisecondsSinceEpoch() / 1000; }
  static DateTime read(const ResultRow& r, int i) {
    return DateTime::fromMicrosecondsSinceEpoch(r.integer(i) * 1000000, false);
  }
  static Json toJson(const DateTime& v, JsonForm form) {
    return form == JsonForm::wire ? Json(detail::wireInstant(v)) : Json(v.millisecondsSinceEpoch());
  }
  static std::optional<DateTime> fromJson(const Json& j, JsonForm) { return detail::wireInstantFrom(j); }
  static QString text(const DateTime& v) { return detail::dateTimeText(v); }
  static size_t hash(const DateTime& v) { return ::qHash(v.microsecondsSinceEpoch()) ^ size_t(v.isUtc()); }
};
template <>
struct ColumnTraits<QByteArray> {
  static constexpr ColumnKind kind = ColumnKind::bytes;
  static SqlValue toSql(const QByteArray& v) { return v; }
  static QByteArray read(const ResultRow& r, int i) { return r.bytes(i); }
  static Json toJson(const QByteArray& v, JsonForm) {
    Json a = Json::array();
    for (char c : v) a.push_back(int(quint8(c)));
    return a;
  }
  static std::optional<QByteArray> fromJson(const Json& j, JsonForm) {
    QByteArray b;
    for (const auto& x : j) b.append(char(x.get<int>()));
    return b;
  }
  static QString text(const QByteArray& v) { return detail::bytesText(v); }
  static size_t hash(const QByteArray& v) { return ::qHash(v); }
};

namespace detail {

[[noreturn]] void throwNullRead(const TableInfo& table, int column);
[[noreturn]] void throwMissingJson(const TableInfo& table, int column);
[[noreturn]] void throwUnreadableJson(const TableInfo& table, int column);
[[noreturn]] void throwUnreadableWire(const TableInfo& table, int column);

template <typename F>
ColumnInfo columnInfo(const char* sqlName, const char* fieldName, ColumnOptions options) {
  using T = typename FieldTraits<F>::Base;
  return ColumnInfo{sqlName, fieldName, ColumnTraits<T>::kind, FieldTraits<F>::nullable, options};
}

// The work of each column, compiled once in table.cpp for every field type
// the table layer knows (the ColumnTraits above): a table's source holds only
// the calls, one per column, instead of its own copy of every helper.
template <typename F>
void rowValue(ColumnValues& out, const TableInfo& t, int i, const F& field);
template <typename T>
void companionValue(ColumnValues& out, const TableInfo& t, int i, const Value<T>& v);
template <typename F>
void readField(F& field, const ResultRow& r, const TableInfo& t, const std::vector<int>& indexes, int i);
template <typename F>
void fieldToJson(Json& obj, const TableInfo& t, int i, const F& field, JsonForm form);
template <typename F>
void fieldFromJson(F& field, const Json& obj, const TableInfo& t, int i, JsonForm form);
template <typename F>
void fieldToWire(Json& obj, const TableInfo& t, int i, const F& field);
// A key the pulled row lacks stays absent (the stored value stays); a null
// is a present null where the column allows one and absent where it does
// not (the default, or the stored value, stays). A value of the wrong kind,
// or an instant that does not read, refuses the whole row: nothing is ever
// made up in its place.
template <typename T>
void valueFromWire(Value<T>& out, const Json& row, const TableInfo& t, int i);
// A non-null column a pulled row left absent takes its pulled default; false
// when it has none (the row cannot be stored whole).
template <typename T>
bool pullDefault(Value<T>& out, const TableInfo& t, int i);
template <typename F>
void fieldText(QString& out, int i, const char* name, const F& field);
template <typename T>
void valueText(QString& out, int i, const char* name, const Value<T>& v);
template <typename F>
size_t fieldHash(size_t seed, const F& field);

}  // namespace detail
}  // namespace qiv

// ---- Expansions of a column list (type, field, SQL name, options).
#define QIV_ROW_FIELD_(type, field, sql, opts) type field{};
#define QIV_COMPANION_FIELD_(type, field, sql, opts) ::qiv::Value<typename ::qiv::FieldTraits<type>::Base> field{};
#define QIV_COLUMN_INFO_(type, field, sql, opts) ::qiv::detail::columnInfo<type>(sql, #field, ::qiv::opts),
#define QIV_ROW_VALUE_(type, field, sql, opts) ::qiv::detail::rowValue(out_, table_, i_++, field);
#define QIV_COMPANION_VALUE_(type, field, sql, opts) ::qiv::detail::companionValue(out_, table_, i_++, field);
#define QIV_READ_FIELD_(type, field, sql, opts) ::qiv::detail::readField(row_.field, r_, table_, idx_, i_++);
#define QIV_FIELD_JSON_(type, field, sql, opts) ::qiv::detail::fieldToJson(obj_, table_, i_++, field, form);
#define QIV_FIELD_FROM_JSON_(type, field, sql, opts) ::qiv::detail::fieldFromJson(row_.field, json, table_, i_++, form);
#define QIV_FIELD_WIRE_(type, field, sql, opts) ::qiv::detail::fieldToWire(obj_, table_, i_++, field);
#define QIV_VALUE_FROM_WIRE_(type, field, sql, opts) ::qiv::detail::valueFromWire(change_.field, row, table_, i_++);
#define QIV_VALUE_PULL_DEFAULT_(type, field, sql, opts) \
  whole_ = ::qiv::detail::pullDefault(change_.field, table_, i_++) && whole_;
#define QIV_FIELD_TEXT_(type, field, sql, opts) ::qiv::detail::fieldText(out_, i_++, #field, field);
#define QIV_VALUE_TEXT_(type, field, sql, opts) ::qiv::detail::valueText(out_, i_++, #field, field);
#define QIV_FIELD_HASH_(type, field, sql, opts) seed = ::qiv::detail::fieldHash(seed, row.field);

// Declares the row, the change set and the table class (in a header). Extra
// arguments are declarations added to the change set (its insert form).
#define QIV_DECLARE_TABLE(TableClass, sqlTableName, RowClass, CompanionClass, COLUMNS, ...)          \
  class TableClass;                                                                                  \
  struct RowClass {                                                                                  \
    using Table = TableClass;                                                                        \
    static constexpr const char* typeName = #RowClass;                                               \
    COLUMNS(QIV_ROW_FIELD_)                                                                          \
    friend bool operator==(const RowClass&, const RowClass&) = default;                              \
    /* The values of a write: every field, except null ones. */                                      \
    ::qiv::ColumnValues toColumns() const;                                                           \
    ::qiv::Json toJson(::qiv::JsonForm form = ::qiv::JsonForm::standard) const;                      \
    static RowClass fromJson(const ::qiv::Json& json, ::qiv::JsonForm form = ::qiv::JsonForm::wire); \
    /* The payload the row travels in: wire names, no local-only columns. */                         \
    ::qiv::Json toWire() const;                                                                      \
    QString toString() const;                                                                        \
  };                                                                                                 \
  size_t qHash(const RowClass& row, size_t seed = 0);                                                \
  struct CompanionClass {                                                                            \
    using Table = TableClass;                                                                        \
    static constexpr const char* typeName = #CompanionClass;                                         \
    COLUMNS(QIV_COMPANION_FIELD_)                                                                    \
    ::qiv::Value<qint64> rowid{};                                                                    \
    friend bool operator==(const CompanionClass&, const CompanionClass&) = default;                  \
    /* The values of a write: the present ones. */                                                   \
    ::qiv::ColumnValues toColumns() const;                                                           \
    /* A pulled row as a change: the wire's columns that it names (see valueFromWire). */            \
    static CompanionClass fromWire(const ::qiv::Json& row);                                          \
    /* A pulled row as a whole row: absent non-null columns take their pulled defaults; */           \
    /* nothing when one has none (a row without its stamp is never stamped here). */                 \
    static std::optional<CompanionClass> fromPulled(const ::qiv::Json& row);                         \
    QString toString() const;                                                                        \
    __VA_ARGS__                                                                                      \
  };                                                                                                 \
  class TableClass {                                                                                 \
   public:                                                                                           \
    using Row = RowClass;                                                                            \
    using Companion = CompanionClass;                                                                \
    static constexpr const char* sqlName = sqlTableName;                                             \
    static const ::qiv::TableInfo& info();                                                           \
    static Row map(const ::qiv::ResultRow& row, QStringView prefix = {});                            \
    static ::qiv::ValidationReport validateIntegrity(const Companion& change, bool isInserting) {    \
      return ::qiv::validateColumns(info(), change.toColumns(), isInserting);                        \
    }                                                                                                \
    static ::qiv::ValidationReport validateIntegrity(const Row& row, bool isInserting) {             \
      return ::qiv::validateColumns(info(), row.toColumns(), isInserting);                           \
    }                                                                                                \
  };

// Defines what QIV_DECLARE_TABLE declared (in the table's source file).
#define QIV_DEFINE_TABLE(TableClass, COLUMNS)                                                                      \
  const ::qiv::TableInfo& TableClass::info() {                                                                     \
    static const ::qiv::TableInfo table(sqlName, Row::typeName, Companion::typeName, {COLUMNS(QIV_COLUMN_INFO_)}); \
    return table;                                                                                                  \
  }                                                                                                                \
  TableClass::Row TableClass::map(const ::qiv::ResultRow& r_, QStringView prefix) {                                \
    const auto& table_ = info();                                                                                   \
    const auto& idx_ = r_.indexesFor(table_, prefix);                                                              \
    int i_ = 0;                                                                                                    \
    Row row_;                                                                                                      \
    COLUMNS(QIV_READ_FIELD_)                                                                                       \
    return row_;                                                                                                   \
  }                                                                                                                \
  ::qiv::ColumnValues TableClass::Row::toColumns() const {                                                         \
    const auto& table_ = TableClass::info();                                                                       \
    ::qiv::ColumnValues out_;                                                                                      \
    out_.reserve(table_.columns().size());                                                                         \
    int i_ = 0;                                                                                                    \
    COLUMNS(QIV_ROW_VALUE_)                                                                                        \
    return out_;                                                                                                   \
  }                                                                                                                \
  ::qiv::Json TableClass::Row::toJson(::qiv::JsonForm form) const {                                                \
    const auto& table_ = TableClass::info();                                                                       \
    ::qiv::Json obj_ = ::qiv::Json::object();                                                                      \
    int i_ = 0;                                                                                                    \
    COLUMNS(QIV_FIELD_JSON_)                                                                                       \
    return obj_;                                                                                                   \
  }                                                                                                                \
  TableClass::Row TableClass::Row::fromJson(const ::qiv::Json& json, ::qiv::JsonForm form) {                       \
    const auto& table_ = TableClass::info();                                                                       \
    int i_ = 0;                                                                                                    \
    TableClass::Row row_;                                                                                          \
    COLUMNS(QIV_FIELD_FROM_JSON_)                                                                                  \
    return row_;                                                                                                   \
  }                                                                                                                \
  ::qiv::Json TableClass::Row::toWire() const {                                                                    \
    const auto& table_ = TableClass::info();                                                                       \
    ::qiv::Json obj_ = ::qiv::Json::object();                                                                      \
    int i_ = 0;                                                                                                    \
    COLUMNS(QIV_FIELD_WIRE_)                                                                                       \
    return obj_;                                                                                                   \
  }                                                                                                                \
  QString TableClass::Row::toString() const {                                                                      \
    QString out_ = QLatin1String(typeName) + u'(';                                                                 \
    int i_ = 0;                                                                                                    \
    COLUMNS(QIV_FIELD_TEXT_)                                                                                       \
    return out_ + u')';                                                                                            \
  }                                                                                                                \
  size_t qHash(const TableClass::Row& row, size_t seed) {                                                          \
    COLUMNS(QIV_FIELD_HASH_)                                                                                       \
    return seed;                                                                                                   \
  }                                                                                                                \
  ::qiv::ColumnValues TableClass::Companion::toColumns() const {                                                   \
    const auto& table_ = TableClass::info();                                                                       \
    ::qiv::ColumnValues out_;                                                                                      \
    int i_ = 0;                                                                                                    \
    COLUMNS(QIV_COMPANION_VALUE_)                                                                                  \
    return out_;                                                                                                   \
  }                                                                                                                \
  TableClass::Companion TableClass::Companion::fromWire(const ::qiv::Json& row) {                                  \
    const auto& table_ = TableClass::info();                                                                       \
    TableClass::Companion change_;                                                                                 \
    if (!row.is_object()) return change_;                                                                          \
    int i_ = 0;                                                                                                    \
    COLUMNS(QIV_VALUE_FROM_WIRE_)                                                                                  \
    return change_;                                                                                                \
  }                                                                                                                \
  std::optional<TableClass::Companion> TableClass::Companion::fromPulled(const ::qiv::Json& row) {                 \
    TableClass::Companion change_ = fromWire(row);                                                                 \
    const auto& table_ = TableClass::info();                                                                       \
    bool whole_ = row.is_object();                                                                                 \
    int i_ = 0;                                                                                                    \
    COLUMNS(QIV_VALUE_PULL_DEFAULT_)                                                                               \
    if (!whole_) return std::nullopt;                                                                              \
    return change_;                                                                                                \
  }                                                                                                                \
  QString TableClass::Companion::toString() const {                                                                \
    QString out_ = QLatin1String(typeName) + u'(';                                                                 \
    int i_ = 0;                                                                                                    \
    COLUMNS(QIV_VALUE_TEXT_)                                                                                       \
    if (!TableClass::info().hasAutoIncrement()) ::qiv::detail::valueText(out_, i_, "rowid", rowid);                \
    return out_ + u')';                                                                                            \
  }
