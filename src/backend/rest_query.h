#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace qiv {

// A read, update, delete or count of one table, in the REST interface's own
// query language: each filter is "column=operator.value", several filters
// all hold. Values are sent exactly as given except for the list forms,
// which quote each element.
class RestQuery {
 public:
  explicit RestQuery(QString table) : table_(std::move(table)) {}

  RestQuery& select(const QString& columns = QStringLiteral("*"));
  RestQuery& eq(const QString& column, const QString& value) { return filter(column, QStringLiteral("eq"), value); }
  RestQuery& neq(const QString& column, const QString& value) { return filter(column, QStringLiteral("neq"), value); }
  RestQuery& gt(const QString& column, const QString& value) { return filter(column, QStringLiteral("gt"), value); }
  RestQuery& gte(const QString& column, const QString& value) { return filter(column, QStringLiteral("gte"), value); }
  RestQuery& lt(const QString& column, const QString& value) { return filter(column, QStringLiteral("lt"), value); }
  RestQuery& lte(const QString& column, const QString& value) { return filter(column, QStringLiteral("lte"), value); }
  RestQuery& eq(const QString& column, bool value) {
    return filter(column, QStringLiteral("eq"), value ? QStringLiteral("true") : QStringLiteral("false"));
  }
  RestQuery& isNull(const QString& column) { return filter(column, QStringLiteral("is"), QStringLiteral("null")); }
  // column=in.("a","b") with every value quoted.
  RestQuery& in(const QString& column, const QStringList& values);
  // or=(<expression>): the expression in the interface's own syntax.
  RestQuery& orFilter(const QString& expression);
  RestQuery& filter(const QString& column, const QString& op, const QString& value);
  RestQuery& order(const QString& column, bool ascending = true);
  RestQuery& limit(int count);

  const QString& table() const { return table_; }
  const QList<QPair<QString, QString>>& params() const { return params_; }

 private:
  QString table_;
  QList<QPair<QString, QString>> params_;
  QStringList order_;
};

// A value inside a filter list or "or" expression: backslashes doubled,
// double quotes escaped, the whole in double quotes.
QString quoteFilterValue(const QString& value);

// The query string of `params`, percent-encoded so that '+', '"', ',' and
// friends reach the server as written.
QString encodeQueryParams(const QList<QPair<QString, QString>>& params);

}  // namespace qiv
