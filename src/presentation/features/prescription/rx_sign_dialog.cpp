#include "presentation/features/prescription/rx_sign_dialog.h"

#include "core/utils/app_date.h"
#include "core/utils/text_helpers.h"
#include "domain/prescriptions/rx_document_lines.h"
#include "domain/prescriptions/rx_sign_acknowledgements.h"
#include "domain/prescriptions/rx_warning_words.h"
#include "presentation/features/prescription/rx_auto_direction_field.h"
#include "presentation/features/prescription/rx_safety_report_cards.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/dialog_look.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/fields/text_editing_controller.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qiv {

namespace {

// Names of either script stay on the reading side of the dialog.
QLabel* readingSide(QLabel* label, bool fa) {
  label->setAlignment(Qt::AlignAbsolute | (fa ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
  return label;
}

}  // namespace

RxSignDialog::RxSignDialog(RxSignInput input, QWidget* parent)
    : QDialog(parent), input_(std::move(input)), needsAck_(rxReportNeedsAcknowledgement(input_.report, input_.recordsRead)) {
  setObjectName(QStringLiteral("rxSignDialog"));
  if (parent) {
    setLocale(parent->locale());
    setLayoutDirection(parent->layoutDirection());
  }
  applyDialogLook(this);
  const bool fa = AppDate::isFa(this);
  setWindowTitle(needsAck_ ? pick(fa, u"Sign despite a warning?", u"با وجود هشدار امضا شود؟")
                           : pick(fa, u"Sign this prescription?", u"این نسخه امضا شود؟"));
  prescriber_ = new TextEditingController(input_.prescriber, this);
  reason_ = new TextEditingController(QString(), this);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 20, 24, 16);
  auto* heading = new ThemedLabel(windowTitle(), &OrvaneText::title, &OrvaneColors::ink);
  heading->setWordWrap(true);
  outer->addWidget(heading);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // The dialog's own surface shows through.
  scroll->viewport()->setAutoFillBackground(false);
  auto* body = new QWidget;
  body->setMaximumWidth(520);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 8, 0, 8);
  column->setSpacing(8);
  if (!input_.patientName.trimmed().isEmpty()) {
    auto* patient = new ThemedLabel(pick(fa, u"Patient: ", u"بیمار: ") + rxIsolate(input_.patientName.trimmed()),
                                    &OrvaneText::bodyStrong, &OrvaneColors::ink);
    patient->setObjectName(QStringLiteral("rx-sign-patient"));
    readingSide(patient, fa);
    column->addWidget(patient);
  }
  for (const Medication& m : input_.medications) {
    auto* name = new ThemedLabel(rxIsolate(rxLineFor(this, m).name), &OrvaneText::bodyStrong, &OrvaneColors::ink);
    name->setWordWrap(true);
    column->addWidget(readingSide(name, fa));
    const QString detail = rxMedicationDetail(m, fa);
    if (!detail.isEmpty()) {
      auto* line = new ThemedLabel(detail, &OrvaneText::small, &OrvaneColors::inkMuted);
      line->setWordWrap(true);
      column->addWidget(readingSide(line, fa));
    }
  }
  if (needsAck_) {
    cards_ = new RxSafetyReportCards(8);
    cards_->setReport(input_.report, input_.recordsRead);
    column->addWidget(cards_);
  }
  if (input_.prescriberEditable) {
    AppTextFieldOptions options;
    options.label = pick(fa, u"Doctor", u"پزشک");
    prescriberField_ = new RxAutoDirectionField(prescriber_, options);
    prescriberField_->setObjectName(QStringLiteral("rx-sign-prescriber"));
    column->addWidget(prescriberField_);
  } else {
    auto* doctor =
        new ThemedLabel(pick(fa, u"Doctor", u"پزشک") + QStringLiteral(": ") + rxIsolate(input_.prescriber.trimmed()),
                        &OrvaneText::body, &OrvaneColors::ink);
    doctor->setObjectName(QStringLiteral("rx-sign-prescriber-text"));
    readingSide(doctor, fa);
    column->addWidget(doctor);
  }
  auto* valid = new ThemedLabel(
      pick(fa, u"Once signed, it is a valid prescription for dispensing.", u"نسخهٔ امضاشده برای تحویل دارو معتبر است."),
      &OrvaneText::small, &OrvaneColors::inkSoft);
  valid->setWordWrap(true);
  column->addWidget(valid);
  if (needsAck_) {
    ack_ = new QCheckBox(
        pick(fa, u"I have reviewed these warnings and choose to prescribe.",
             u"این هشدارها را بررسی کرده‌ام و تجویز را تأیید می‌کنم."));
    ack_->setObjectName(QStringLiteral("rx-sign-ack"));
    connect(ack_, &QCheckBox::toggled, this, [this] { refresh(); });
    column->addWidget(ack_);
    AppTextFieldOptions options;
    options.label = pick(fa, u"Reason (optional)", u"دلیل (اختیاری)");
    options.maxLines = 3;
    auto* reason = new RxAutoDirectionField(reason_, options);
    reason->setObjectName(QStringLiteral("rx-sign-reason"));
    column->addWidget(reason);
  }
  column->addStretch(1);
  scroll->setWidget(body);
  outer->addWidget(scroll, 1);

  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  cancel_ = new OrvaneButton(OrvaneButton::Variant::text, pick(fa, u"Cancel", u"انصراف"), [this] { reject(); });
  cancel_->setObjectName(QStringLiteral("rx-sign-cancel"));
  confirm_ = new OrvaneButton(
      OrvaneButton::Variant::filled,
      needsAck_ ? pick(fa, u"Sign anyway", u"با وجود هشدار امضا کن") : pick(fa, u"Sign", u"امضا"), [this] { sign(); },
      AppIconKind::check);
  confirm_->setObjectName(QStringLiteral("rx-sign-confirm"));
  actions->addWidget(cancel_);
  actions->addWidget(confirm_);
  outer->addLayout(actions);
  connect(prescriber_, &TextEditingController::changed, this, [this] { refresh(); });
  resize(560, needsAck_ ? 620 : 420);
  refresh();
}

bool RxSignDialog::canSign() const {
  if (prescriber_->text().trimmed().isEmpty()) return false;
  return !needsAck_ || (ack_ && ack_->isChecked());
}

void RxSignDialog::refresh() {
  const bool fa = AppDate::isFa(this);
  if (prescriberField_)
    prescriberField_->setErrorText(
        prescriber_->text().trimmed().isEmpty()
            ? std::optional(pick(fa, u"Enter the prescriber's name to sign.", u"برای امضا، نام پزشک را وارد کنید."))
            : std::nullopt);
  confirm_->setEnabled(canSign());
}

void RxSignDialog::sign() {
  if (!canSign()) return;
  decision_ = RxSignDecision{prescriber_->text().trimmed(), needsAck_ ? reason_->text().trimmed() : QString()};
  accept();
}

QCoro::Task<std::optional<RxSignDecision>> showRxSignDialog(QWidget* parent, RxSignInput input) {
  QPointer<RxSignDialog> dialog = new RxSignDialog(std::move(input), parent ? parent->window() : nullptr);
  dialog->setAttribute(Qt::WA_DeleteOnClose, false);
  dialog->open();
  co_await dialogEnd(dialog);
  if (!dialog) co_return std::nullopt;
  const auto decision = dialog->decision();
  dialog->deleteLater();
  co_return decision;
}

RxAlertBox* makeRxAcknowledgementNote(const QList<RxAcknowledgement>& acknowledgements, bool fa) {
  if (acknowledgements.isEmpty()) return nullptr;
  auto* box = new RxAlertBox(AppIconKind::warningAmber,
                             pick(fa, u"Warnings acknowledged at signing", u"هشدارهای تأییدشده هنگام امضا"),
                             rxAcknowledgementLines(acknowledgements, fa));
  box->setObjectName(QStringLiteral("rx-ack-note"));
  return box;
}

}  // namespace qiv
