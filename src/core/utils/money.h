#pragma once

#include <QString>
#include <QtGlobal>
#include <compare>
#include <optional>

namespace qiv {

// An amount of money as a whole count of ten-thousandths of the clinic's
// currency. Amounts are stored and sent as REAL (the file and wire formats);
// each is read into this type once, and every sum that is shown or stored is
// made here, so adding many amounts never drifts the way a running double does.
class Money {
 public:
  static constexpr qint64 kUnitsPerWhole = 10000;

  constexpr Money() = default;
  static constexpr Money fromUnits(qint64 units) { return Money(units); }
  // A stored or sent amount (its shortest decimal form), rounded once to the
  // nearest ten-thousandth, half away from zero. Throws AppException for NaN, an infinity or an amount
  // beyond the type's range: such an amount is damaged data, never a zero.
  static Money fromReal(double amount);
  // The same, with none where fromReal throws (a typed or audited amount that is no money).
  static std::optional<Money> tryFromReal(double amount);

  constexpr qint64 units() const { return units_; }
  // The amount as stored and sent.
  double toReal() const { return double(units_) / double(kUnitsPerWhole); }
  // Plain decimal text with a point and only the digits that count: "12.5", "-0.0001", "3".
  QString toString() const;

  constexpr bool isZero() const { return units_ == 0; }
  constexpr bool isNegative() const { return units_ < 0; }

  // The sum, or none where operator+ throws: for sums of outside amounts that
  // a reader must refuse rather than fail on.
  static std::optional<Money> tryAdd(Money a, Money b);

  // Throw AppException when the result leaves the type's range.
  Money operator+(Money other) const;
  Money operator-(Money other) const;
  Money operator-() const;
  Money& operator+=(Money other) { return *this = *this + other; }
  Money& operator-=(Money other) { return *this = *this - other; }

  friend constexpr bool operator==(Money, Money) = default;
  friend constexpr std::strong_ordering operator<=>(Money, Money) = default;

 private:
  constexpr explicit Money(qint64 units) : units_(units) {}
  qint64 units_ = 0;
};

}  // namespace qiv
