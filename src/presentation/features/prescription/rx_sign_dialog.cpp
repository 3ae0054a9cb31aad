/*
 * Asks for the signature of a prescription and hands back a decision, or none when the user
 * leaves. The constructor makes the widgets without words, retranslate writes the words in the
 * current language, and refresh sets the name error and enables the confirm button. Whether
 * warnings need a tick is settled once, from the input, and decides which widgets exist; those
 * that were not made stay null and are tested before use. sign stores the decision before it
 * closes the dialog, and showRxSignDialog reads it after the end.
 */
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
#include "uikit/components/patient_window_title.h"
#include "uikit/components/themed_label.h"
#include "uikit/fields/text_direction.h"
#include "uikit/fields/text_editing_controller.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qiv {

namespace {

// Names of either script stay on the reading side of the dialog.
QLabel* readingSide(QLabel* label, bool fa) {
  // Without AlignAbsolute Qt mirrors left and right in a right-to-left layout, and the Persian
  // AlignRight would end up at the left edge.
  label->setAlignment(Qt::AlignAbsolute | (fa ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
  return label;
}

// A label lays its paragraph out in the direction of its first strong
// letter outside isolated runs, and a medicine's line is nothing but
// isolated parts: without a mark of the direction it reads in, a Persian
// line ran left to right, its first part at the left.
QString readingIn(Qt::LayoutDirection direction, const QString& text) {
  // An empty text must stay empty: retranslate hides a detail line by isEmpty, and a lone
  // direction mark would keep a blank row on screen.
  if (text.isEmpty()) return text;
  return QChar(direction == Qt::RightToLeft ? 0x200F : 0x200E) + text;
}

}  // namespace

// needsAck_ is computed from input_, not from the moved parameter, so input_ has to stay declared
// before needsAck_ in the class: members are initialised in the order of declaration.
RxSignDialog::RxSignDialog(RxSignInput input, QWidget* parent)
    : QDialog(parent),
      input_(std::move(input)),
      needsAck_(rxReportNeedsAcknowledgement(input_.report, input_.recordsRead)) {
  setObjectName(QStringLiteral("rxSignDialog"));
  if (parent) {
    // A dialog is a window, and Qt does not pass a parent's locale or layout direction on to
    // windows by itself, so both are copied here.
    setLocale(parent->locale());
    setLayoutDirection(parent->layoutDirection());
  }
  applyDialogLook(this);
  prescriber_ = new TextEditingController(input_.prescriber, this);
  reason_ = new TextEditingController(QString(), this);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 20, 24, 16);
  heading_ = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink);
  heading_->setObjectName(QStringLiteral("rx-sign-title"));
  heading_->setWordWrap(true);
  outer->addWidget(heading_);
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
  // A blank name makes no label at all; patient_ then stays null and retranslate passes over it.
  if (!input_.patientName.trimmed().isEmpty()) {
    patient_ = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::ink);
    patient_->setObjectName(QStringLiteral("rx-sign-patient"));
    column->addWidget(patient_);
  }
  // A name and a detail line for each medication, written by retranslate.
  for (qsizetype i = 0; i < input_.medications.size(); ++i) {
    auto* name = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::ink);
    name->setWordWrap(true);
    column->addWidget(name);
    // Under every line its detail, hidden while a language has none.
    auto* line = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted);
    line->setWordWrap(true);
    column->addWidget(line);
    // Appended for every medication without exception, because retranslate uses the same index for
    // lines_ and input_.medications.
    lines_.append(std::make_pair(name, line));
  }
  if (needsAck_) {
    cards_ = new RxSafetyReportCards(8);
    // The cards rewrite their own words on a locale change, which is why retranslate leaves them
    // alone.
    cards_->setReport(input_.report, input_.recordsRead);
    column->addWidget(cards_);
  }
  if (!input_.acknowledged.isEmpty()) {
    // An empty layout that holds the place in the column; retranslate puts a freshly made box in
    // it each time.
    acknowledgedHost_ = new QVBoxLayout;
    acknowledgedHost_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(acknowledgedHost_);
  }
  if (input_.prescriberEditable) {
    prescriberField_ = new RxAutoDirectionField(prescriber_, AppTextFieldOptions{});
    prescriberField_->setObjectName(QStringLiteral("rx-sign-prescriber"));
    column->addWidget(prescriberField_);
  } else {
    doctor_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::ink);
    doctor_->setObjectName(QStringLiteral("rx-sign-prescriber-text"));
    column->addWidget(doctor_);
  }
  valid_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkSoft);
  valid_->setObjectName(QStringLiteral("rx-sign-valid"));
  valid_->setWordWrap(true);
  column->addWidget(valid_);
  if (needsAck_) {
    ack_ = new QCheckBox;
    ack_->setObjectName(QStringLiteral("rx-sign-ack"));
    // The tick is half of what canSign tests, so each change must reach the confirm button through
    // refresh.
    connect(ack_, &QCheckBox::toggled, this, [this] { refresh(); });
    column->addWidget(ack_);
    AppTextFieldOptions options;
    options.maxLines = 3;
    reasonField_ = new RxAutoDirectionField(reason_, options);
    reasonField_->setObjectName(QStringLiteral("rx-sign-reason"));
    column->addWidget(reasonField_);
  }
  column->addStretch(1);
  scroll->setWidget(body);
  outer->addWidget(scroll, 1);

  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  cancel_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), [this] { reject(); });
  cancel_->setObjectName(QStringLiteral("rx-sign-cancel"));
  confirm_ = new OrvaneButton(
      OrvaneButton::Variant::filled, QString(), [this] { sign(); }, AppIconKind::check);
  confirm_->setObjectName(QStringLiteral("rx-sign-confirm"));
  actions->addWidget(cancel_);
  actions->addWidget(confirm_);
  outer->addLayout(actions);
  // Typing in the name updates the error and the button. The reason has no such connection, as it
  // plays no part in canSign.
  connect(prescriber_, &TextEditingController::changed, this, [this] { refresh(); });
  resize(560, needsAck_ ? 620 : 420);
  // Has to come last: retranslate uses the heading, the validity line and both buttons without a
  // null test.
  retranslate();
}

void RxSignDialog::changeEvent(QEvent* event) {
  // confirm_ is the last widget the constructor assigns, so once it is set retranslate finds all
  // it needs.
  QDialog::changeEvent(event);
  // The dialog takes its parent's language before its parts are made.
  if (confirm_ && (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange)) retranslate();
}

void RxSignDialog::retranslate() {
  const bool fa = AppDate::isFa(this);
  setWindowTitle(needsAck_ ? pick(fa, u"Sign despite a warning?", u"با وجود هشدار امضا شود؟")
                           : pick(fa, u"Sign this prescription?", u"این نسخه امضا شود؟"));
  // The heading repeats the window title, so the two cannot differ and titleText() answers for
  // both.
  heading_->setText(windowTitle());
  if (patient_)
    readingSide(patient_, fa)->setText(pick(fa, u"Patient: ", u"بیمار: ") + rxIsolate(input_.patientName.trimmed()));
  for (qsizetype i = 0; i < lines_.size(); ++i) {
    const Medication& m = input_.medications[i];
    // The name in its own direction; its strength, dose, times and course
    // as the screen's language joins them.
    const Qt::LayoutDirection screen = fa ? Qt::RightToLeft : Qt::LeftToRight;
    const QString name = rxLineFor(this, m).name;
    // Direction and side are separate matters: on a Persian screen a Latin name reads left to
    // right but still sits at the right edge. When ownTextDirection finds no direction, the
    // screen's is used.
    readingSide(lines_[i].first, fa)->setText(readingIn(ownTextDirection(name).value_or(screen), rxIsolate(name)));
    const QString detail = readingIn(screen, rxMedicationDetail(m, fa));
    readingSide(lines_[i].second, fa)->setText(detail);
    lines_[i].second->setVisible(!detail.isEmpty());
  }
  if (acknowledgedHost_) {
    // An alert box gets its words only when it is made, so a new language needs a new box. On the
    // first pass the pointer is null and delete does nothing; later, a pointer kept from
    // acknowledgedBox() is dead after this.
    delete acknowledgedBox_;
    acknowledgedBox_ =
        new RxAlertBox(AppIconKind::warningAmber, pick(fa, u"Acknowledged before signing", u"تأییدشده پیش از امضا"),
                       rxAcknowledgementLines(input_.acknowledged, fa));
    acknowledgedBox_->setObjectName(QStringLiteral("rx-sign-acknowledged"));
    acknowledgedHost_->addWidget(acknowledgedBox_);
  }
  if (prescriberField_) prescriberField_->setLabel(pick(fa, u"Doctor", u"پزشک"));
  if (doctor_)
    readingSide(doctor_, fa)
        ->setText(pick(fa, u"Doctor", u"پزشک") + QStringLiteral(": ") + rxIsolate(input_.prescriber.trimmed()));
  valid_->setText(
      pick(fa, u"Once signed, it is a valid prescription for dispensing.", u"نسخهٔ امضاشده برای تحویل دارو معتبر است."));
  if (ack_)
    ack_->setText(
        pick(fa, u"I have reviewed these warnings and choose to prescribe.",
             u"این هشدارها را بررسی کرده‌ام و تجویز را تأیید می‌کنم."));
  if (reasonField_) reasonField_->setLabel(pick(fa, u"Reason (optional)", u"دلیل (اختیاری)"));
  cancel_->setText(pick(fa, u"Cancel", u"انصراف"));
  confirm_->setText(needsAck_ ? pick(fa, u"Sign anyway", u"با وجود هشدار امضا کن") : pick(fa, u"Sign", u"امضا"));
  // The error under the name is worded in refresh, so it has to run again after a change of
  // language.
  refresh();
}

// The name must hold more than spaces and, when warnings need it, the box must be ticked. With a
// name and no warnings the answer is yes; with warnings and no tick it is no, whatever the reason
// says.
bool RxSignDialog::canSign() const {
  if (prescriber_->text().trimmed().isEmpty()) return false;
  return !needsAck_ || (ack_ && ack_->isChecked());
}

// Only an editable prescriber has a field to carry the message; with a fixed one, the state of the
// button is all that changes.
void RxSignDialog::refresh() {
  const bool fa = AppDate::isFa(this);
  if (prescriberField_)
    prescriberField_->setErrorText(
        prescriber_->text().trimmed().isEmpty()
            ? std::optional(pick(fa, u"Enter the prescriber's name to sign.", u"برای امضا، نام پزشک را وارد کنید."))
            : std::nullopt);
  confirm_->setEnabled(canSign());
}

// Callable from outside the button as well, so the conditions are tested again. decision_ is
// filled before accept() because the waiting caller reads it once the dialog ends; on cancel it is
// never set, which means no signature.
void RxSignDialog::sign() {
  if (!canSign()) return;
  decision_ = RxSignDecision{prescriber_->text().trimmed(), needsAck_ ? reason_->text().trimmed() : QString()};
  accept();
}

QCoro::Task<std::optional<RxSignDecision>> showRxSignDialog(QWidget* parent, RxSignInput input) {
  // The parent window owns the dialog and may be destroyed during the wait. The QPointer then
  // turns null, and the test after co_await returns no decision instead of touching a deleted
  // object.
  QPointer<RxSignDialog> dialog = new RxSignDialog(std::move(input), parent ? parent->window() : nullptr);
  followPagePatient(dialog, parent);
  // The dialog must outlive its closing so that its decision can still be read; deleteLater below
  // removes it afterwards.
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
  // Made without a parent: the caller has to place it in a layout or delete it. Its words stay in
  // the language given by fa, so another language needs another box.
  auto* box = new RxAlertBox(AppIconKind::warningAmber,
                             pick(fa, u"Warnings acknowledged at signing", u"هشدارهای تأییدشده هنگام امضا"),
                             rxAcknowledgementLines(acknowledgements, fa));
  box->setObjectName(QStringLiteral("rx-ack-note"));
  return box;
}

}  // namespace qiv
