#include "uikit/components/question_dialog.h"

#include "uikit/components/dialog_end.h"
#include "uikit/components/dialog_look.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace qiv {

namespace {

QPointer<QDialog>& currentQuestion() {
  static QPointer<QDialog> dialog;
  return dialog;
}

}  // namespace

QDialog* openQuestion() { return currentQuestion().data(); }

QCoro::Task<std::optional<int>> askQuestion(QWidget* context, QString objectName, QString title, QString text,
                                            QList<DialogAnswer> answers, std::optional<QuestionNote> note) {
  QPointer<QDialog> dialog = new QDialog(context ? context->window() : nullptr);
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
  auto* heading = new ThemedLabel(title, &OrvaneText::title, &OrvaneColors::ink);
  heading->setWordWrap(true);
  column->addWidget(heading);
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
  }
  column->addLayout(row);
  dialog->open();
  const int result = co_await dialogEnd(dialog);
  if (dialog) dialog->deleteLater();
  if (result <= 0 || result > answers.size()) co_return std::nullopt;
  co_return result - 1;
}

}  // namespace qiv
