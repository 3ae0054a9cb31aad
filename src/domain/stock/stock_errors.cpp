/*
 * Builds the stock exceptions and the two range checks that throw them; a value within bounds
 * passes without effect.
 */
#include "domain/stock/stock_errors.h"

#include <limits>

namespace qiv {

// The base class is initialised first, so the text is formatted while `name` and `message` still
// hold their contents; the moves come after.
StockRangeError::StockRangeError(QString name, qint64 value, qint64 min, qint64 max, QString message)
    : AppException(QStringLiteral("Invalid value (%1): %2: %3 not in %4..%5")
                       .arg(name, message, QString::number(value), QString::number(min), QString::number(max))),
      name_(std::move(name)),
      value_(value),
      min_(min),
      max_(max),
      message_(std::move(message)) {}

// Takes 64 bits so that 2147483648 arrives whole and is refused instead of wrapping before the
// test.
void StockRangeError::checkCount(qint64 value, const QString& name) {
  constexpr qint64 kMax = std::numeric_limits<qint32>::max();
  if (value < 0 || value > kMax) throw StockRangeError(name, value, 0, kMax, QStringLiteral("Not in inclusive range"));
}

// Unlike checkCount this lets negative values through, since a take is a negative change.
void StockRangeError::checkInt4(qint64 value, const QString& name) {
  constexpr qint64 kMin = std::numeric_limits<qint32>::min();
  constexpr qint64 kMax = std::numeric_limits<qint32>::max();
  if (value < kMin || value > kMax)
    throw StockRangeError(name, value, kMin, kMax, QStringLiteral("does not fit the server column"));
}

// The refused value is left out of the text and can be read only through value().
StockArgumentError::StockArgumentError(QString name, QString message, QString value)
    : AppException(QStringLiteral("Invalid argument (%1): %2").arg(name, message)),
      name_(std::move(name)),
      message_(std::move(message)),
      value_(std::move(value)) {}

}  // namespace qiv
