/*
 * Collects a correction or a free text for an interview report and hands it back as a value. An
 * ask function opens its dialog on the caller's window, suspends until the dialog ends, and reads
 * the outcome before scheduling the deletion. In the correction dialog each press or text change
 * updates the chosen state and then runs refresh(), which repaints the choices and lets ready()
 * decide whether Save is enabled. The free-text dialog has one rule, the length limit, so an empty
 * text is returned like any other and callers must judge it.
 */
#include "presentation/features/interview_report/report_dialogs.h"

#include "core/utils/app_date.h"
#include "core/utils/text_helpers.h"
#include "presentation/shared/dictation/dictation_field.h"
#include "presentation/shared/records/interview_labels.h"
#include "presentation/shared/records/patient_title.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/dialog_look.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/fields/text_editing_controller.h"
#include "uikit/layout/wrap_layout.h"
#include "uikit/theme/glass_sheet.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace qiv {

namespace {

// A choice that may be chosen or not: tonal when chosen, outlined otherwise.
OrvaneButton* choiceButton(const QString& label, const QString& name) {
  auto* button = new OrvaneButton(OrvaneButton::Variant::outlined, label);
  button->setObjectName(name);
  return button;
}

// The variant carries the look and the "chosen" property carries the same fact in a form that can
// be read back from the widget. Set both together, or the two will disagree.
void showChosen(OrvaneButton* button, bool chosen) {
  button->setVariant(chosen ? OrvaneButton::Variant::tonal : OrvaneButton::Variant::outlined);
  button->setProperty("chosen", chosen);
}

void addTitle(QDialog* dialog, QVBoxLayout* col, const QString& title) {
  dialog->setWindowTitle(title);
  auto* head = new ThemedLabel(title, &OrvaneText::title, &OrvaneColors::ink);
  head->setObjectName(QStringLiteral("dialogTitle"));
  head->setWordWrap(true);
  col->addWidget(head);
}

}  // namespace

// form_ is worked out from item_, since the parameter has been moved from by then. This relies on
// item_ being declared before form_ in the class. The remembered "before" values are what ready()
// compares with, so they are not changed after construction.
CorrectionDialog::CorrectionDialog(InterviewItem item, const DictationBarDeps* dictation, QWidget* context)
    : QDialog(context->window()),
      item_(std::move(item)),
      form_(InterviewReview::correctionFormOf(item_)),
      fa_(AppDate::isFa(context)) {
  followPagePatient(this, context);
  setObjectName(QStringLiteral("correctionDialog"));
  applyDialogLook(this);
  followScreen(this, context);
  // A stored choice outside the known codes leaves choiceBefore_ empty. No chip is then chosen at
  // the start, and Save waits until one is pressed.
  if (const QString before = jsonString(item_.value, "choice"); kPregnancyCodes.contains(before))
    choiceBefore_ = before;
  // Other polarities, such as inPerson, are neither a yes nor a no, so the form opens with no
  // answer chosen and either button counts as a change.
  if (item_.polarity == Polarity::present || item_.polarity == Polarity::absent) answerBefore_ = item_.polarity;
  answer_ = answerBefore_;
  choice_ = choiceBefore_;

  auto* col = new QVBoxLayout(this);
  col->setSpacing(12);
  // The namespace must be written out here: the member pick(), which takes an answer, hides the
  // free function that chooses between the two languages.
  addTitle(this, col, qiv::pick(fa_, u"Correct this answer", u"اصلاح این جواب"));
  if (form_ == CorrectionForm::yesNo) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    yes_ = choiceButton(qiv::pick(fa_, u"Yes", u"بله"), QStringLiteral("correction:yes"));
    no_ = choiceButton(qiv::pick(fa_, u"No", u"نه"), QStringLiteral("correction:no"));
    // The chosen answer pressed again takes the answer back.
    yes_->setAction([this] { pick(answer_ == Polarity::present ? std::nullopt : std::optional(Polarity::present)); });
    no_->setAction([this] { pick(answer_ == Polarity::absent ? std::nullopt : std::optional(Polarity::absent)); });
    row->addWidget(yes_);
    row->addWidget(no_);
    row->addStretch(1);
    col->addLayout(row);
  } else if (form_ == CorrectionForm::pregnancy) {
    auto* chips = new QWidget;
    auto* wrap = new WrapLayout(chips, 8, 8);
    for (const QString& code : kPregnancyCodes) {
      auto* chip = choiceButton(pregnancyChoiceLabel(fa_, code), QStringLiteral("correction:chip:") + code);
      // A chip pressed again stays chosen, unlike Yes and No, and switching chips leaves the typed
      // details alone.
      chip->setAction([this, code] {
        choice_ = code;
        refresh();
      });
      wrap->addWidget(chip);
      chips_.append(chip);
    }
    col->addWidget(chips);
  }
  if (form_ != CorrectionForm::words) col->addSpacing(4);

  // With a known earlier choice the box starts empty, because result() puts the chip's label in
  // front of whatever is typed. When the earlier choice is unknown, the item's text is kept as a
  // starting point.
  const bool knownChoice = form_ == CorrectionForm::pregnancy && choiceBefore_;
  controller_ = new TextEditingController(knownChoice ? QString() : item_.text, this);
  DictationFieldOptions options;
  options.hint =
      form_ == CorrectionForm::words ? QString() : qiv::pick(fa_, u"Details (optional)", u"جزئیات (اختیاری)");
  options.maxLength = kLimit;
  options.maxLines = 6;
  options.dictation.target = QStringLiteral("report.correct:") + item_.id;
  options.dictation.purpose = SpeechPurpose::clinical;
  options.dictation.patientId = item_.patientId;
  box_ = new DictationField(controller_, dictation, options, this);
  box_->setObjectName(QStringLiteral("correction:text"));
  col->addWidget(box_);
  auto* help = new ThemedLabel(
      qiv::pick(
          fa_, u"Your value is used from now on; the patient's words stay on record.",
          u"از این به بعد مقدار شما به کار می‌رود؛ گفتهٔ بیمار در سابقه می‌ماند."),
      &OrvaneText::small, &OrvaneColors::inkMuted);
  help->setWordWrap(true);
  col->addWidget(help);
  connect(controller_, &TextEditingController::changed, this, [this] { refresh(); });

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel =
      new OrvaneButton(OrvaneButton::Variant::text, qiv::pick(fa_, u"Cancel", u"انصراف"), [this] { reject(); });
  cancel->setObjectName(QStringLiteral("correction:cancel"));
  buttons->addWidget(cancel);
  save_ = new PrimaryButton(qiv::pick(fa_, u"Save", u"ذخیره"), [this] {
    // Readiness is asked again at the press, so the dialog cannot be accepted on an outdated
    // enabled state of the button.
    if (ready()) accept();
  });
  save_->setObjectName(QStringLiteral("correction:save"));
  buttons->addWidget(save_);
  col->addLayout(buttons);
  setFixedWidth(420 + 2 * 24);
  // This first call must come after the Save button exists, because refresh() uses save_ without a
  // null check. It also sets the opening look, as no change signal has fired yet.
  refresh();
  if (form_ == CorrectionForm::words) box_->setFocus();
}

// Chips are appended in the order of kPregnancyCodes, so a code's index there is also its chip's
// index. An unknown code gives -1, and in the other forms chips_ is empty; both end in null.
OrvaneButton* CorrectionDialog::chip(const QString& code) const {
  const qsizetype at = kPregnancyCodes.indexOf(code);
  return at >= 0 && at < chips_.size() ? chips_[at] : nullptr;
}

// The text is cleared just when it still equals the item's original text. If the dentist has
// already edited it, the edit survives a change from Yes to No. Setting the text may itself
// trigger refresh() with the old answer, so the call at the end is needed.
void CorrectionDialog::pick(std::optional<Polarity> answer) {
  // The patient's words for the other answer would no longer fit it.
  if (answer != answer_ && controller_->text() == item_.text) controller_->setText(QString());
  answer_ = answer;
  refresh();
}

// Length is measured on the raw text but emptiness on the trimmed one. For a choice form the rule
// is "chosen, and something to say": with Yes stored before, No alone is enough, while keeping Yes
// needs words. Taking the answer back always disables Save.
bool CorrectionDialog::ready() const {
  if (controller_->text().size() > kLimit) return false;
  const QString text = controller_->text().trimmed();
  switch (form_) {
    case CorrectionForm::words: return !text.isEmpty();
    case CorrectionForm::yesNo: return answer_ && (!text.isEmpty() || answer_ != answerBefore_);
    case CorrectionForm::pregnancy: return choice_ && (!text.isEmpty() || choice_ != choiceBefore_);
  }
  return false;
}

CorrectionResult CorrectionDialog::result() const {
  const QString text = controller_->text().trimmed();
  switch (form_) {
    case CorrectionForm::pregnancy: {
      // The choice is also spelled out in the words, so the text can be read without the code.
      // With "maybe" chosen and "two weeks late" typed, the words become that chip's label, a dash
      // and "two weeks late"; with nothing typed they are the label alone.
      QString words = pregnancyChoiceLabel(fa_, choice_.value_or(QString()));
      if (!text.isEmpty()) words += QStringLiteral(" — ") + text;
      return {choice_, std::nullopt, words};
    }
    case CorrectionForm::yesNo: return {std::nullopt, answer_, text};
    case CorrectionForm::words: break;
  }
  return {std::nullopt, std::nullopt, text};
}

void CorrectionDialog::refresh() {
  if (yes_) showChosen(yes_, answer_ == Polarity::present);
  if (no_) showChosen(no_, answer_ == Polarity::absent);
  for (qsizetype i = 0; i < chips_.size(); ++i) showChosen(chips_[i], choice_ == kPregnancyCodes[i]);
  save_->setEnabled(ready());
}

QCoro::Task<std::optional<CorrectionResult>> askCorrection(QWidget* context, InterviewItem item,
                                                           const DictationBarDeps* dictation) {
  // The dialog belongs to the caller's window, which can be destroyed during the wait. The guarded
  // pointer then turns null, and the function returns no answer instead of touching a deleted
  // dialog.
  QPointer<CorrectionDialog> dialog(new CorrectionDialog(std::move(item), dictation, context));
  dialog->open();
  const int code = co_await dialogEnd(dialog);
  std::optional<CorrectionResult> answer;
  if (dialog) {
    if (code == QDialog::Accepted) answer = dialog->result();
    dialog->deleteLater();
  }
  co_return answer;
}

ReportTextDialog::ReportTextDialog(ReportTextSpec spec, const DictationBarDeps* dictation, QWidget* context)
    : QDialog(context->window()), spec_(std::move(spec)) {
  setObjectName(QStringLiteral("reportTextDialog"));
  applyDialogLook(this);
  followScreen(this, context);
  const bool fa = AppDate::isFa(context);
  auto* col = new QVBoxLayout(this);
  col->setSpacing(12);
  addTitle(this, col, spec_.title);
  controller_ = new TextEditingController(spec_.initial, this);
  DictationFieldOptions options;
  options.hint = spec_.hint;
  options.maxLength = spec_.limit;
  // The larger of the two wins, so a spec with minLines 8 and maxLines 6 gets 8 lines.
  options.maxLines = std::max(spec_.minLines, spec_.maxLines);
  options.dictation.target = spec_.target;
  options.dictation.purpose = SpeechPurpose::clinical;
  options.dictation.patientId = spec_.patientId;
  // An empty target means there is no key to dictate under, so the field is given no dictation
  // services even if the caller passed some.
  auto* box = new DictationField(controller_, spec_.target.isEmpty() ? nullptr : dictation, options, this);
  box->setObjectName(QStringLiteral("reportText:text"));
  col->addWidget(box);
  if (!spec_.helper.isEmpty()) {
    auto* helper = new ThemedLabel(spec_.helper, &OrvaneText::small, &OrvaneColors::inkMuted);
    helper->setWordWrap(true);
    col->addWidget(helper);
  }
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new OrvaneButton(OrvaneButton::Variant::text, pick(fa, u"Cancel", u"انصراف"), [this] { reject(); });
  cancel->setObjectName(QStringLiteral("reportText:cancel"));
  buttons->addWidget(cancel);
  action_ = new PrimaryButton(spec_.action, [this] {
    if (controller_->text().size() <= spec_.limit) accept();
  });
  action_->setObjectName(QStringLiteral("reportText:action"));
  buttons->addWidget(action_);
  col->addLayout(buttons);
  // The connection covers later edits and the direct call covers the initial text, which may
  // already be over the limit. The size counts UTF-16 units, so a character outside the basic
  // plane counts as two.
  const auto follow = [this] { action_->setEnabled(controller_->text().size() <= spec_.limit); };
  connect(controller_, &TextEditingController::changed, this, follow);
  follow();
  setMinimumWidth(460);
  box->setFocus();
}

QString ReportTextDialog::text() const { return controller_->text(); }

QCoro::Task<std::optional<QString>> askReportText(QWidget* context, ReportTextSpec spec,
                                                  const DictationBarDeps* dictation) {
  QPointer<ReportTextDialog> dialog(new ReportTextDialog(std::move(spec), dictation, context));
  dialog->open();
  const int code = co_await dialogEnd(dialog);
  std::optional<QString> answer;
  if (dialog) {
    if (code == QDialog::Accepted) answer = dialog->text();
    dialog->deleteLater();
  }
  co_return answer;
}

}  // namespace qiv
