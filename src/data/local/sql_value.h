#pragma once

#include <QByteArray>
#include <QString>
#include <variant>
#include <vector>

namespace qiv {

// One value as SQLite stores it: NULL, a 64-bit integer, a double, text or bytes.
class SqlValue {
 public:
  SqlValue() = default;
  SqlValue(std::nullptr_t) {}
  SqlValue(int v) : v_(qint64(v)) {}
  SqlValue(qint64 v) : v_(v) {}
  SqlValue(bool v) : v_(qint64(v ? 1 : 0)) {}
  SqlValue(double v) : v_(v) {}
  SqlValue(QString v) : v_(std::move(v)) {}
  SqlValue(const char* v) : v_(QString::fromUtf8(v)) {}
  SqlValue(QByteArray v) : v_(std::move(v)) {}

  bool isNull() const { return std::holds_alternative<std::monostate>(v_); }
  bool isInteger() const { return std::holds_alternative<qint64>(v_); }
  bool isReal() const { return std::holds_alternative<double>(v_); }
  bool isText() const { return std::holds_alternative<QString>(v_); }
  bool isBytes() const { return std::holds_alternative<QByteArray>(v_); }

  // Conversions as SQLite makes them when a column of another kind is read.
  qint64 toInteger() const;
  double toReal() const;
  QString toText() const;
  QByteArray toBytes() const;

  const std::variant<std::monostate, qint64, double, QString, QByteArray>& variant() const { return v_; }
  friend bool operator==(const SqlValue&, const SqlValue&) = default;

 private:
  std::variant<std::monostate, qint64, double, QString, QByteArray> v_;
};

using SqlParams = std::vector<SqlValue>;

// A piece of SQL with its own bound parameters, written in place of a value
// (for example "attempts - 1"). Values never go into the text itself.
struct SqlExpression {
  QString sql;
  SqlParams params;
  friend bool operator==(const SqlExpression&, const SqlExpression&) = default;
};

}  // namespace qiv
