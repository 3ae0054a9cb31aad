/*
 * Shows a form for filling and signing, and turns the outcome of a save into notices, scrolling
 * and leaving. build() makes the widgets once, relabel() gives them their texts in the page's
 * language, and render() paints them from the cubit's state. Controls write to the cubit, whose
 * stateChanged comes back to render(), so the state stays the one source of what is shown. The two
 * bottom buttons run through guarded(), one action at a time, and end in leaveWith() or refused().
 * The strokes of the signature live in the page's own controller and reach the cubit only as a
 * picture on completion.
 */
#include "presentation/features/forms/form_fill_page.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "domain/forms/form_answer_format.h"
#include "domain/forms/form_filling.h"
#include "presentation/features/clinical_notes/detail_header.h"
#include "presentation/features/forms/form_field_input.h"
#include "presentation/features/treatment_plan/plan_progress_bar.h"
#include "uikit/components/app_card.h"
#include "uikit/components/divider_line.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/question_dialog.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/fields/text_editing_controller.h"
#include "uikit/icons/app_icon.h"
#include "uikit/layout/wrap_layout.h"
#include "uikit/signature/signature_pad.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

namespace qiv {

namespace {

const QString kFormFillPageTag = QStringLiteral("FormFill");

// The order of the chips on the page. relations_ is filled in this order, and relabel(), render()
// and relationChip() pair the two lists by index.
constexpr FormSignerRelation kRelations[] = {FormSignerRelation::self, FormSignerRelation::parent,
                                             FormSignerRelation::guardian, FormSignerRelation::spouse,
                                             FormSignerRelation::other};

// Used for the card at the top and for the notice of a stopped completion, so both say the same.
QString changedTemplateText(bool fa) {
  return pickText(
      fa,
      u"This form was changed after the draft was started, and it now shows the current wording. "
      u"Check the answers and tick the agreement boxes again.",
      u"این فرم پس از شروع پیش‌نویس تغییر کرده است و اکنون متن فعلی را نشان می‌دهد. پاسخ‌ها را بررسی "
      u"کنید و تیک‌های تأیید را دوباره بزنید.");
}

// Sections and statements are only read, so they do not count towards the "answered" total.
bool answerable(const FormFieldDef& f) {
  return f.type != FormFieldType::section && f.type != FormFieldType::statement;
}

}  // namespace

FormFillPage::FormFillPage(FormFillRequest request, FormFillPageDeps deps, QWidget* parent)
    : QWidget(parent),
      request_(std::move(request)),
      deps_(std::move(deps)),
      cubit_(new FormFillCubit(request_.submission, request_.stored, deps_.fill, this)) {
  setObjectName(QStringLiteral("formFillPage"));
  // Needs cubit_, which the initialiser list has made from request_ and deps_ by now: the inputs
  // and text boxes start from its state.
  build();
  connect(cubit_, &FormFillCubit::stateChanged, this, [this](const FormFillState& s) { render(s); });
  connect(cubit_, &FormFillCubit::changedElsewhere, this, &FormFillPage::showChangedElsewhere);
  connect(cubit_, &FormFillCubit::removedElsewhere, this, &FormFillPage::showRemovedElsewhere);
  connect(cubit_, &FormFillCubit::completedElsewhere, this, &FormFillPage::showCompletedElsewhere);
  // build() has painted once at its end; this paints the state as it stands now that the signals
  // are connected.
  render(cubit_->state());
}

FormFillPage::~FormFillPage() = default;

bool FormFillPage::fa() const { return AppDate::isFa(this); }

QString FormFillPage::relationLabel(FormSignerRelation relation) const {
  const bool persian = fa();
  switch (relation) {
    case FormSignerRelation::self: return pickText(persian, u"The patient", u"خودِ بیمار");
    case FormSignerRelation::parent: return pickText(persian, u"Parent", u"والد");
    case FormSignerRelation::guardian: return pickText(persian, u"Legal guardian", u"قیّم قانونی");
    case FormSignerRelation::spouse: return pickText(persian, u"Spouse", u"همسر");
    case FormSignerRelation::other: return pickText(persian, u"Other", u"سایر");
  }
  // Reached only by a value outside the enumerators.
  return {};
}

// Runs once, from the constructor. Widgets are made with empty texts and relabel() fills them in
// at the end, so a change of language needs no rebuilding. That call must stay last, as it touches
// nearly every widget made here.
void FormFillPage::build() {
  const FormSubmission& s = cubit_->state().submission;
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  header_ = new DetailHeader(QString());
  root->addWidget(header_);

  // A plain scroller: a style sheet over it would paint the one-line boxes
  // in the light look's base colour.
  scroller_ = new QScrollArea;
  scroller_->setWidgetResizable(true);
  scroller_->setFrameShape(QFrame::NoFrame);
  auto* holder = new QWidget;
  auto* centre = new QHBoxLayout(holder);
  centre->setContentsMargins(16, 16, 16, 16);
  auto* column = new QWidget;
  // With stretch 100 against 1 on either side, the column takes almost the whole width until it
  // reaches 680; the rest is then shared by the two sides. A holder 1000 wide leaves 968 inside
  // its margins, so about 144 stays free on each side.
  column->setMaximumWidth(680);
  centre->addStretch(1);
  centre->addWidget(column, 100);
  centre->addStretch(1);
  scroller_->setWidget(holder);
  auto* content = new QVBoxLayout(column);
  content->setContentsMargins(0, 0, 0, 0);
  content->setSpacing(16);
  root->addWidget(scroller_, 1);

  // A mark without height at the head of the column, there for scrollTo() to aim at.
  top_ = new QWidget;
  top_->setObjectName(QStringLiteral("formFill:top"));
  top_->setFixedHeight(0);
  content->addWidget(top_);

  // The changed-template notice.
  auto* changedRow = new QWidget;
  auto* changedLayout = new QHBoxLayout(changedRow);
  changedLayout->setContentsMargins(0, 0, 0, 0);
  changedLayout->setSpacing(12);
  auto* changedIcon = new QLabel;
  changedLayout->addWidget(changedIcon, 0, Qt::AlignTop);
  changedText_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::ink);
  changedText_->setWordWrap(true);
  changedLayout->addWidget(changedText_, 1);
  changedCard_ = new AppCard(changedRow, {16, 12, 16, 12});
  changedCard_->setObjectName(QStringLiteral("formFill:changed"));
  // A pixmap keeps the colours it was painted with, so the icon is made inside the callback, along
  // with the card's background.
  watchTheme(changedCard_, [this, changedIcon] {
    const OrvaneColors c = OrvaneThemeX::mc(this);
    changedCard_->setBackground(withAlphaF(c.warn, 0.12));
    changedIcon->setPixmap(appIconPixmap(AppIconKind::info, 20, c.warnDeep, devicePixelRatioF()));
  });
  content->addWidget(changedCard_);

  // Progress and the required line.
  progressBox_ = new QWidget;
  auto* progressColumn = new QVBoxLayout(progressBox_);
  progressColumn->setContentsMargins(0, 0, 0, 0);
  progressColumn->setSpacing(6);
  auto* progressRow = new QHBoxLayout;
  progressRow->setSpacing(12);
  progressBar_ = new PlanProgressBar;
  progressBar_->setFixedHeight(6);
  progressRow->addWidget(progressBar_, 1, Qt::AlignVCenter);
  progressLine_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkSoft);
  progressRow->addWidget(progressLine_);
  progressColumn->addLayout(progressRow);
  requiredLine_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted);
  progressColumn->addWidget(requiredLine_);
  content->addWidget(progressBox_);

  // One input per question, in the form's order.
  for (int i = 0; i < s.fields.size(); ++i) {
    const FormFieldDef& f = s.fields.at(i);
    FormFieldInput* input = nullptr;
    if (deps_.inputs && deps_.inputs->build) {
      // Copied for the callback below: f refers into the cubit's state, which is replaced with
      // each change, while the input lives on.
      const QString key = f.key;
      input = deps_.inputs->build(
          f, answerOf(s.answers, f), [this, key](const Json& v) { cubit_->setAnswer(key, v); }, false, nullptr);
    }
    // A missing input is added too, so that inputs_ has one entry for each question the page is
    // built with, at that question's own index.
    inputs_ << input;
    if (!input) continue;
    inputByKey_.insert(f.key, input);
    content->addWidget(input);
  }

  content->addWidget(dividerLine(Qt::Horizontal));

  // The signer.
  signHere_ = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink);
  signHere_->setObjectName(QStringLiteral("formFill:signHere"));
  content->addWidget(signHere_);
  // Takes its text from the submission once; from then on the typing goes the other way, through
  // onChanged to the cubit.
  signerText_ = new TextEditingController(s.signerName.value_or(QString()), this);
  AppTextFieldOptions signerOptions;
  signerOptions.prefixIcon = QIcon(appIconPixmap(AppIconKind::person, 20, OrvaneThemeX::mc(this).inkMuted));
  signerOptions.onChanged = [this](const QString& text) { cubit_->setSignerName(text); };
  signer_ = new AppTextField(signerText_, signerOptions);
  signer_->setObjectName(QStringLiteral("formFill:signer"));
  content->addWidget(signer_);
  signingAs_ = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::ink);
  content->addWidget(signingAs_);
  auto* chips = new QWidget;
  auto* wrap = new WrapLayout(chips, 8, 8);
  wrap->setContentsMargins(0, 0, 0, 0);
  for (FormSignerRelation r : kRelations) {
    // Made without a text; relabel() sets it by the chip's index in relations_.
    auto* chip = new OrvaneButton(
        OrvaneButton::Variant::outlined, QString(), [this, r] { cubit_->setSignerRelation(r); }, std::nullopt, chips);
    chip->setObjectName(QStringLiteral("relation_") + code(r));
    wrap->addWidget(chip);
    relations_ << chip;
  }
  content->addWidget(chips);
  relationError_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::danger);
  content->addWidget(relationError_);

  onFile_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::brandDeep);
  content->addWidget(onFile_);
  auto* noteRow = new QHBoxLayout;
  noteRow->setSpacing(12);
  padNote_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted);
  padNote_->setWordWrap(true);
  noteRow->addWidget(padNote_, 1);
  // Shared by the pad, the clear button and the page, which reads the picture from it when the
  // form is completed.
  signature_ = new SignatureController(this);
  clearPad_ = new OrvaneButton(
      OrvaneButton::Variant::text, QString(), [this] { signature_->clear(); }, AppIconKind::close);
  clearPad_->setObjectName(QStringLiteral("formFill:clearSignature"));
  noteRow->addWidget(clearPad_);
  content->addLayout(noteRow);
  pad_ = new SignaturePad(signature_, 180);
  pad_->setObjectName(QStringLiteral("formFill:pad"));
  content->addWidget(pad_);
  connect(signature_, &SignatureController::changed, this, [this] { onSignature(); });

  notesText_ = new TextEditingController(s.notes, this);
  AppTextFieldOptions notesOptions;
  notesOptions.maxLines = 4;
  notesOptions.inputHints = Qt::ImhMultiLine;
  notesOptions.onChanged = [this](const QString& text) { cubit_->setNotes(text); };
  notes_ = new AppTextField(notesText_, notesOptions);
  notes_->setObjectName(QStringLiteral("formFill:notes"));
  if (notes_->textEdit()) {
    // Room for two to four lines of text plus 12 for the frame: with a line spacing of 20 the box
    // is between 52 and 92 high.
    const int line = notes_->textEdit()->fontMetrics().lineSpacing();
    notes_->textEdit()->setMinimumHeight(line * 2 + 12);
    notes_->textEdit()->setMaximumHeight(line * 4 + 12);
  }
  content->addWidget(notes_);
  content->addStretch(1);

  // The bottom bar: two equal buttons.
  auto* bar = new QWidget;
  bar->setObjectName(QStringLiteral("formFill:bar"));
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(12, 12, 12, 12);
  barRow->setSpacing(12);
  saveDraft_ = new OrvaneButton(
      OrvaneButton::Variant::outlined, QString(), [this] { pressSaveDraft(); }, AppIconKind::edit);
  saveDraft_->setObjectName(QStringLiteral("formFill:saveDraft"));
  complete_ = new OrvaneButton(
      OrvaneButton::Variant::filled, QString(), [this] { pressComplete(); }, AppIconKind::check);
  complete_->setObjectName(QStringLiteral("formFill:complete"));
  saveDraft_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  complete_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  barRow->addWidget(saveDraft_, 1);
  barRow->addWidget(complete_, 1);
  root->addWidget(bar);

  scrollAnimation_ = new QVariantAnimation(this);
  scrollAnimation_->setDuration(300);
  scrollAnimation_->setEasingCurve(QEasingCurve::OutCubic);
  // The animation runs over scroll bar positions, which scrollTo() sets as its start and end.
  connect(scrollAnimation_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& v) { scroller_->verticalScrollBar()->setValue(v.toInt()); });
  relabel();
}

// Called at the end of build() and again when the locale changes. It sets the texts that depend on
// language alone; those that depend on the state as well, such as the progress line and the
// "Required" errors, are left to render(), which is why it ends with that call.
void FormFillPage::relabel() {
  const bool persian = fa();
  const FormSubmission& s = cubit_->state().submission;
  header_->setTitle(persian ? s.titleFa : s.titleEn);
  // The window names the form, in the page's language.
  setWindowTitle(header_->titleLabel()->text());
  changedText_->setText(changedTemplateText(persian));
  signHere_->setText(pickText(persian, u"Sign here", u"اینجا امضا کنید"));
  signer_->setLabel(pickText(persian, u"Signer name", u"نام امضاکننده"));
  for (int i = 0; i < relations_.size(); ++i) relations_[i]->setText(relationLabel(kRelations[i]));
  onFile_->setText(pickText(persian, u"Signature on file", u"امضا ثبت شده است"));
  padNote_->setText(pickText(
      persian, u"The signature is kept only when the form is completed. Saving a draft does not keep it.",
      u"امضا فقط هنگام تکمیل فرم نگه داشته می‌شود. ذخیرهٔ پیش‌نویس امضا را نگه نمی‌دارد."));
  clearPad_->setText(pickText(persian, u"Clear", u"پاک کردن"));
  notes_->setLabel(pickText(persian, u"Notes", u"یادداشت‌ها"));
  saveDraft_->setText(pickText(persian, u"Save draft", u"ذخیرهٔ پیش‌نویس"));
  complete_->setText(pickText(persian, u"Complete & sign", u"تکمیل و امضا"));
  render(cubit_->state());
}

void FormFillPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The test of header_ passes over a locale change that arrives before the page has its widgets.
  if (event->type() == QEvent::LocaleChange && header_) relabel();
}

// Called for each new state, after a change of language, and by runGuarded() when busy_ changes.
// It sets both sides of each condition, shown and hidden, enabled and disabled, so it can run any
// number of times and in any order of states.
void FormFillPage::render(const FormFillState& state) {
  const bool persian = fa();
  const FormSubmission& s = state.submission;
  const QLocale locale = this->locale();
  // Input is closed while a save runs and opens again when the state that ends the save arrives.
  const bool readOnly = state.saving;

  // The request tells of a template change found before the page opened, the state of one taken
  // over while it was open.
  changedCard_->setVisible(request_.templateUpdated || state.templateUpdated);

  int answerableCount = 0;
  bool gates = false;
  for (const FormFieldDef& f : s.fields) {
    if (answerable(f)) ++answerableCount;
    if (f.gatesCompletion()) gates = true;
  }
  progressBox_->setVisible(answerableCount > 0);
  // A form with nothing to answer hides the box, and its bar and lines are left untouched.
  if (answerableCount > 0) {
    const double ratio = state.progress();
    progressBar_->setValue(ratio);
    // Rounded, because the product can fall just short of a whole number: a ratio of 3/7 times 7
    // must show 3, and cutting off the fraction could show 2.
    const int answered = int(std::lround(ratio * answerableCount));
    const QString line = QString::number(answered) + pickText(persian, u" of ", u" از ") +
                         QString::number(answerableCount) + pickText(persian, u" answered", u" پاسخ داده شد");
    progressLine_->setText(localizeDigits(line, persian));
    // Without a question that gates completion the line stays hidden, or it would announce that
    // all required questions are answered where there are none.
    requiredLine_->setVisible(gates);
    const QList<FormFieldDef> missing = state.missing();
    if (missing.isEmpty()) {
      requiredLine_->setText(pickText(persian, u"All required questions answered",
                                      u"همهٔ پرسش‌های الزامی پاسخ داده شد"));
      requiredLine_->setColorRole(&OrvaneColors::brandDeep);
    } else {
      requiredLine_->setText(locale.toString(int(missing.size())) +
                             pickText(persian, u" required left", u" پرسش الزامی مانده"));
      requiredLine_->setColorRole(&OrvaneColors::inkSoft);
    }
  }

  // The inputs take the answers in place; nothing is rebuilt.
  for (int i = 0; i < s.fields.size() && i < inputs_.size(); ++i) {
    FormFieldInput* input = inputs_.at(i);
    if (!input) continue;
    input->setValue(answerOf(s.answers, s.fields.at(i)));
    input->setShowErrors(state.showErrors);
    input->setReadOnly(readOnly);
  }

  // Signer errors wait for the first refused completion and do not show on a form that needs no
  // signature.
  const bool signerErrors = state.showErrors && s.requiresSignature;
  // A name of spaces alone counts as blank.
  const bool nameBlank = !s.signerName || s.signerName->trimmed().isEmpty();
  signer_->setErrorText(signerErrors && nameBlank ? std::optional<QString>(pickText(persian, u"Required", u"الزامی"))
                                                  : std::nullopt);
  signer_->setFieldEnabled(!readOnly);
  signingAs_->setText(pickText(persian, u"Signing as", u"امضا به‌عنوان") +
                      (s.requiresSignature ? QStringLiteral(" *") : QString()));
  for (int i = 0; i < relations_.size(); ++i) {
    // signerRelation is optional: while none is chosen no chip matches and all stay outlined.
    const bool chosen = s.signerRelation == kRelations[i];
    relations_[i]->setVariant(chosen ? OrvaneButton::Variant::tonal : OrvaneButton::Variant::outlined);
    relations_[i]->setEnabled(!readOnly);
  }
  relationError_->setText(pickText(persian, u"Required", u"الزامی"));
  relationError_->setVisible(signerErrors && !s.signerRelation);
  // Either one is enough: a picture still waiting for its upload has a path on this device but no
  // link yet.
  onFile_->setVisible((s.signatureUrl && !s.signatureUrl->isEmpty()) ||
                      (s.signaturePath && !s.signaturePath->isEmpty()));
  clearPad_->setEnabled(!readOnly);
  pad_->setEnabled(!readOnly);
  notes_->setFieldEnabled(!readOnly);

  // busy_ covers the whole action behind a button, state.saving only the cubit's save. Either one
  // closes the bar, so a second press cannot start in the moments before or after the save.
  const bool barBusy = busy_ || state.saving;
  saveDraft_->setEnabled(!barBusy);
  complete_->setBusy(barBusy);
  complete_->setEnabled(!barBusy);
}

void FormFillPage::onSignature() {
  // An emptied pad is not an edit. This lets the page clear the signature itself, after a template
  // change or a change on another device, without marking the form as changed.
  if (!isVisible() || signature_->isEmpty()) return;
  cubit_->signatureChanged();
}

void FormFillPage::scrollTo(QWidget* target) {
  // Accepts null, which is what a guarded pointer holds once its widget is gone, and passes over a
  // target that is hidden.
  if (!target || !target->isVisibleTo(scroller_->widget())) return;
  lastScrollTarget_ = target;
  // Measured within the scrolled content, so the result does not depend on how far the page is
  // scrolled now.
  const int y = target->mapTo(scroller_->widget(), QPoint(0, 0)).y();
  // Leaves a tenth of the visible height above the target. With y = 900 and a viewport of 600 that
  // gives 840, or 700 if the bar ends there; y = 30 gives -30 and is raised to 0.
  const int wanted =
      std::clamp(y - int(scroller_->viewport()->height() * 0.1), 0, scroller_->verticalScrollBar()->maximum());
  // A scroll still running is stopped first, and the new one starts from where the bar stands,
  // without a jump.
  scrollAnimation_->stop();
  scrollAnimation_->setStartValue(scroller_->verticalScrollBar()->value());
  scrollAnimation_->setEndValue(wanted);
  scrollAnimation_->start();
}

// The result is true after a save and false when the changes are dropped or the form was ended
// elsewhere. left_ is set first: with it confirmLeaving() agrees without asking, and the notices
// for a form completed or removed elsewhere stay silent.
void FormFillPage::leaveWith(const QVariant& result) {
  left_ = true;
  Q_EMIT finished(result);
  header_->leave(result);
}

QCoro::Task<bool> FormFillPage::confirmLeaving() {
  if (left_ || !cubit_->state().dirty) co_return true;
  QPointer<FormFillPage> self(this);
  const bool persian = fa();
  const std::optional<int> answer = co_await askQuestion(
      this, QStringLiteral("formFill:leave"),
      pickText(persian, u"Discard your changes to this form?", u"تغییرهای این فرم نادیده گرفته شود؟"), QString(),
      {{pickText(persian, u"Keep editing", u"ادامهٔ ویرایش"), QStringLiteral("formFill:keepEditing")},
       {pickText(persian, u"Discard", u"نادیده بگیر"), QStringLiteral("formFill:discard"), true}});
  // The answer is the index of the button: 0 keeps editing, 1 discards. No answer at all also
  // keeps the page open, as does the page having gone while the question was up.
  if (!self || answer != 1) co_return false;
  // Discarding leaves with false, once this refusal has returned.
  left_ = true;
  // Refusing and then leaving through leaveWith() makes sure that finished(false) is sent. With
  // this as the context, the call is dropped if the page is destroyed first.
  QTimer::singleShot(0, this, [this] { leaveWith(false); });
  co_return false;
}

void FormFillPage::guarded(std::function<QCoro::Task<>()> action) {
  // A press during a running action is dropped, not queued.
  if (busy_) return;
  startDetached(runGuarded(std::move(action)), kFormFillPageTag, QStringLiteral("bottom bar"));
}

// Takes the action by value, so the function object lives in this coroutine's frame for as long as
// the action runs.
QCoro::Task<> FormFillPage::runGuarded(std::function<QCoro::Task<>()> action) {
  QPointer<FormFillPage> self(this);
  // Set before the first wait, so guarded() turns away a second press. busy_ is not part of the
  // cubit's state and no signal follows its change, hence the calls to render() here and at the
  // end.
  busy_ = true;
  render(cubit_->state());
  try {
    co_await action();
  } catch (const std::exception&) {
    if (self) showAppError(this, std::current_exception());
  }
  // The action may have left the page and the page may be gone, so nothing of it is touched before
  // this check.
  if (!self) co_return;
  busy_ = false;
  render(cubit_->state());
}

void FormFillPage::pressSaveDraft() {
  // A plain lambda that hands back the member's own task: the waiting coroutine holds the page
  // pointer itself and does not lean on the lambda's captures.
  guarded([this]() -> QCoro::Task<> { return saveDraftNow(); });
}

void FormFillPage::pressComplete() {
  guarded([this]() -> QCoro::Task<> { return completeNow(); });
}

QCoro::Task<> FormFillPage::saveDraftNow() {
  QPointer<FormFillPage> self(this);
  // Read before the wait, since the pad can be cleared while the save runs. It only chooses the
  // notice: the strokes are not passed to saveDraft().
  const bool drawn = !signature_->isEmpty();
  const bool ok = co_await cubit_->saveDraft();
  if (!self) co_return;
  const bool persian = fa();
  if (ok) {
    showAppNotice(
        this,
        drawn
            ? pickText(
                  persian,
                  u"Draft saved. The signature was not kept: it is taken when the form is "
                  u"completed.",
                  u"پیش‌نویس ذخیره شد. امضا نگه داشته نشد؛ امضا هنگام تکمیل فرم گرفته می‌شود.")
            : pickText(persian, u"Draft saved", u"پیش‌نویس ذخیره شد"));
    // An edit made while the save ran is still unsaved: the page stays.
    if (!cubit_->state().dirty) leaveWith(true);
    co_return;
  }
  refused(cubit_->state());
}

QCoro::Task<> FormFillPage::completeNow() {
  QPointer<FormFillPage> self(this);
  // Asked for at each press, so the form is compared with the template of this moment and not with
  // that of the page's opening.
  const std::optional<FormTemplate> current =
      request_.currentTemplate ? request_.currentTemplate() : std::optional<FormTemplate>();
  // Comes before the checks and the save, so that nobody signs questions that have just changed.
  // The completion stops here with the new wording on show; the pad is emptied and the button has
  // to be pressed again.
  if (cubit_->rebaseOnto(current)) {
    signature_->clear();
    showAppNotice(this, changedTemplateText(fa()));
    // Waits for the next turn of the event loop, as the card with the notice may only just have
    // entered the column.
    QTimer::singleShot(0, this, [this] { scrollTo(top_); });
    co_return;
  }
  const QString language = QLocale::languageToCode(locale().language());
  // An empty pad gives no picture at all, which leaves it to complete() to accept a signature
  // already on record or to refuse.
  const std::optional<QByteArray> png = signature_->isEmpty() ? std::nullopt : signature_->exportPng();
  const bool ok = co_await cubit_->complete(language, png);
  if (!self) co_return;
  if (ok) {
    showAppNotice(this, pickText(fa(), u"Form signed", u"فرم امضا شد"));
    if (!cubit_->state().dirty) leaveWith(true);
    co_return;
  }
  refused(cubit_->state());
}

void FormFillPage::refused(const FormFillState& state) {
  const bool persian = fa();
  // blocked is looked at first because both can be set: a form already completed elsewhere carries
  // an error too, and only its own notice should appear. With neither set nothing is said.
  if (!state.blocked) {
    if (state.error) showAppError(this, state.error);
    return;
  }
  switch (*state.blocked) {
    case FormCompletionBlock::missingAnswers: {
      const FormSubmission& s = state.submission;
      const QList<FormFieldDef> missing = missingRequired(s.fields, s.answers);
      if (missing.isEmpty()) return;
      const FormFieldDef& first = missing.first();
      // With two questions open this reads "Answer the required questions first. 2 left. Next: "
      // followed by the label of the first one.
      showAppNotice(this, pickText(persian, u"Answer the required questions first.",
                                   u"اول به پرسش‌های الزامی پاسخ دهید.") +
                              u' ' + locale().toString(int(missing.size())) +
                              pickText(persian, u" left. Next: ", u" پرسش مانده. بعدی: ") +
                              (persian ? first.labelFa : first.labelEn));
      // Finds the question's place by key, as inputs_ goes by index. If there is no match or no
      // input the target stays null and the page does not scroll.
      int index = -1;
      for (int i = 0; i < s.fields.size(); ++i)
        if (s.fields.at(i).key == first.key) index = i;
      QWidget* target = index >= 0 && index < inputs_.size() ? inputs_.at(index) : nullptr;
      // Held by a guarded pointer, as the input could be destroyed before the scroll runs.
      QTimer::singleShot(0, this, [this, target = QPointer<QWidget>(target)] { scrollTo(target); });
      return;
    }
    case FormCompletionBlock::missingSignature:
      showAppNotice(this, pickText(persian, u"Please sign before saving.", u"لطفاً پیش از ذخیره امضا کنید."));
      QTimer::singleShot(0, this, [this] { scrollTo(pad_); });
      return;
    case FormCompletionBlock::missingSigner:
      showAppNotice(
          this,
          pickText(
              persian, u"Say who is signing: enter their name and choose how they relate to the patient.",
              u"بگویید چه کسی امضا می‌کند: نامش را بنویسید و نسبتش با بیمار را انتخاب کنید."));
      // Aims at the heading, which stands above both the name and the relation chips, since either
      // may be the one missing.
      QTimer::singleShot(0, this, [this] { scrollTo(signHere_); });
      return;
    case FormCompletionBlock::changedElsewhere:
      // Told as the page took the form as it stands now.
      return;
    // Does nothing if the cubit's signal has already told of it and the page is leaving.
    case FormCompletionBlock::alreadyCompleted: showCompletedElsewhere(); return;
  }
}

// The cubit sends this after the merged state, so the answers and fields read here are already the
// new ones.
void FormFillPage::showChangedElsewhere(const QStringList& keys) {
  // A signature drawn over what the form said before is not one over what it says now.
  signature_->clear();
  const bool persian = fa();
  const FormSubmission& s = cubit_->state().submission;
  QStringList named;
  for (const QString& key : keys) {
    // The cubit's own key for the notes, which are not among the questions and get their name
    // here.
    if (key == u"notes") {
      named << pickText(persian, u"Notes", u"یادداشت‌ها");
      continue;
    }
    for (const FormFieldDef& f : s.fields)
      if (f.key == key) named << (persian ? f.labelFa : f.labelEn);
  }
  // Changed notes alone give " (Notes)". Keys that match no question on the form add no name, and
  // with no names at all the brackets are left out too.
  const QString what = named.isEmpty()
                           ? QString()
                           : pickText(persian, u" (", u" (") + named.join(pickText(persian, u", ", u"، ")) + u')';
  showAppNotice(
      this,
      pickText(persian, u"This form was changed on another device", u"این فرم در دستگاهی دیگر تغییر کرد") + what +
          pickText(
              persian, u". It now shows the form as it stands: check it with the patient and sign again.",
              u". اکنون فرم همان‌گونه که هست نمایش داده می‌شود؛ آن را با بیمار بررسی کنید و دوباره امضا بگیرید."));
  // Each changed answer shows as the other device left it, in place of what its box held.
  QWidget* first = nullptr;
  for (int i = 0; i < s.fields.size() && i < inputs_.size(); ++i)
    if (FormFieldInput* input = inputs_.at(i); input && keys.contains(s.fields.at(i).key)) {
      input->replaceValue(answerOf(s.answers, s.fields.at(i)));
      // The first in the order of the form, not of keys, so the page scrolls to the topmost
      // change.
      if (!first) first = input;
    }
  if (first) QTimer::singleShot(0, this, [this, target = QPointer<QWidget>(first)] { scrollTo(target); });
}

void FormFillPage::showCompletedElsewhere() {
  // Both the cubit's signal and refused() lead here; the second call finds left_ set and adds no
  // second notice.
  if (left_) return;
  showAppNotice(
      this,
      pickText(
          fa(), u"This form was already signed on another device, so your changes were not saved.",
          u"این فرم پیش‌تر در دستگاه دیگری امضا شده است؛ تغییرهای شما ذخیره نشد."));
  leaveWith(false);
}

void FormFillPage::showRemovedElsewhere() {
  // Also silences the notice when the page is already leaving for another reason, such as the
  // member's own discard.
  if (left_) return;
  showAppNotice(this, pickText(fa(), u"This form was removed on another device, so your changes were not saved.",
                               u"این فرم در دستگاهی دیگر حذف شد؛ تغییرهای شما ذخیره نشد."));
  leaveWith(false);
}

// Null for a key that has no input.
FormFieldInput* FormFillPage::inputOf(const QString& key) const { return inputByKey_.value(key); }
QString FormFillPage::progressText() const { return progressLine_->text(); }
QString FormFillPage::requiredText() const {
  // Asks whether the line would show within the page, so the answer holds even while the page
  // itself is not on screen.
  return requiredLine_->isVisibleTo(this) ? requiredLine_->text() : QString();
}
bool FormFillPage::showsProgress() const { return progressBox_->isVisibleTo(this); }
bool FormFillPage::showsChangedNotice() const { return changedCard_->isVisibleTo(this); }
bool FormFillPage::showsSignatureOnFile() const { return onFile_->isVisibleTo(this); }
QString FormFillPage::signerError() const { return signer_->shownError(); }
QString FormFillPage::relationError() const {
  return relationError_->isVisibleTo(this) ? relationError_->text() : QString();
}
OrvaneButton* FormFillPage::relationChip(FormSignerRelation relation) const {
  for (int i = 0; i < relations_.size(); ++i)
    if (kRelations[i] == relation) return relations_[i];
  return nullptr;
}
QWidget* FormFillPage::signerHeading() const { return signHere_; }

}  // namespace qiv
