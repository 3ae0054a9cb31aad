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
#include "uikit/theme/glass_sheet.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <cmath>

namespace qiv {

std::optional<Money> PlanFeeDialog::typedFee(const QString& text) {
  const auto value = parseAmount(text.trimmed());
  if (!value || !std::isfinite(*value) || *value < 0) return std::nullopt;
  return Money::tryFromReal(*value);
}

PlanFeeDialog::PlanFeeDialog(QWidget* context, std::optional<Money> initialFee, std::optional<QString> title,
                             std::optional<QString> hint)
    : QDialog(context ? context->window() : nullptr) {
  if (context) followScreen(this, context);
  const bool fa = AppDate::isFa(context ? static_cast<const QObject*>(context) : this);
  applyDialogLook(this);
  setObjectName(QStringLiteral("planFeeDialog"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 16);
  column->setSpacing(12);
  title_ = title.value_or(planSheetText(fa, u"Edit fee", u"ویرایش تعرفه"));
  auto* heading = new ThemedLabel(title_, &OrvaneText::title, &OrvaneColors::ink, this);
  heading->setWordWrap(true);
  column->addWidget(heading);
  if (hint) {
    auto* note = new ThemedLabel(*hint, &OrvaneText::body, &OrvaneColors::inkSoft, this);
    note->setWordWrap(true);
    column->addWidget(note);
    column->addSpacing(4);
  }
  const QString initial = initialFee && *initialFee > Money() ? formatAmount(initialFee->toReal()) : QString();
  text_ = new TextEditingController(initial, this);
  AppTextFieldOptions options;
  options.label = planSheetText(fa, u"Fee", u"هزینه");
  options.inputHints = Qt::ImhFormattedNumbersOnly;
  const ClinicConfig& clinic = ClinicConfig::instance();
  if (!clinic.currencySymbol.isEmpty()) {
    if (clinic.currencySymbolAfter()) options.suffixText = QLatin1Char(' ') + clinic.currencySymbol;
    else options.prefixText = clinic.currencySymbol + QLatin1Char(' ');
  }
  options.onSubmitted = [this](const QString&) { save(); };
  field_ = new AppTextField(text_, options, this);
  field_->setObjectName(QStringLiteral("planFee:field"));
  // Amounts read left to right in either language.
  if (QWidget* editor = field_->editor()) editor->setLayoutDirection(Qt::LeftToRight);
  column->addWidget(field_);
  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  auto* cancel =
      new OrvaneButton(OrvaneButton::Variant::text, planSheetText(fa, u"Cancel", u"انصراف"), [this] { reject(); });
  cancel->setObjectName(QStringLiteral("planFee:cancel"));
  save_ = new OrvaneButton(OrvaneButton::Variant::filled, planSheetText(fa, u"Save", u"ذخیره"), [this] { save(); });
  save_->setObjectName(QStringLiteral("planFee:save"));
  actions->addWidget(cancel);
  actions->addWidget(save_);
  column->addLayout(actions);
  setFixedWidth(400);
  connect(text_, &TextEditingController::changed, this, [this] { refresh(); });
  refresh();
  if (QWidget* editor = field_->editor()) editor->setFocus();
}

void PlanFeeDialog::refresh() { save_->setEnabled(typedFee(text_->text()).has_value()); }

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
  if (!dialog) co_return std::nullopt;
  const std::optional<Money> fee = dialog->result();
  dialog->deleteLater();
  co_return std::optional<Money>(fee);
}

}  // namespace qiv
