/*
 * Runs two modal dialogs for form questions, one that edits a whole question and one that adds a
 * choice to it. A question comes in as an optional FormFieldDef and is copied into the widgets;
 * submit() gathers them into a QuestionEdits, and finishQuestion answers with a finished field or
 * a problem to show. Choices are kept in options_ rather than in widgets, so a change to that list
 * has to be followed by drawChoices(). Construction leaves most texts empty and retranslate()
 * writes them, again on each language change. edit() and addOption() are coroutines that open a
 * dialog, wait for its end and check that it still exists before reading it.
 */
#include "presentation/features/forms/form_field_editor_sheet.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "domain/forms/form_labels.h"
#include "presentation/features/clinical_notes/detail_header.h"
#include "uikit/components/app_card.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/dialog_look.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/theme/glass_sheet.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kSheetTag = QStringLiteral("FormTemplates");

// Handed out by reference so that edit() can store into it and current() can read it. The QPointer
// turns null by itself when the sheet is destroyed, so no step has to reset it. It holds one
// sheet: a later edit() takes the place of an earlier one.
QPointer<FormFieldEditorSheet>& openSheet() {
  static QPointer<FormFieldEditorSheet> sheet;
  return sheet;
}

// The direction is that of the language typed into the box, not that of the app, so a Persian box
// runs right to left on an English screen too.
QLineEdit* oneLine(Qt::LayoutDirection direction) {
  auto* edit = new QLineEdit;
  edit->setLayoutDirection(direction);
  // Absolute: Qt mirrors a plain right under a right-to-left line, to the left.
  edit->setAlignment(Qt::AlignAbsolute | (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
  return edit;
}

QPlainTextEdit* severalLines(Qt::LayoutDirection direction) {
  auto* edit = new QPlainTextEdit;
  edit->setLayoutDirection(direction);
  // Tab moves on to the next field instead of being typed into the text, so the form can be walked
  // through by keyboard.
  edit->setTabChangesFocus(true);
  return edit;
}

// Height is the font's line spacing times the lines, plus 16 pixels of room. With a spacing of 20,
// two lines give 56 and six give 136. The font is read at the time of the call, so a later font
// change does not resize the box.
void setLines(QPlainTextEdit* edit, int lines) {
  const int line = QFontMetrics(edit->font()).lineSpacing();
  edit->setFixedHeight(line * lines + 16);
}

// The context is used for its theme colour and does not become the parent; the layout the label is
// added to takes care of that. The label starts hidden so that it takes no room before there is
// something to say.
QLabel* errorLabel(QWidget* context) {
  auto* label = new QLabel;
  label->setWordWrap(true);
  label->setStyleSheet(QStringLiteral("color: %1;").arg(OrvaneThemeX::mc(context).danger.name()));
  label->hide();
  return label;
}

// The field under its caption; the caption's words are set by the caller.
QLabel* addLabelled(QVBoxLayout* into, QWidget* field) {
  auto* caption = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkSoft);
  caption->setObjectName(QStringLiteral("form-caption"));
  // The buddy link tells assistive tools which field the caption names; standing next to each
  // other in the layout does not.
  caption->setBuddy(field);
  into->addWidget(caption);
  into->addWidget(field);
  return caption;
}

QString writeTheChoice(bool fa) { return pickText(fa, u"Write the choice.", u"متن گزینه را بنویسید."); }

bool relabels(const QEvent* event) {
  return event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange;
}

// An empty text hides the label, so callers clear an old message by passing an empty string.
void showError(QLabel* label, const QString& text) {
  label->setText(text);
  label->setVisible(!text.isEmpty());
}

}  // namespace

// ---------------------------------------------------------------- one choice

FormOptionDialog::FormOptionDialog(QSet<QString> taken, QWidget* parent) : QDialog(parent), taken_(std::move(taken)) {
  setObjectName(QStringLiteral("form-option-dialog"));
  followScreen(this, parent);
  applyDialogLook(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  title_ = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink);
  title_->setObjectName(QStringLiteral("form-option-title"));
  column->addWidget(title_);
  en_ = oneLine(Qt::LeftToRight);
  fa_ = oneLine(Qt::RightToLeft);
  enCaption_ = addLabelled(column, en_);
  enCaption_->setObjectName(QStringLiteral("form-option-caption-en"));
  faCaption_ = addLabelled(column, fa_);
  faCaption_->setObjectName(QStringLiteral("form-option-caption-fa"));
  error_ = errorLabel(this);
  column->addWidget(error_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  cancel_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), [this] { reject(); });
  cancel_->setObjectName(QStringLiteral("form-option-cancel"));
  buttons->addWidget(cancel_);
  // Made last of the widgets, because changeEvent() takes a non-null done_ as the sign that all
  // the others exist. The other widget pointers have no starting value, so writing to them earlier
  // would be undefined.
  done_ = new OrvaneButton(OrvaneButton::Variant::filled, QString(), [this] { submit(); });
  done_->setObjectName(QStringLiteral("form-option-done"));
  buttons->addWidget(done_);
  column->addLayout(buttons);
  retranslate();
  fitInWindow(this, QSize(420, 300));
}

void FormOptionDialog::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // The dialog takes its parent's language before its parts are made.
  if (done_ && relabels(event)) retranslate();
}

void FormOptionDialog::retranslate() {
  const bool persian = AppDate::isFa(this);
  setWindowTitle(pickText(persian, u"Add choice", u"افزودن گزینه"));
  title_->setText(windowTitle());
  enCaption_->setText(pickText(persian, u"Text (English)", u"متن (انگلیسی)"));
  faCaption_->setText(pickText(persian, u"Text (Persian)", u"متن (فارسی)"));
  // The message is rebuilt from missingText_ rather than from what the label holds, so an error
  // already on screen changes language with the rest.
  showError(error_, missingText_ ? writeTheChoice(persian) : QString());
  cancel_->setText(pickText(persian, u"Cancel", u"انصراف"));
  done_->setText(pickText(persian, u"Done", u"انجام شد"));
}

// Only the English half is tested once bothLanguages() has run on the two texts. If that half is
// empty the dialog stays open with its message.
void FormOptionDialog::submit() {
  const auto [en, persian] = bothLanguages(en_->text(), fa_->text());
  missingText_ = en.isEmpty();
  if (missingText_) {
    showError(error_, writeTheChoice(AppDate::isFa(this)));
    return;
  }
  // Set before accept(), since addOption() reads option() once the dialog has ended. A cancelled
  // dialog leaves it empty.
  option_ = FormFieldOption{optionValueFor(en, taken_), en, persian};
  accept();
}

// ---------------------------------------------------------------- the sheet

FormFieldEditorSheet::FormFieldEditorSheet(std::optional<FormFieldDef> field, QSet<QString> takenKeys, QWidget* parent)
    : QDialog(parent), editing_(std::move(field)), taken_(std::move(takenKeys)) {
  setObjectName(QStringLiteral("form-field-editor-sheet"));
  followScreen(this, parent);
  applyDialogLook(this);
  const bool persian = fa();
  // A new question starts from a default FormFieldDef, so adding and editing share one path below.
  // editing_ itself stays empty for a new one, and that is what chooses the title.
  const FormFieldDef start = editing_.value_or(FormFieldDef{});
  options_ = start.options;

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // Only the body scrolls. The buttons go into the outer layout under it, so Cancel and Done stay
  // in reach however many choices there are.
  auto* scroller = new QScrollArea;
  scroller->setWidgetResizable(true);
  scroller->setFrameShape(QFrame::NoFrame);
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(8);
  scroller->setWidget(body);
  outer->addWidget(scroller, 1);

  title_ = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink);
  title_->setObjectName(QStringLiteral("form-field-title"));
  column->addWidget(title_);
  type_ = new QComboBox;
  type_->setObjectName(QStringLiteral("form-field-type"));
  // Each entry carries the number of its enum value as data. type() reads that data, so the
  // visible text can be translated without affecting the type picked.
  for (const auto& entry : EnumCodes<FormFieldType>::entries)
    type_->addItem(formFieldTypeLabel(entry.value, persian), int(entry.value));
  type_->setCurrentIndex(type_->findData(int(start.type)));
  // Captions are collected with both wordings so that retranslate() can set them in one loop.
  // Keeping raw pointers to the words is fine because string literals live as long as the program.
  captions_.append({addLabelled(column, type_), u"Type", u"نوع"});
  oneLanguage_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted);
  oneLanguage_->setObjectName(QStringLiteral("form-field-one-language"));
  oneLanguage_->setWordWrap(true);
  column->addWidget(oneLanguage_);
  labelEn_ = severalLines(Qt::LeftToRight);
  labelFa_ = severalLines(Qt::RightToLeft);
  labelEn_->setPlainText(start.labelEn);
  labelFa_->setPlainText(start.labelFa);
  captions_.append({addLabelled(column, labelEn_), u"Text (English)", u"متن (انگلیسی)"});
  captions_.append({addLabelled(column, labelFa_), u"Text (Persian)", u"متن (فارسی)"});

  // Both hints share one widget, so showType() hides the boxes and their captions in one call. The
  // answer settings and the choices below are grouped for the same reason.
  hints_ = new QWidget;
  auto* hints = new QVBoxLayout(hints_);
  hints->setContentsMargins(0, 0, 0, 0);
  helpEn_ = oneLine(Qt::LeftToRight);
  helpFa_ = oneLine(Qt::RightToLeft);
  helpEn_->setText(start.helpEn);
  helpFa_->setText(start.helpFa);
  captions_.append({addLabelled(hints, helpEn_), u"Hint (English)", u"راهنما (انگلیسی)"});
  captions_.append({addLabelled(hints, helpFa_), u"Hint (Persian)", u"راهنما (فارسی)"});
  column->addWidget(hints_);

  answerBox_ = new QWidget;
  auto* answer = new QVBoxLayout(answerBox_);
  answer->setContentsMargins(0, 4, 0, 0);
  required_ = new QCheckBox;
  required_->setChecked(start.required);
  answer->addWidget(required_);
  prefill_ = new QComboBox;
  prefill_->setObjectName(QStringLiteral("form-field-prefill"));
  // The empty key stands for no automatic filling. Its text is written by retranslate().
  prefill_->addItem(QString(), QString());
  for (const QString& key : formPrefillKeys()) prefill_->addItem(formPrefillLabel(key, persian), key);
  // Without an entry of its own, a key that formPrefillKeys() does not list would fall to index 0
  // below, and Done would then pass on an empty prefill in its place.
  if (!start.prefill.isEmpty() && prefill_->findData(start.prefill) < 0)
    prefill_->addItem(formPrefillLabel(start.prefill, persian), start.prefill);  // a key kept as it was stored
  prefill_->setCurrentIndex(std::max(0, prefill_->findData(start.prefill)));
  captions_.append({addLabelled(answer, prefill_), u"Fill in automatically from", u"پرشدن خودکار از"});
  column->addWidget(answerBox_);

  choicesBox_ = new QWidget;
  auto* choices = new QVBoxLayout(choicesBox_);
  choices->setContentsMargins(0, 8, 0, 0);
  choices->setSpacing(6);
  auto* choicesHead = new QHBoxLayout;
  auto* choicesTitle = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::ink);
  choicesTitle->setObjectName(QStringLiteral("form-caption"));
  choicesHead->addWidget(choicesTitle, 1);
  captions_.append({choicesTitle, u"Choices", u"گزینه‌ها"});
  // A click handler cannot wait for a coroutine, so addOption() is started as a detached task.
  addChoice_ = new OrvaneButton(
      OrvaneButton::Variant::text, QString(),
      [this] { startDetached(addOption(), kSheetTag, QStringLiteral("add a choice")); }, AppIconKind::add);
  addChoice_->setObjectName(QStringLiteral("form-field-add-choice"));
  choicesHead->addWidget(addChoice_);
  choices->addLayout(choicesHead);
  // The cards get a layout to themselves because drawChoices() empties it completely; the heading
  // and the add button must stay outside.
  auto* cardsBox = new QWidget;
  choiceCards_ = new QVBoxLayout(cardsBox);
  choiceCards_->setContentsMargins(0, 0, 0, 0);
  choiceCards_->setSpacing(6);
  choices->addWidget(cardsBox);
  column->addWidget(choicesBox_);

  error_ = errorLabel(this);
  column->addWidget(error_);
  column->addStretch(1);

  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(20, 8, 20, 16);
  cancel_ = new OrvaneButton(OrvaneButton::Variant::outlined, QString(), [this] { reject(); });
  cancel_->setObjectName(QStringLiteral("form-field-cancel"));
  done_ = new OrvaneButton(OrvaneButton::Variant::filled, QString(), [this] { submit(); });
  done_->setObjectName(QStringLiteral("form-field-done"));
  buttons->addWidget(cancel_, 1);
  buttons->addWidget(done_, 1);
  outer->addLayout(buttons);

  // Connected after the starting type is chosen. Filling the combo box also changes its index, and
  // showType() would then touch boxes that did not exist yet. The call below does the first pass
  // instead.
  connect(type_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index >= 0) showType();  // a cleared choice keeps the type
  });
  showType();
  // Also draws the stored choices for the first time, as retranslate() ends in drawChoices().
  retranslate();
}

bool FormFieldEditorSheet::fa() const { return AppDate::isFa(this); }

void FormFieldEditorSheet::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // The sheet takes its parent's language before its parts are made.
  if (done_ && relabels(event)) retranslate();
}

void FormFieldEditorSheet::retranslate() {
  const bool persian = fa();
  title_->setText(editing_ ? pickText(persian, u"Edit question", u"ویرایش پرسش")
                           : pickText(persian, u"Add question", u"افزودن پرسش"));
  for (const Caption& c : std::as_const(captions_)) c.label->setText(pickText(persian, c.en, c.fa));
  // The kinds and the fillers offered keep their order, and the one picked.
  for (int i = 0; i < type_->count(); ++i)
    type_->setItemText(i, formFieldTypeLabel(FormFieldType(type_->itemData(i).toInt()), persian));
  // Entries are told apart by their key, not by their text or position: the empty key gets the
  // wording for no filling, the others their label.
  for (int i = 0; i < prefill_->count(); ++i) {
    const QString key = prefill_->itemData(i).toString();
    prefill_->setItemText(i, key.isEmpty() ? pickText(persian, u"Don't fill automatically", u"خودکار پر نشود")
                                           : formPrefillLabel(key, persian));
  }
  oneLanguage_->setText(pickText(
      persian, u"One language is enough: a box left empty shows the other language's text.",
      u"یک زبان کافی است؛ کادر خالی، متن زبان دیگر را نشان می‌دهد."));
  required_->setText(pickText(persian, u"Required to complete", u"برای تکمیل الزامی است"));
  addChoice_->setText(pickText(persian, u"Add choice", u"افزودن گزینه"));
  showProblem();
  cancel_->setText(pickText(persian, u"Cancel", u"انصراف"));
  done_->setText(pickText(persian, u"Done", u"انجام شد"));
  // The cards hold their text in one language, so they are made anew.
  drawChoices();
}

// An empty problem_ equals neither value, so the text stays empty and the label is hidden. Both
// submit() and retranslate() come through here, which keeps one wording for a problem.
void FormFieldEditorSheet::showProblem() {
  const bool persian = fa();
  QString text;
  if (problem_ == QuestionProblem::noText)
    text = pickText(persian, u"Write the question text.", u"متن پرسش را بنویسید.");
  if (problem_ == QuestionProblem::tooFewChoices)
    text = pickText(persian, u"Add at least two choices.", u"دست‌کم دو گزینه اضافه کنید.");
  showError(error_, text);
}

FormFieldType FormFieldEditorSheet::type() const { return FormFieldType(type_->currentData().toInt()); }

// Parts are hidden, not emptied, so switching the type and back finds them as they were. A
// statement gets six-line boxes and neither hints nor answer settings; a section keeps its hints
// but has no answer settings; the other types show both. The choices follow takesChoices() alone.
void FormFieldEditorSheet::showType() {
  const FormFieldType t = type();
  const bool statement = t == FormFieldType::statement;
  setLines(labelEn_, statement ? 6 : 2);
  setLines(labelFa_, statement ? 6 : 2);
  hints_->setVisible(!statement);
  answerBox_->setVisible(t != FormFieldType::section && !statement);
  choicesBox_->setVisible(takesChoices(t));
}

QStringList FormFieldEditorSheet::choiceLabels() const {
  QStringList out;
  const bool persian = fa();
  for (const FormFieldOption& o : options_) out << (persian ? o.labelFa : o.labelEn);
  return out;
}

// takeAt() hands over the layout item, so both the widget and the item are deleted here. The old
// cards die at once, which is why this must not run from inside the click of a button on one of
// them.
void FormFieldEditorSheet::drawChoices() {
  while (QLayoutItem* item = choiceCards_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const bool persian = fa();
  for (int i = 0; i < options_.size(); ++i) {
    const QString text = persian ? options_[i].labelFa : options_[i].labelEn;
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(8, 2, 4, 2);
    auto* label = new QLabel(text);
    label->setLayoutDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    // Alignment is read against the text's own direction. A Persian choice on a left-to-right
    // sheet gets trailing, which for right-to-left text is the left edge, where the English
    // choices start as well.
    label->setAlignment(text.isRightToLeft() == (layoutDirection() == Qt::RightToLeft) ? Qt::AlignLeading
                                                                                       : Qt::AlignTrailing);
    line->addWidget(label, 1);
    // The index is fixed when the card is drawn and counts in options_ as it stands now, so cards
    // have to be redrawn after the list changes.
    auto* remove = new OrvaneButton(OrvaneButton::Variant::text, pickText(persian, u"Remove", u"حذف"),
                                    [this, i] { removeChoice(i); });
    remove->setObjectName(QStringLiteral("form-choice-remove"));
    line->addWidget(remove);
    choiceCards_->addWidget(new AppCard(row, {4, 4, 4, 4}));
  }
}

void FormFieldEditorSheet::removeChoice(int index) {
  if (index < 0 || index >= options_.size()) return;
  // The list shrinks at once, so choiceLabels() and submit() already leave the choice out while
  // its card waits for the redraw.
  options_.removeAt(index);
  // The card that asked goes: its button is inside it.
  QMetaObject::invokeMethod(
      this, [this] { drawChoices(); }, Qt::QueuedConnection);
}

QCoro::Task<> FormFieldEditorSheet::addOption() {
  // One choice dialog at a time. The QPointer is null again once the earlier dialog is deleted,
  // which lets the next click through.
  if (optionDialog_) co_return;
  // Collected anew at each opening, so the value of a choice removed since then is free again.
  QSet<QString> values;
  for (const FormFieldOption& o : options_) values.insert(o.value);
  // The sheet can be destroyed while the dialog is open. After the wait no member may be touched
  // until this pointer has been checked.
  QPointer<FormFieldEditorSheet> self(this);
  auto* dialog = new FormOptionDialog(values, this);
  optionDialog_ = dialog;
  QPointer<FormOptionDialog> alive(dialog);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->open();
  const int code = co_await dialogEnd(dialog);
  // Copied out before the dialog is scheduled for deletion. If the dialog went together with the
  // sheet, there is no choice.
  const std::optional<FormFieldOption> option = alive ? alive->option() : std::nullopt;
  if (alive) alive->deleteLater();
  if (!self || code != QDialog::Accepted || !option) co_return;
  options_.append(*option);
  drawChoices();
}

void FormFieldEditorSheet::submit() {
  const QuestionEdits edits{.labelEn = labelEn_->toPlainText(),
                            .labelFa = labelFa_->toPlainText(),
                            .helpEn = helpEn_->text(),
                            .helpFa = helpFa_->text(),
                            .type = type(),
                            .required = required_->isChecked(),
                            .prefill = prefill_->currentData().toString(),
                            .options = options_};
  const FinishedQuestion done = finishQuestion(edits, editing_, taken_);
  // Stored on success as well, where it is empty, so a message from an earlier try goes away.
  problem_ = done.problem;
  showProblem();
  if (problem_) return;
  // Has to be in place before accept(), because edit() reads result() after the sheet has ended.
  result_ = done.field;
  accept();
}

void FormFieldEditorSheet::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A sheet of most of the window's height, never all of it.
  if (QWidget* w = parentWidget() ? parentWidget()->window() : nullptr) {
    // Measured at showing time, from the window as it is then. A window 1000 high gives a limit of
    // 950 and a wished size of 560 by 850. A sheet without a parent skips this.
    setMaximumHeight(int(w->height() * 0.95));
    fitInWindow(this, QSize(560, int(w->height() * 0.85)), 0);
  }
}

FormFieldEditorSheet* FormFieldEditorSheet::current() { return openSheet(); }

// The field and the keys come by value, since a coroutine's reference arguments could be gone
// after a wait. The pointer to the page is used only before the wait.
QCoro::Task<std::optional<FormFieldDef>> FormFieldEditorSheet::edit(QWidget* over, std::optional<FormFieldDef> field,
                                                                    QSet<QString> takenKeys) {
  auto* sheet = new FormFieldEditorSheet(std::move(field), std::move(takenKeys), over);
  // Stored before open(), so current() finds the sheet as soon as it shows.
  openSheet() = sheet;
  closeWithPage(sheet, over);
  QPointer<FormFieldEditorSheet> alive(sheet);
  sheet->setWindowModality(Qt::WindowModal);
  sheet->open();
  const int code = co_await dialogEnd(sheet);
  std::optional<FormFieldDef> out;
  // The result is copied while the sheet still exists. A cancelled sheet, or one destroyed with
  // its page, leaves this empty.
  if (alive && code == QDialog::Accepted) out = alive->result();
  // Deletion is left to the event loop, as the sheet's own closing may still be running further up
  // the stack.
  if (alive) alive->deleteLater();
  co_return out;
}

}  // namespace qiv
