#pragma once

#include <QCoro/QCoroTask>

class QLineEdit;
class QWidget;

namespace qiv {

// Keeps a number field to digits, shown in the interface's digits whatever script was typed.
void keepBookingDigits(QLineEdit* field, bool fa);

// Asks whether the rest of a series is to be cancelled; true once confirmed.
QCoro::Task<bool> confirmSeriesCancel(QWidget* page, bool fa);

// Asks for a visit's length in minutes, offering the current one; none (0) when dismissed.
QCoro::Task<int> askBookingLength(QWidget* page, int minutes, bool fa);

}  // namespace qiv
