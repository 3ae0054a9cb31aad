#pragma once

#include "core/errors/app_exception.h"

#include <QString>

namespace qiv {

// A whole number outside what its field may hold: stock figures 0..2147483647,
// ledger changes the backend's 32-bit column. Carries the field's name, the
// value and the inclusive bounds.
class StockRangeError : public AppException {
 public:
  StockRangeError(QString name, qint64 value, qint64 min, qint64 max, QString message);

  const QString& name() const { return name_; }
  qint64 value() const { return value_; }
  qint64 min() const { return min_; }
  qint64 max() const { return max_; }
  const QString& message() const { return message_; }

  // Refuses a stock figure outside 0..2147483647.
  static void checkCount(qint64 value, const QString& name);
  // Refuses a value the backend's 32-bit signed column cannot hold.
  static void checkInt4(qint64 value, const QString& name);

 private:
  QString name_;
  qint64 value_;
  qint64 min_;
  qint64 max_;
  QString message_;
};

// An argument refused before anything is queued ("an item needs a name").
class StockArgumentError : public AppException {
 public:
  StockArgumentError(QString name, QString message, QString value);

  const QString& name() const { return name_; }
  const QString& message() const { return message_; }
  const QString& value() const { return value_; }

 private:
  QString name_;
  QString message_;
  QString value_;
};

// The item the user was changing is no longer there (deleted here or on
// another device).
class InventoryItemGone : public AppException {
 public:
  InventoryItemGone() : AppException(QStringLiteral("InventoryItemGone")) {}
};

}  // namespace qiv
