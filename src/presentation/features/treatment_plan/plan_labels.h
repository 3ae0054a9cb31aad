#pragma once

// The words and colours the plan screens share: a plan's status, counts of
// procedures in the interface's digits, and "n of m done".

#include "core/utils/money.h"

#include <QColor>
#include <QString>

class QWidget;

namespace qiv {

struct OrvaneColors;

// The label of a plan status; an unknown status is shown as it is stored.
QString planStatusLabel(bool fa, const QString& status);
// The status colour of the plans list: proposed warning, accepted brand, under
// way accent, completed deep brand, anything else muted ink.
QColor planStatusColor(const OrvaneColors& colors, const QString& status);
// The header chip's colour of a status.
QColor planStatusChipColor(const OrvaneColors& colors, const QString& status);
// "1 procedure", "3 procedures", "۳ خدمت".
QString procedureCountText(bool fa, int count);
// "3 of 4 done", "۳ از ۴ انجام شده".
QString doneOfText(bool fa, int done, int of);
// An amount in the clinic's money format (its currency sign and placement).
QString planMoney(bool fa, Money amount, int decimals = 2);
// A whole number in the interface's digits.
QString countText(bool fa, int n);

}  // namespace qiv
