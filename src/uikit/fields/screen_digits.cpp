#include "uikit/fields/screen_digits.h"

#include "core/utils/app_date.h"
#include "core/utils/digits.h"

#include <QEvent>
#include <QLineEdit>
#include <QValidator>

namespace qiv {
namespace {

// Each digit is one character in either script, so the cursor and the
// selection keep their places.
void turnDigits(QLineEdit* edit) {
  const QString text = edit->text();
  const QString turned = AppDate::isFa(edit) ? faDigits(text) : latinDigits(text);
  if (turned == text) return;
  const int cursor = edit->cursorPosition();
  const int selectionStart = edit->selectionStart();
  const int selectionLength = edit->selectionLength();
  edit->setText(turned);
  if (selectionStart >= 0) edit->setSelection(selectionStart, selectionLength);
  else edit->setCursorPosition(cursor);
}

// What is typed or pasted is turned before the field takes it (a validator
// may change the text it is given), so that the field's own edit signals
// carry the turned text.
class ScreenDigitsValidator : public QValidator {
 public:
  explicit ScreenDigitsValidator(QLineEdit* edit) : QValidator(edit), edit_(edit) {}
  State validate(QString& input, int&) const override {
    input = AppDate::isFa(edit_) ? faDigits(input) : latinDigits(input);
    return Acceptable;
  }

 private:
  QLineEdit* edit_;
};

class ScreenDigits : public QObject {
 public:
  explicit ScreenDigits(QLineEdit* edit) : QObject(edit), edit_(edit) {
    edit->installEventFilter(this);
    if (!edit->validator()) edit->setValidator(new ScreenDigitsValidator(edit));
    // A text the program sets (a prefilled fee, a field another one's
    // choice fills) is turned once that setting is over.
    connect(
        edit, &QLineEdit::textChanged, this, [this] { turnDigits(edit_); }, Qt::QueuedConnection);
    turnDigits(edit);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == edit_ && (event->type() == QEvent::LocaleChange || event->type() == QEvent::LanguageChange))
      turnDigits(edit_);
    return false;
  }

 private:
  QLineEdit* edit_;
};

}  // namespace

void showScreenDigits(QLineEdit* edit) {
  // Named, for the helper is no meta-object class of its own to be found by.
  static const QString name = QStringLiteral("screenDigits");
  if (!edit || edit->findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) return;
  (new ScreenDigits(edit))->setObjectName(name);
}

}  // namespace qiv
