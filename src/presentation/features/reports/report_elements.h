#pragma once

// The display rules every report shares: digits in the Persian interface
// (isolated runs keep their own), the direction of money texts, the width a
// report may grow to.

#include <QString>
#include <Qt>

namespace qiv {

inline constexpr int kReportMaxWidth = 1080;

// In the Persian interface, Latin digits become Persian ones except inside
// an embedding, override or isolate; elsewhere the text is unchanged.
QString localizeReportDigits(const QString& text, bool persian);

// Money texts run left to right, except in the Persian interface when the
// clinic's currency symbol is written in Arabic script.
Qt::LayoutDirection reportMoneyDirection(bool persian);

// The clinic's money with two decimals and the interface's digits.
QString reportMoney(bool persian, double amount);

}  // namespace qiv
