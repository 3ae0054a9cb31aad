#pragma once

#include "uikit/components/question_dialog.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

class QDialog;
class QWidget;

namespace qiv {

// One answer of a prescription screen's question.
using RxAnswer = DialogAnswer;

// Asks with a title, a text and the answers in order; the index of the
// answer chosen, none when the dialog was dismissed.
QCoro::Task<std::optional<int>> askRx(QWidget* context, QString title, QString text, QList<RxAnswer> answers);
// The question open now, for tests; null when none.
QDialog* openRxQuestion();

// "Delete this draft?": true only for "Delete".
QCoro::Task<bool> askRxDelete(QWidget* context);

}  // namespace qiv
