#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

class QWidget;

namespace qiv {

// A question over the context's window: a bold title, a sentence, an extra
// block (the dialog takes it) and answer buttons in a row ("choice0",
// "choice1", ...); the index of the button pressed, -1 when dismissed.
QCoro::Task<int> askReminderChoice(QWidget* context, QString title, QString text, QWidget* extra, QStringList buttons,
                                   int dangerIndex = -1, QString objectName = QStringLiteral("remindersDialog"));

}  // namespace qiv
