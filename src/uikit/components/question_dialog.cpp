/*
 * Puts a question in a window-modal dialog and suspends the asking coroutine until the dialog
 * ends. Each button closes it with the answer's index plus one, which leaves 0, QDialog's result
 * for a rejected dialog, to mean no answer; askQuestion then turns the number back into an index.
 * A weak pointer shared inside the file holds the dialog opened last, and openQuestion reads it.
 * An event filter on the dialog turns Return and Enter into a click on one of the buttons.
 */
#include "uikit/components/question_dialog.h"

#include "uikit/components/dialog_end.h"
#include "uikit/components/dialog_look.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/patient_window_title.h"
#include "uikit/components/themed_label.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace qiv {

namespace {

// The weak pointer turns null by itself once the dialog is deleted. A question asked while another
// is open replaces it here, so the later one is reported.
QPointer<QDialog>& currentQuestion() {
  static QPointer<QDialog> dialog;
  return dialog;
}

// Return and Enter press the answer that has the focus, else the filled one:
// the answers are the app's own buttons, which QDialog's default button
// does not know, so without this the keys did nothing.
class ReturnAnswers : public QObject {
 public:
  ReturnAnswers(QDialog* dialog, QAbstractButton* filled) : QObject(dialog), filled_(filled) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // Enter on the numeric keypad carries KeypadModifier, so that one is let through; with Ctrl,
    // Shift or Alt held the key goes on to the dialog.
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || key->modifiers() & ~Qt::KeypadModifier)
      return false;
    // The cast holds because this filter is installed on a QDialog and on nothing else.
    auto* dialog = static_cast<QDialog*>(watched);
    auto* focused = qobject_cast<QAbstractButton*>(dialog->focusWidget());
    QAbstractButton* answer = focused && dialog->isAncestorOf(focused) ? focused : filled_.data();
    if (answer) answer->click();
    // The key is consumed even when no button is left to press, so QDialog's own handling of
    // Return does not run after it.
    return true;
  }

 private:
  QPointer<QAbstractButton> filled_;
};

}  // namespace

QDialog* openQuestion() { return currentQuestion().data(); }

// The strings, answers and note are taken by value so that they live in the coroutine's frame
// across the wait. `context` is a plain pointer and must not be used after the co_await.
QCoro::Task<std::optional<int>> askQuestion(QWidget* context, QString objectName, QString title, QString text,
                                            QList<DialogAnswer> answers, std::optional<QuestionNote> note) {
  // Held weakly because the parent window can be destroyed during the wait and takes the dialog
  // with it.
  QPointer<QDialog> dialog = new QDialog(context ? context->window() : nullptr);
  // Whose record the question is about, as the page it is asked over says.
  followPagePatient(dialog, context);
  if (context) {
    dialog->setLocale(context->locale());
    dialog->setLayoutDirection(context->layoutDirection());
  }
  dialog->setObjectName(objectName);
  dialog->setWindowTitle(title);
  applyDialogLook(dialog);
  currentQuestion() = dialog;
  auto* column = new QVBoxLayout(dialog);
  column->setContentsMargins(24, 24, 24, 16);
  column->setSpacing(12);
  // A question without a title opens on its text, not on an empty band.
  if (!title.isEmpty()) {
    auto* heading = new ThemedLabel(title, &OrvaneText::title, &OrvaneColors::ink);
    heading->setWordWrap(true);
    column->addWidget(heading);
  }
  if (!text.isEmpty()) {
    auto* body = new ThemedLabel(text, &OrvaneText::body, &OrvaneColors::inkSoft);
    body->setWordWrap(true);
    body->setMinimumWidth(320);
    column->addWidget(body);
  }
  if (note && !note->text.isEmpty()) {
    auto* line =
        new ThemedLabel(note->text, &OrvaneText::body, note->danger ? &OrvaneColors::danger : &OrvaneColors::ink);
    line->setObjectName(QStringLiteral("question:note"));
    line->setWeightOverride(QFont::DemiBold);
    line->setWordWrap(true);
    line->setMinimumWidth(320);
    column->addWidget(line);
  }
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  const QColor danger = context ? OrvaneThemeX::mc(context).danger : QColor();
  for (int i = 0; i < answers.size(); ++i) {
    const DialogAnswer& a = answers[i];
    const bool last = i == answers.size() - 1;
    auto* button = new OrvaneButton(last ? OrvaneButton::Variant::filled : OrvaneButton::Variant::text, a.label,
                                    [d = dialog.data(), i] { d->done(i + 1); });
    button->setObjectName(a.objectName);
    if (a.danger && !last) button->setLabelColor(danger);
    row->addWidget(button);
    // The last answer gets the focus, so Return chooses it unless the user moves to another button
    // first.
    if (last) {
      button->setFocus();
      dialog->installEventFilter(new ReturnAnswers(dialog, button));
    }
  }
  column->addLayout(row);
  dialog->open();
  const int result = co_await dialogEnd(dialog);
  // deleteLater leaves the deletion to the event loop, as the button's call of done() may still be
  // on the stack here.
  if (dialog) dialog->deleteLater();
  // With two answers, results 1 and 2 give indexes 0 and 1; 0, a negative number or 3 gives none.
  if (result <= 0 || result > answers.size()) co_return std::nullopt;
  co_return result - 1;
}

}  // namespace qiv
