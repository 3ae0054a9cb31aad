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
#include "uikit/theme/orvane_theme_x.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kSheetTag = QStringLiteral("FormTemplates");

QPointer<FormFieldEditorSheet>& openSheet() {
  static QPointer<FormFieldEditorSheet> sheet;
  return sheet;
}

QLineEdit* oneLine(Qt::LayoutDirection direction) {
  auto* edit = new QLineEdit;
  edit->setLayoutDirection(direction);
  edit->setAlignment(direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
  return edit;
}

QPlainTextEdit* severalLines(Qt::LayoutDirection direction) {
  auto* edit = new QPlainTextEdit;
  edit->setLayoutDirection(direction);
  edit->setTabChangesFocus(true);
  return edit;
}

void setLines(QPlainTextEdit* edit, int lines) {
  const int line = QFontMetrics(edit->font()).lineSpacing();
  edit->setFixedHeight(line * lines + 16);
}

QLabel* errorLabel(QWidget* context) {
  auto* label = new QLabel;
  label->setWordWrap(true);
  label->setStyleSheet(QStringLiteral("color: %1;").arg(OrvaneThemeX::mc(context).danger.name()));
  label->hide();
  return label;
}

void addLabelled(QVBoxLayout* into, const QString& label, QWidget* field) {
  auto* caption = new ThemedLabel(label, &OrvaneText::small, &OrvaneColors::inkSoft);
  caption->setBuddy(field);
  into->addWidget(caption);
  into->addWidget(field);
}

void showError(QLabel* label, const QString& text) {
  label->setText(text);
  label->setVisible(!text.isEmpty());
}

}  // namespace

// ---------------------------------------------------------------- one choice

FormOptionDialog::FormOptionDialog(QSet<QString> taken, QWidget* parent) : QDialog(parent), taken_(std::move(taken)) {
  setObjectName(QStringLiteral("form-option-dialog"));
  applyDialogLook(this);
  const bool persian = AppDate::isFa(parent ? parent : this);
  setWindowTitle(pickText(persian, u"Add choice", u"افزودن گزینه"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->addWidget(new ThemedLabel(windowTitle(), &OrvaneText::title, &OrvaneColors::ink));
  en_ = oneLine(Qt::LeftToRight);
  fa_ = oneLine(Qt::RightToLeft);
  addLabelled(column, pickText(persian, u"Text (English)", u"متن (انگلیسی)"), en_);
  addLabelled(column, pickText(persian, u"Text (Persian)", u"متن (فارسی)"), fa_);
  error_ = errorLabel(this);
  column->addWidget(error_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(new OrvaneButton(OrvaneButton::Variant::text, pickText(persian, u"Cancel", u"انصراف"),
                                      [this] { reject(); }));
  done_ = new OrvaneButton(OrvaneButton::Variant::filled, pickText(persian, u"Done", u"انجام شد"), [this] { submit(); });
  buttons->addWidget(done_);
  column->addLayout(buttons);
  fitInWindow(this, QSize(420, 300));
}

void FormOptionDialog::submit() {
  const auto [en, persian] = bothLanguages(en_->text(), fa_->text());
  if (en.isEmpty()) {
    showError(error_, pickText(AppDate::isFa(this), u"Write the choice.", u"متن گزینه را بنویسید."));
    return;
  }
  option_ = FormFieldOption{optionValueFor(en, taken_), en, persian};
  accept();
}

// ---------------------------------------------------------------- the sheet

FormFieldEditorSheet::FormFieldEditorSheet(std::optional<FormFieldDef> field, QSet<QString> takenKeys,
                                           QWidget* parent)
    : QDialog(parent), editing_(std::move(field)), taken_(std::move(takenKeys)) {
  setObjectName(QStringLiteral("form-field-editor-sheet"));
  applyDialogLook(this);
  const bool persian = AppDate::isFa(parent ? parent : this);
  const FormFieldDef start = editing_.value_or(FormFieldDef{});
  options_ = start.options;

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroller = new QScrollArea;
  scroller->setWidgetResizable(true);
  scroller->setFrameShape(QFrame::NoFrame);
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(8);
  scroller->setWidget(body);
  outer->addWidget(scroller, 1);

  column->addWidget(new ThemedLabel(editing_ ? pickText(persian, u"Edit question", u"ویرایش پرسش")
                                             : pickText(persian, u"Add question", u"افزودن پرسش"),
                                    &OrvaneText::title, &OrvaneColors::ink));
  type_ = new QComboBox;
  type_->setObjectName(QStringLiteral("form-field-type"));
  for (const auto& entry : EnumCodes<FormFieldType>::entries)
    type_->addItem(formFieldTypeLabel(entry.value, persian), int(entry.value));
  type_->setCurrentIndex(type_->findData(int(start.type)));
  addLabelled(column, pickText(persian, u"Type", u"نوع"), type_);
  auto* oneLanguage = new ThemedLabel(pickText(persian, u"One language is enough: a box left empty shows the other language's text.",
                                               u"یک زبان کافی است؛ کادر خالی، متن زبان دیگر را نشان می‌دهد."),
                                      &OrvaneText::small, &OrvaneColors::inkMuted);
  oneLanguage->setWordWrap(true);
  column->addWidget(oneLanguage);
  labelEn_ = severalLines(Qt::LeftToRight);
  labelFa_ = severalLines(Qt::RightToLeft);
  labelEn_->setPlainText(start.labelEn);
  labelFa_->setPlainText(start.labelFa);
  addLabelled(column, pickText(persian, u"Text (English)", u"متن (انگلیسی)"), labelEn_);
  addLabelled(column, pickText(persian, u"Text (Persian)", u"متن (فارسی)"), labelFa_);

  hints_ = new QWidget;
  auto* hints = new QVBoxLayout(hints_);
  hints->setContentsMargins(0, 0, 0, 0);
  helpEn_ = oneLine(Qt::LeftToRight);
  helpFa_ = oneLine(Qt::RightToLeft);
  helpEn_->setText(start.helpEn);
  helpFa_->setText(start.helpFa);
  addLabelled(hints, pickText(persian, u"Hint (English)", u"راهنما (انگلیسی)"), helpEn_);
  addLabelled(hints, pickText(persian, u"Hint (Persian)", u"راهنما (فارسی)"), helpFa_);
  column->addWidget(hints_);

  answerBox_ = new QWidget;
  auto* answer = new QVBoxLayout(answerBox_);
  answer->setContentsMargins(0, 4, 0, 0);
  required_ = new QCheckBox(pickText(persian, u"Required to complete", u"برای تکمیل الزامی است"));
  required_->setChecked(start.required);
  answer->addWidget(required_);
  prefill_ = new QComboBox;
  prefill_->setObjectName(QStringLiteral("form-field-prefill"));
  prefill_->addItem(pickText(persian, u"Don't fill automatically", u"خودکار پر نشود"), QString());
  for (const QString& key : formPrefillKeys()) prefill_->addItem(formPrefillLabel(key, persian), key);
  if (!start.prefill.isEmpty() && prefill_->findData(start.prefill) < 0)
    prefill_->addItem(formPrefillLabel(start.prefill, persian), start.prefill);  // a key kept as it was stored
  prefill_->setCurrentIndex(std::max(0, prefill_->findData(start.prefill)));
  addLabelled(answer, pickText(persian, u"Fill in automatically from", u"پرشدن خودکار از"), prefill_);
  column->addWidget(answerBox_);

  choicesBox_ = new QWidget;
  auto* choices = new QVBoxLayout(choicesBox_);
  choices->setContentsMargins(0, 8, 0, 0);
  choices->setSpacing(6);
  auto* choicesHead = new QHBoxLayout;
  choicesHead->addWidget(new ThemedLabel(pickText(persian, u"Choices", u"گزینه‌ها"), &OrvaneText::bodyStrong,
                                         &OrvaneColors::ink),
                         1);
  addChoice_ = new OrvaneButton(
      OrvaneButton::Variant::text, pickText(persian, u"Add choice", u"افزودن گزینه"),
      [this] { startDetached(addOption(), kSheetTag, QStringLiteral("add a choice")); }, AppIconKind::add);
  choicesHead->addWidget(addChoice_);
  choices->addLayout(choicesHead);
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
  cancel_ = new OrvaneButton(OrvaneButton::Variant::outlined, pickText(persian, u"Cancel", u"انصراف"),
                             [this] { reject(); });
  done_ = new OrvaneButton(OrvaneButton::Variant::filled, pickText(persian, u"Done", u"انجام شد"), [this] { submit(); });
  buttons->addWidget(cancel_, 1);
  buttons->addWidget(done_, 1);
  outer->addLayout(buttons);

  connect(type_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index >= 0) showType();  // a cleared choice keeps the type
  });
  showType();
  drawChoices();
}

bool FormFieldEditorSheet::fa() const { return AppDate::isFa(parentWidget() ? parentWidget() : this); }

FormFieldType FormFieldEditorSheet::type() const { return FormFieldType(type_->currentData().toInt()); }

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
    label->setAlignment(text.isRightToLeft() == (layoutDirection() == Qt::RightToLeft) ? Qt::AlignLeading
                                                                                      : Qt::AlignTrailing);
    line->addWidget(label, 1);
    auto* remove = new OrvaneButton(OrvaneButton::Variant::text, pickText(persian, u"Remove", u"حذف"),
                                    [this, i] { removeChoice(i); });
    remove->setObjectName(QStringLiteral("form-choice-remove"));
    line->addWidget(remove);
    choiceCards_->addWidget(new AppCard(row, {4, 4, 4, 4}));
  }
}

void FormFieldEditorSheet::removeChoice(int index) {
  if (index < 0 || index >= options_.size()) return;
  options_.removeAt(index);
  // The card that asked goes: its button is inside it.
  QMetaObject::invokeMethod(this, [this] { drawChoices(); }, Qt::QueuedConnection);
}

QCoro::Task<> FormFieldEditorSheet::addOption() {
  if (optionDialog_) co_return;
  QSet<QString> values;
  for (const FormFieldOption& o : options_) values.insert(o.value);
  QPointer<FormFieldEditorSheet> self(this);
  auto* dialog = new FormOptionDialog(values, this);
  optionDialog_ = dialog;
  QPointer<FormOptionDialog> alive(dialog);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->open();
  const int code = co_await dialogEnd(dialog);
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
  const bool persian = fa();
  if (done.problem == QuestionProblem::noText) {
    showError(error_, pickText(persian, u"Write the question text.", u"متن پرسش را بنویسید."));
    return;
  }
  if (done.problem == QuestionProblem::tooFewChoices) {
    showError(error_, pickText(persian, u"Add at least two choices.", u"دست‌کم دو گزینه اضافه کنید."));
    return;
  }
  result_ = done.field;
  accept();
}

void FormFieldEditorSheet::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A sheet of most of the window's height, never all of it.
  if (QWidget* w = parentWidget() ? parentWidget()->window() : nullptr) {
    setMaximumHeight(int(w->height() * 0.95));
    fitInWindow(this, QSize(560, int(w->height() * 0.85)), 0);
  }
}

FormFieldEditorSheet* FormFieldEditorSheet::current() { return openSheet(); }

QCoro::Task<std::optional<FormFieldDef>> FormFieldEditorSheet::edit(QWidget* over, std::optional<FormFieldDef> field,
                                                                    QSet<QString> takenKeys) {
  auto* sheet = new FormFieldEditorSheet(std::move(field), std::move(takenKeys), over);
  openSheet() = sheet;
  closeWithPage(sheet, over);
  QPointer<FormFieldEditorSheet> alive(sheet);
  sheet->setWindowModality(Qt::WindowModal);
  sheet->open();
  const int code = co_await dialogEnd(sheet);
  std::optional<FormFieldDef> out;
  if (alive && code == QDialog::Accepted) out = alive->result();
  if (alive) alive->deleteLater();
  co_return out;
}

}  // namespace qiv
