#include "core/utils/money.h"

#include "core/errors/app_exception.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

namespace qiv {
namespace {

[[noreturn]] void outOfRange(const char* what) {
  throw AppException(QStringLiteral("Money: %1 is out of range").arg(QLatin1String(what)));
}

}  // namespace

Money Money::fromReal(double amount) {
  // Nearly every stored amount has at most four decimals. When the nearest
  // count of ten-thousandths gives back this very double, that count is the
  // decimal form below: below 10^11, two counts never share a double, and
  // any decimal with more places that gives it has more digits. Reading a
  // ledger converts every row, so the digits are spelled out only otherwise.
  if (std::fabs(amount) < 1e11) {
    const double count = std::round(amount * double(kUnitsPerWhole));
    if (count / double(kUnitsPerWhole) == amount) return Money(qint64(count));
  }
  if (!std::isfinite(amount)) outOfRange("a non-finite amount");
  // The amount a REAL stands for is its shortest decimal form (what was typed:
  // 1.00015, not 1.000149999999999961...); that decimal is rounded once.
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, amount, std::chars_format::scientific);
  if (error != std::errc()) outOfRange("the amount");
  const std::string_view text(buffer, size_t(end - buffer));
  const size_t e = text.find('e');
  const bool negative = text.front() == '-';
  std::string digits;
  for (char c : text.substr(0, e))
    if (c >= '0' && c <= '9') digits.push_back(c);
  const int exponent = std::stoi(std::string(text.substr(e + 1)));
  // units = digits * 10^shift
  const int shift = exponent - int(digits.size()) + 1 + 4;
  quint64 units = 0;
  if (shift >= 0) {
    for (char c : digits) units = units * 10 + quint64(c - '0');
    for (int i = 0; i < shift; ++i) {
      if (units > quint64(std::numeric_limits<qint64>::max()) / 10) outOfRange("the amount");
      units *= 10;
    }
  } else {
    const int kept = int(digits.size()) + shift;  // digits before the point of ten-thousandths
    for (int i = 0; i < kept; ++i) units = units * 10 + quint64(digits[size_t(i)] - '0');
    if (kept >= 0 && kept < int(digits.size()) && digits[size_t(kept)] >= '5') ++units;  // half away from zero
  }
  if (units > quint64(std::numeric_limits<qint64>::max())) outOfRange("the amount");
  return Money(negative ? -qint64(units) : qint64(units));
}

std::optional<Money> Money::tryFromReal(double amount) {
  // 2^63 ten-thousandths: the first amount beyond the type's range.
  constexpr double kBeyond = 9223372036854775808.0 / double(kUnitsPerWhole);
  if (!std::isfinite(amount) || std::abs(amount) >= kBeyond) return std::nullopt;
  try {
    return fromReal(amount);
  } catch (const AppException&) {
    return std::nullopt;
  }
}

QString Money::toString() const {
  const bool negative = units_ < 0;
  // Unsigned, so that the most negative count has a magnitude too.
  const quint64 magnitude = negative ? quint64(0) - quint64(units_) : quint64(units_);
  QString text = QString::number(magnitude / kUnitsPerWhole);
  quint64 fraction = magnitude % kUnitsPerWhole;
  if (fraction) {
    QString digits = QStringLiteral("%1").arg(fraction, 4, 10, QLatin1Char('0'));
    while (digits.endsWith(u'0')) digits.chop(1);
    text += u'.' + digits;
  }
  return negative ? u'-' + text : text;
}

std::optional<Money> Money::tryAdd(Money a, Money b) {
  qint64 sum = 0;
  if (__builtin_add_overflow(a.units_, b.units_, &sum)) return std::nullopt;
  return Money(sum);
}

Money Money::operator+(Money other) const {
  qint64 sum = 0;
  if (__builtin_add_overflow(units_, other.units_, &sum)) outOfRange("a sum");
  return Money(sum);
}

Money Money::operator-(Money other) const {
  qint64 difference = 0;
  if (__builtin_sub_overflow(units_, other.units_, &difference)) outOfRange("a difference");
  return Money(difference);
}

Money Money::operator-() const {
  if (units_ == std::numeric_limits<qint64>::min()) outOfRange("a negation");
  return Money(-units_);
}

}  // namespace qiv
