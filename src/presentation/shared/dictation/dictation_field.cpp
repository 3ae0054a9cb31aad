/*
 * Puts a text box above an optional dictation bar, both working on one controller, so typed and
 * dictated text go through the same length check. Text over the limit is kept as it is and
 * reported as an error on the box.
 */
#include "presentation/shared/dictation/dictation_field.h"

#include "core/utils/app_date.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/fields/text_editing_controller.h"

#include <QEvent>
#include <QVBoxLayout>

namespace qiv {

namespace {

// Shifts every character as if it were a digit, so the number must not be negative;
// overLimitText() calls it only with counts above zero.
QString localNumber(qint64 n, bool fa) {
  QString text = QString::number(n);
  if (fa)
    for (QChar& c : text) c = QChar(0x06F0 + (c.unicode() - u'0'));
  return text;
}

}  // namespace

DictationField::DictationField(TextEditingController* controller, const DictationBarDeps* deps,
                               DictationFieldOptions options, QWidget* parent)
    : QWidget(parent), controller_(controller), options_(std::move(options)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  AppTextFieldOptions box;
  box.label = options_.label;
  box.hint = options_.hint;
  box.maxLines = options_.maxLines;
  box.minLines = options_.minLines;
  box.onChanged = options_.onChanged;
  // The counter only: the limit itself is not enforced while typing.
  const int limit = options_.maxLength;
  // Uses the captured limit and ignores the one the box passes in, since the box is given none. A
  // limit of 0 shows no counter.
  box.counterBuilder = [limit](const QWidget* field, int length, bool focused, std::optional<int>) {
    return limit > 0 ? nearCapCounter(field, length, focused, limit) : std::nullopt;
  };
  field_ = new AppTextField(controller_, box, this);
  column->addWidget(field_);
  if (deps && !options_.dictation.target.isEmpty()) {
    bar_ = new DictationBar(controller_, *deps, options_.dictation, this);
    // Sends dictated changes to the same callback that typing uses.
    if (options_.onChanged) connect(bar_, &DictationBar::textChanged, this, options_.onChanged);
    column->addWidget(bar_);
  }
  connect(controller_, &TextEditingController::changed, this, &DictationField::follow);
  // The controller may already hold a text that is too long.
  follow();
}

QString DictationField::overLimitText() const {
  // With a limit of 100, a text of 103 gives 3. Sizes are in UTF-16 units, so an emoji outside the
  // basic plane counts as two.
  const qint64 over = controller_->text().size() - options_.maxLength;
  if (options_.maxLength <= 0 || over <= 0) return {};
  const bool fa = AppDate::isFa(this);
  if (fa)
    return localNumber(over, true) +
           QStringLiteral(
               " نویسه بلندتر از جای این کادر است. کوتاهش کنید یا دوباره بگویید. تا جا نشود ذخیره نمی‌شود.");
  return QString::number(over) + (over == 1 ? QStringLiteral(" character") : QStringLiteral(" characters")) +
         QStringLiteral(" too long for this box. Shorten it, or say it again. It is not saved until it fits.");
}

void DictationField::follow() {
  const QString over = overLimitText();
  // No value clears an earlier error once the text fits.
  field_->setErrorText(over.isEmpty() ? std::nullopt : std::optional<QString>(over));
}

void DictationField::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Words the message again in the new language.
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange) follow();
}

}  // namespace qiv
