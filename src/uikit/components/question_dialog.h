#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

class QDialog;
class QWidget;

namespace qiv {

// One answer of a question put to the user.
struct DialogAnswer {
  QString label;
  QString objectName;
  bool danger = false;  // a destructive answer, in the danger colour
};

// A line under the text in semi-bold type: a warning the answer must weigh
// (a red flag in the danger colour, what stays after an erasure in ink).
struct QuestionNote {
  QString text;
  bool danger = false;
};

// Asks with a title, a text and the answers in order, the last one the
// filled button, the others text buttons; the index of the answer chosen,
// none when the dialog was dismissed or went with its window. The dialog
// carries `objectName` and follows the language of `context`; the note, when
// given, is the label "question:note".
QCoro::Task<std::optional<int>> askQuestion(QWidget* context, QString objectName, QString title, QString text,
                                            QList<DialogAnswer> answers,
                                            std::optional<QuestionNote> note = std::nullopt);
// The question open now, for tests; null when none.
QDialog* openQuestion();

}  // namespace qiv
