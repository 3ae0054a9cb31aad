#pragma once

#include "core/utils/money.h"

#include <QString>
#include <memory>
#include <optional>

namespace qiv {

// A locale's number format, made once and shared; safe to use from any thread.
class NumberFormat {
 public:
  // A pattern such as "#,##0" in the given locale ("en_US", "fa").
  static NumberFormat fromPattern(const QString& pattern, const QString& locale);
  // The locale's own decimal format (its digits and signs).
  static NumberFormat decimal(const QString& locale);

  QString format(double value) const;
  QString format(qint64 value) const;
  QString format(int value) const { return format(qint64(value)); }

  struct Impl;

 private:
  explicit NumberFormat(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<const Impl> impl_;
};

// The locale that numbers are formatted in before any Persian conversion: the
// app groups with "," and writes Latin digits throughout.
QString formattingLocale();

// Plain amount text: Latin digits, no grouping, exactly `decimals` fraction
// digits unless they are all zero (12, 12.50, never 12.00).
QString formatAmount(double amount, int decimals = 2);

// Grouped amount text in the language's digits and signs, without currency.
QString formatMoney(bool isFa, double amount, int decimals = 2);

// Whether a character typed inside a number is a grouping sign to drop:
// either script's digit-group separators, the Arabic comma, the apostrophe,
// white space (thin and no-break spaces included) and the invisible marks.
bool isTypedNumberGrouping(QChar c);

// The number a typed amount means: any digits, grouping signs of either
// script, Persian decimal sign, invisible marks. Nothing for empty text or
// text that is not a number.
std::optional<double> parseAmount(QStringView text);
// The same typed text read straight into money, digit by digit (never through
// a double): an optional sign, digits and at most one decimal sign; places
// past the fourth are rounded half away from zero. Nothing for text that is
// no plain decimal number or an amount beyond what money holds.
std::optional<Money> parseMoney(QStringView text);

// A whole percentage of the fraction: "13%", "۱۳٪".
QString formatPercent(bool isFa, double fraction);

// "#,##0" in the formatting locale.
NumberFormat moneyGroupingFormat();
// The Persian decimal format (Persian digits and separators) or the English one.
NumberFormat decimalFormatFor(bool isFa);
// The format of a pattern in the formatting locale, made once per pattern.
NumberFormat patternFormat(const QString& pattern);

}  // namespace qiv
