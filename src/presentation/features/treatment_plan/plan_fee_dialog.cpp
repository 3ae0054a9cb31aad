/*
 * Asks for a fee in a modal dialog and hands it back to a waiting coroutine. typedFee() is the one
 * judge of the text: refresh() uses it at each change to enable Save and set the error, and save()
 * uses it again before storing the result and accepting. showPlanFeeDialog() opens the dialog,
 * waits for its end and reads the result while the dialog still exists.
 */
#include "presentation/features/treatment_plan/plan_fee_dialog.h"

#include "core/utils/app_date.h"
#include "core/utils/number_format.h"
#include "data/session/clinic_config.h"
#include "presentation/features/treatment_plan/plan_line_sheet.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/dialog_look.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/fields/money_input.h"
#include "uikit/theme/glass_sheet.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <cmath>

namespace qiv {

// Spaces around the text are ignored. A text of 0 passes and gives a fee of zero, while -5, an
// infinite value or a text that is no number gives none.
std::optional<Money> PlanFeeDialog::typedFee(const QString& text) {
  const auto value = parseAmount(text.trimmed());
  if (!value || !std::isfinite(*value) || *value < 0) return std::nullopt;
  return Money::tryFromReal(*value);
}

// The context gives the parent window and may be null, in which case the dialog has no parent. A
// missing title falls back to the translated default, and a missing hint leaves its label out.
PlanFeeDialog::PlanFeeDialog(QWidget* context, std::optional<Money> initialFee, std::optional<QString> title,
                             std::optional<QString> hint)
    : QDialog(context ? context->window() : nullptr), givenTitle_(std::move(title)) {
  if (context) followScreen(this, context);
  applyDialogLook(this);
  setObjectName(QStringLiteral("planFeeDialog"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 16);
  column->setSpacing(12);
  heading_ = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink, this);
  heading_->setObjectName(QStringLiteral("planFee:title"));
  heading_->setWordWrap(true);
  column->addWidget(heading_);
  if (hint) {
    auto* note = new ThemedLabel(*hint, &OrvaneText::body, &OrvaneColors::inkSoft, this);
    note->setWordWrap(true);
    column->addWidget(note);
    column->addSpacing(4);
  }
  // A fee of zero opens as an empty field, just like no fee at all, so a free line shows no 0 to
  // be cleared first.
  const QString initial = initialFee && *initialFee > Money() ? formatAmount(initialFee->toReal()) : QString();
  text_ = new TextEditingController(initial, this);
  AppTextFieldOptions options;
  options.inputHints = Qt::ImhFormattedNumbersOnly;
  const AmountAffixes currency = ClinicConfig::instance().amountAffixes(AppDate::isFa(this));
  options.prefixText = currency.prefix;
  options.suffixText = currency.suffix;
  // Submitting from the keyboard does not pass through the Save button, so save() has to check the
  // text itself.
  options.onSubmitted = [this](const QString&) { save(); };
  field_ = new AppTextField(text_, options, this);
  field_->setObjectName(QStringLiteral("planFee:field"));
  // Amounts read left to right in either language.
  if (QWidget* editor = field_->editor()) editor->setLayoutDirection(Qt::LeftToRight);
  showMoneyInput(field_->lineEdit());
  column->addWidget(field_);
  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  cancel_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), [this] { reject(); });
  cancel_->setObjectName(QStringLiteral("planFee:cancel"));
  save_ = new OrvaneButton(OrvaneButton::Variant::filled, QString(), [this] { save(); });
  save_->setObjectName(QStringLiteral("planFee:save"));
  actions->addWidget(cancel_);
  actions->addWidget(save_);
  column->addLayout(actions);
  setFixedWidth(400);
  // Connected only now that the field and both buttons exist, since refresh() writes to them.
  connect(text_, &TextEditingController::changed, this, [this] { refresh(); });
  retranslate();
  if (QWidget* editor = field_->editor()) editor->setFocus();
}

// save_ is the last made of the parts that retranslate() writes to, so once it is set the others
// are there too.
void PlanFeeDialog::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // The dialog takes its context's language before its parts are made.
  if (save_ && (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange)) retranslate();
}

void PlanFeeDialog::retranslate() {
  const bool fa = AppDate::isFa(this);
  // A title the caller gave stays as given.
  title_ = givenTitle_.value_or(planSheetText(fa, u"Edit fee", u"ویرایش تعرفه"));
  heading_->setText(title_);
  field_->setLabel(planSheetText(fa, u"Fee", u"هزینه"));
  cancel_->setText(planSheetText(fa, u"Cancel", u"انصراف"));
  save_->setText(planSheetText(fa, u"Save", u"ذخیره"));
  // The error text is in the dialog's language as well, so it is set again here.
  refresh();
}

// An empty field shows no error, so the dialog does not open with a complaint.
void PlanFeeDialog::refresh() {
  const bool valid = typedFee(text_->text()).has_value();
  save_->setEnabled(valid);
  // A text that is no fee says so where it stands: Save waits for a fee, and nothing takes another in its place.
  field_->setErrorText(
      valid || text_->text().trimmed().isEmpty()
          ? std::nullopt
          : std::optional(planSheetText(AppDate::isFa(this), u"Enter a valid amount", u"یک مبلغ معتبر وارد کنید")));
}

// Without a valid fee the dialog stays open and result_ stays empty. The result is stored before
// accept(), because accepting ends the wait that reads it.
void PlanFeeDialog::save() {
  const auto fee = typedFee(text_->text());
  if (!fee) return;
  result_ = fee;
  accept();
}

QCoro::Task<std::optional<Money>> showPlanFeeDialog(QWidget* parent, std::optional<Money> initialFee,
                                                    std::optional<QString> title, std::optional<QString> hint) {
  // Deleted once the wait is over: the fee is read from it.
  QPointer<PlanFeeDialog> dialog = new PlanFeeDialog(parent, initialFee, std::move(title), std::move(hint));
  dialog->open();
  co_await dialogEnd(dialog);
  // The dialog can be destroyed during the wait, for instance with its parent window; that counts
  // as cancelled.
  if (!dialog) co_return std::nullopt;
  const std::optional<Money> fee = dialog->result();
  dialog->deleteLater();
  co_return std::optional<Money>(fee);
}

}  // namespace qiv
