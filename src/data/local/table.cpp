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
}

int TableInfo::columnIndex(QStringView sqlName) const {
  for (size_t i = 0; i < columns_.size(); ++i)
    if (sqlName == QLatin1String(columns_[i].sqlName)) return int(i);
  return -1;
}

QString TableInfo::quotedName() const { return quoteIdentifier(sqlName()); }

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
        report.append({c.field(), QStringLiteral(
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

void throwMissingJson(const TableInfo& table, int column) {
  const auto& c = table.columns()[size_t(column)];
  throw AppException(QStringLiteral("Could not read a %1 from JSON: %2 has no value")
                         .arg(QLatin1String(table.rowClassName()), QLatin1String(c.jsonKey())));
}

}  // namespace detail
}  // namespace qiv
