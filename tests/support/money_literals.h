#pragma once

#include "core/utils/money.h"

#include <ostream>

namespace qiv {

// Amounts written as tests read them: 100.10_money is Money::fromReal(100.10).
inline Money operator""_money(long double amount) { return Money::fromReal(double(amount)); }
inline Money operator""_money(unsigned long long amount) { return Money::fromReal(double(amount)); }

// Readable amounts in failure messages.
inline void PrintTo(Money amount, std::ostream* out) { *out << amount.toString().toStdString(); }

}  // namespace qiv
