/*
 * Builds the editing page for one form template and keeps its state in two places: the widgets and
 * questions_ hold what the user sees, and edited() copies all of it into the FormTemplateEditor,
 * which tracks whether anything changed and does the saving. Changes to the question list end in
 * drawQuestions(), which rebuilds the rows and then calls edited(). The tasks that wait on a
 * sheet, a dialog or a save hold a QPointer to the page, because it may be destroyed before they
 * resume. left_ lets the page go without a question; it is set after a save or a confirmed
 * discard.
 */
#include "presentation/features/forms/form_template_editor_page.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/money_context.h"
#include "domain/forms/form_labels.h"
#include "domain/forms/form_submission_repository.h"
#include "presentation/features/clinical_notes/detail_header.h"
#include "presentation/features/forms/form_field_editor_sheet.h"
#include "presentation/features/forms/form_field_input.h"
#include "presentation/features/forms/form_template_editor.h"
#include "presentation/features/forms/form_template_preview_page.h"
#include "uikit/components/app_card.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/list_row.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/question_dialog.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/feedback/fresh_values.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kEditorTag = QStringLiteral("FormTemplates");

// The direction comes from the language of the field, not of the page, so an English title still
// reads left to right in a Persian interface.
QLineEdit* editorLine(Qt::LayoutDirection direction, const QString& text) {
  auto* edit = new QLineEdit(text);
  edit->setLayoutDirection(direction);
  // Absolute: Qt mirrors a plain right under a right-to-left line, to the left.
  edit->setAlignment(Qt::AlignAbsolute | (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
  return edit;
}

QPlainTextEdit* editorLines(Qt::LayoutDirection direction, const QString& text) {
  auto* edit = new QPlainTextEdit(text);
  edit->setLayoutDirection(direction);
  // Tab moves on to the next field instead of typing a tab character, as it does in the
  // single-line boxes.
  edit->setTabChangesFocus(true);
  // Three text lines plus 16 pixels: with a line spacing of 17 the box is 67 pixels high.
  edit->setFixedHeight(QFontMetrics(edit->font()).lineSpacing() * 3 + 16);
  return edit;
}

}  // namespace

// deps.templates is dereferenced here and must not be null; the editor keeps a reference to it, so
// it has to outlive the page. The parameters are moved from in the initialiser list, which is why
// the body reads opened_ and deps_ instead.
FormTemplateEditorPage::FormTemplateEditorPage(FormTemplate tpl, FormTemplateEditorDeps deps, QWidget* parent)
    : QWidget(parent), opened_(std::move(tpl)), deps_(std::move(deps)) {
  editor_ = new FormTemplateEditor(opened_, *deps_.templates, deps_.clinicId, deps_.now, this);
  // Identities count up from 1, so three questions get 1, 2 and 3. The value 0 is never handed
  // out, and editField() uses it for a question that does not exist yet.
  for (const FormFieldDef& f : opened_.fields) questions_.append({nextUid_++, f});
  const bool persian = fa();

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  header_ = new DetailHeader(QStringLiteral("/admin/forms"));
  header_->setTitle(pickText(persian, u"Form template", u"قالب فرم"));
  preview_ = new OrvaneButton(OrvaneButton::Variant::outlined, pickText(persian, u"Preview", u"پیش‌نمایش"),
                              [this] { startDetached(openPreview(), kEditorTag, QStringLiteral("preview")); });
  preview_->setObjectName(QStringLiteral("form-template-preview"));
  // The same condition guards openPreview(), so the button is not offered where pressing it would
  // do nothing.
  preview_->setVisible(deps_.inputs && deps_.inputs->build);
  save_ = new OrvaneButton(OrvaneButton::Variant::filled, pickText(persian, u"Save", u"ذخیره"),
                           [this] { startDetached(save(), kEditorTag, QStringLiteral("save")); });
  save_->setObjectName(QStringLiteral("form-template-save"));
  header_->addAction(preview_);
  header_->addAction(save_);
  root->addWidget(header_);

  auto* scroller = new QScrollArea;
  scroller->setWidgetResizable(true);
  scroller->setFrameShape(QFrame::NoFrame);
  auto* holder = new QWidget;
  auto* outer = new QVBoxLayout(holder);
  outer->setContentsMargins(24, 12, 24, 32);
  auto* content = new QWidget;
  content->setMaximumWidth(760);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  const auto caption = [column](const QString& text, QWidget* field) {
    auto* label = new ThemedLabel(text, &OrvaneText::small, &OrvaneColors::inkSoft);
    label->setBuddy(field);
    column->addWidget(label);
    column->addWidget(field);
  };
  auto* oneLanguage = new ThemedLabel(
      pickText(
          persian, u"One language is enough: a box left empty shows the other language's text.",
          u"یک زبان کافی است؛ کادر خالی، متن زبان دیگر را نشان می‌دهد."),
      &OrvaneText::small, &OrvaneColors::inkMuted);
  oneLanguage->setWordWrap(true);
  column->addWidget(oneLanguage);
  titleEn_ = editorLine(Qt::LeftToRight, opened_.titleEn);
  titleFa_ = editorLine(Qt::RightToLeft, opened_.titleFa);
  descriptionEn_ = editorLines(Qt::LeftToRight, opened_.descriptionEn);
  descriptionFa_ = editorLines(Qt::RightToLeft, opened_.descriptionFa);
  caption(pickText(persian, u"Title (English)", u"عنوان (انگلیسی)"), titleEn_);
  caption(pickText(persian, u"Title (Persian)", u"عنوان (فارسی)"), titleFa_);
  caption(pickText(persian, u"Description (English)", u"توضیح (انگلیسی)"), descriptionEn_);
  caption(pickText(persian, u"Description (Persian)", u"توضیح (فارسی)"), descriptionFa_);
  category_ = new QComboBox;
  category_->setObjectName(QStringLiteral("form-template-category"));
  // The enum value travels as item data, so reading the choice back does not depend on the order
  // of the list. A category that findData() does not know gives index -1, which edited() treats as
  // no choice.
  for (const auto& entry : EnumCodes<FormCategory>::entries)
    category_->addItem(formCategoryLabel(entry.value, persian), int(entry.value));
  category_->setCurrentIndex(category_->findData(int(opened_.category)));
  caption(pickText(persian, u"Category", u"دسته"), category_);
  recommended_ = new QCheckBox(pickText(persian, u"Suggest for every new patient", u"پیشنهاد برای هر بیمار تازه"));
  recommended_->setChecked(opened_.recommended);
  requiresSignature_ =
      new QCheckBox(pickText(persian, u"Require a signature to complete", u"برای تکمیل، امضا لازم است"));
  requiresSignature_->setChecked(opened_.requiresSignature);
  column->addWidget(recommended_);
  column->addWidget(requiresSignature_);

  column->addSpacing(12);
  auto* questionsHead = new QHBoxLayout;
  questionsHead->addWidget(
      new ThemedLabel(pickText(persian, u"Questions", u"پرسش‌ها"), &OrvaneText::title, &OrvaneColors::ink), 1);
  addQuestion_ = new OrvaneButton(
      OrvaneButton::Variant::text, pickText(persian, u"Add question", u"افزودن پرسش"),
      [this] { startDetached(editField(std::nullopt), kEditorTag, QStringLiteral("add a question")); },
      AppIconKind::add);
  addQuestion_->setObjectName(QStringLiteral("form-template-add-question"));
  questionsHead->addWidget(addQuestion_);
  column->addLayout(questionsHead);
  noQuestions_ = new ThemedLabel(pickText(persian, u"No questions yet.", u"هنوز پرسشی اضافه نشده است."),
                                 &OrvaneText::body, &OrvaneColors::inkMuted);
  column->addWidget(noQuestions_);
  auto* listBox = new QWidget;
  questionList_ = new QVBoxLayout(listBox);
  questionList_->setContentsMargins(0, 0, 0, 0);
  questionList_->setSpacing(8);
  column->addWidget(listBox);

  auto* centred = new QHBoxLayout;
  // The content takes the full width up to its 760 pixel maximum; in a wider window the layout
  // centres it in the space it is given.
  centred->addWidget(content, 1);
  outer->addLayout(centred);
  outer->addStretch(1);
  scroller->setWidget(holder);
  root->addWidget(scroller, 1);

  // The signals are connected only now, after the widgets exist and are filled. Connected earlier,
  // adding the first category would already run edited(), which reads check boxes that had not
  // been created.
  for (QLineEdit* e : {titleEn_, titleFa_}) connect(e, &QLineEdit::textChanged, this, &FormTemplateEditorPage::edited);
  for (QPlainTextEdit* e : {descriptionEn_, descriptionFa_})
    connect(e, &QPlainTextEdit::textChanged, this, &FormTemplateEditorPage::edited);
  connect(category_, &QComboBox::currentIndexChanged, this, &FormTemplateEditorPage::edited);
  connect(recommended_, &QCheckBox::toggled, this, &FormTemplateEditorPage::edited);
  connect(requiresSignature_, &QCheckBox::toggled, this, &FormTemplateEditorPage::edited);
  // The button follows the editor's flag rather than the press, so it also stays busy after a
  // successful save, until the page is gone.
  connect(editor_, &FormTemplateEditor::savingChanged, this, [this](bool saving) { save_->setBusy(saving); });
  // Only the four text boxes are registered. save() offers a failure to this object first and
  // falls back to the general error message when show() returns false.
  fresh_ = new FreshValues(this);
  fresh_->add(FreshValueField::typed(QStringLiteral("title_en"), titleEn_));
  fresh_->add(FreshValueField::typed(QStringLiteral("title_fa"), titleFa_));
  fresh_->add(FreshValueField::typed(QStringLiteral("description_en"), descriptionEn_));
  fresh_->add(FreshValueField::typed(QStringLiteral("description_fa"), descriptionFa_));
  // Comes last because it ends in edited(), which reads all the fields above and gives the editor
  // its first snapshot.
  drawQuestions();
}

FormTemplateEditorPage::~FormTemplateEditorPage() = default;

bool FormTemplateEditorPage::fa() const { return AppDate::isFa(this); }

void FormTemplateEditorPage::changeEvent(QEvent* event) { QWidget::changeEvent(event); }

// Drops the identities and keeps the order, so the order of the rows on the page is the order of
// the questions in the template.
QList<FormFieldDef> FormTemplateEditorPage::fields() const {
  QList<FormFieldDef> out;
  out.reserve(questions_.size());
  for (const Question& q : questions_) out.append(q.def);
  return out;
}

// Takes a complete snapshot rather than a single change, so one slot serves all the signals and it
// does not matter which one fired. The editor then compares and reports whether the page differs
// from the opened template.
void FormTemplateEditorPage::edited() {
  TemplateEdits e;
  e.titleEn = titleEn_->text();
  e.titleFa = titleFa_->text();
  e.descriptionEn = descriptionEn_->toPlainText();
  e.descriptionFa = descriptionFa_->toPlainText();
  // A cleared category list keeps the group it had.
  e.category =
      category_->currentIndex() < 0 ? editor_->edits().category : FormCategory(category_->currentData().toInt());
  e.recommended = recommended_->isChecked();
  e.requiresSignature = requiresSignature_->isChecked();
  e.fields = fields();
  editor_->edit(std::move(e));
}

// Reads the editor's edits and not the widgets, so it is current only because edited() runs after
// each change.
FormTemplate FormTemplateEditorPage::draft() const { return templateDraft(opened_, editor_->edits()); }

// rows_ and questions_ share their indexes, as drawQuestions() builds one from the other. The
// returned pointer is good until the next drawQuestions(), which replaces the rows; an index out
// of range gives null.
ListRow* FormTemplateEditorPage::questionRow(int index) const {
  return index >= 0 && index < rows_.size() ? rows_[index].row : nullptr;
}

// Only the sign of delta counts: a negative one gives the up button, zero or more the down button.
IconButton* FormTemplateEditorPage::moveButton(int index, int delta) const {
  if (index < 0 || index >= rows_.size()) return nullptr;
  return delta < 0 ? rows_[index].up : rows_[index].down;
}

IconButton* FormTemplateEditorPage::removeButton(int index) const {
  return index >= 0 && index < rows_.size() ? rows_[index].remove : nullptr;
}

// Rebuilds the rows from questions_ instead of patching them, so titles, order and enabled arrows
// cannot drift from the list. A caller changes questions_ first and then calls this; the call to
// edited() at the end passes the new list on to the editor.
void FormTemplateEditorPage::drawQuestions() {
  // The row that asked may be the one going: it is removed later, not now.
  for (QuestionRow& r : rows_) {
    // Hidden first, because deleteLater() waits for the event loop and the old cards would
    // otherwise show beside the new ones until then.
    r.card->hide();
    r.card->deleteLater();
  }
  rows_.clear();
  const bool persian = fa();
  const QString sep = MoneyContext(persian).sep();
  for (int i = 0; i < questions_.size(); ++i) {
    const FormFieldDef& f = questions_[i].def;
    QuestionRow r;
    const QString label = persian ? f.labelFa : f.labelEn;
    // A question without a label in the page's language is listed by its key, so the row is not
    // left without a name.
    r.row = new ListRow(label.isEmpty() ? f.key : label);
    r.row->setTitleIsName(true);
    r.row->setTitleMaxLines(2);
    r.row->setTappable(true);
    QString subtitle = formFieldTypeLabel(f.type, persian);
    if (f.required) subtitle += sep + pickText(persian, u"Required", u"الزامی");
    r.row->setSubtitle(subtitle);
    // The handlers capture the identity, not i, and look the position up when pressed. A question
    // drawn at index 2 and since moved to 1 is then found at 1; one that has gone gives -1, which
    // move(), remove() and the tap handler turn away.
    const quint64 uid = questions_[i].uid;
    const auto indexOf = [this, uid]() -> int {
      for (int k = 0; k < questions_.size(); ++k)
        if (questions_[k].uid == uid) return k;
      return -1;
    };
    auto* actions = new QWidget;
    auto* line = new QHBoxLayout(actions);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    r.up = new IconButton(
        AppIconKind::chevronUp, [this, indexOf] { move(indexOf(), -1); },
        pickText(persian, u"Move up", u"انتقال به بالا"));
    r.down = new IconButton(
        AppIconKind::chevronDown, [this, indexOf] { move(indexOf(), +1); },
        pickText(persian, u"Move down", u"انتقال به پایین"));
    r.remove = new IconButton(
        AppIconKind::deleteOutline, [this, indexOf] { remove(indexOf()); }, pickText(persian, u"Remove", u"حذف"));
    // The first row cannot go up and the last cannot go down; with a single question both arrows
    // are off.
    r.up->setEnabled(i > 0);
    r.down->setEnabled(i + 1 < questions_.size());
    for (IconButton* b : {r.up, r.down, r.remove}) {
      b->setIconPixelSize(18);
      line->addWidget(b);
    }
    r.row->setTrailing(actions);
    connect(r.row, &ListRow::tapped, this, [this, indexOf] {
      if (const int k = indexOf(); k >= 0) startDetached(editField(k), kEditorTag, QStringLiteral("edit a question"));
    });
    auto* card = new AppCard(r.row, {4, 4, 4, 4});
    r.card = card;
    questionList_->addWidget(card);
    rows_.append(r);
  }
  noQuestions_->setVisible(questions_.isEmpty());
  edited();
}

// Without an index a new question is added at the end; with one, that question is changed. A sheet
// closed without a result leaves the list as it was. If the question is removed while the sheet is
// open, the loop at the end finds no match and the change is dropped.
QCoro::Task<> FormTemplateEditorPage::editField(std::optional<int> index) {
  if (index && (*index < 0 || *index >= questions_.size())) co_return;
  if (FormFieldEditorSheet::current()) co_return;  // one sheet at a time
  // The keys the sheet must treat as in use. The edited question's own key is left out so that it
  // can keep it: with keys a, b and c, editing index 1 passes a and c, while adding passes all
  // three.
  QSet<QString> taken;
  for (int k = 0; k < questions_.size(); ++k)
    if (!index || k != *index) taken.insert(questions_[k].def.key);
  // Noted before the wait, since the index may point at another question by the time the sheet
  // closes.
  const quint64 uid = index ? questions_[*index].uid : 0;
  QPointer<FormTemplateEditorPage> self(this);
  const std::optional<FormFieldDef> done =
      co_await FormFieldEditorSheet::edit(this, index ? std::optional(questions_[*index].def) : std::nullopt, taken);
  // self is tested before any member is touched, because the page may have been destroyed while
  // the sheet was open.
  if (!self || !done) co_return;
  if (!index) {
    questions_.append({nextUid_++, *done});
  } else {
    // The question edited may have moved meanwhile: it is found by identity.
    for (Question& q : questions_)
      if (q.uid == uid) q.def = *done;
  }
  drawQuestions();
}

// Both ends are checked. A row whose question has gone passes index -1, and with a delta of +1 the
// target would be 0, which on its own looks valid.
void FormTemplateEditorPage::move(int index, int delta) {
  const int target = index + delta;
  if (index < 0 || index >= questions_.size() || target < 0 || target >= questions_.size()) return;
  questions_.move(index, target);
  drawQuestions();
}

void FormTemplateEditorPage::remove(int index) {
  if (index < 0 || index >= questions_.size()) return;
  const Question removed = questions_.takeAt(index);
  drawQuestions();
  // Kept by identity, so several removals can each be undone, in any order. An entry leaves the
  // map when its undo succeeds.
  removedQuestions_.insert(removed.uid, removed.def);
  QPointer<FormTemplateEditorPage> self(this);
  showAppNotice(this, pickText(fa(), u"Question removed.", u"پرسش حذف شد."),
                NoticeAction{pickText(fa(), u"Undo", u"واگرد"), [self, removed, index] {
                               if (!self) return;  // the page went: nothing to undo into
                               self->undoRemove(removed.uid, index);
                             }});
}

// Puts a removed question back at its old position under its old identity, so a handler that
// captured that identity finds it again. Pressing Undo twice does nothing the second time: the
// entry is gone from the map.
void FormTemplateEditorPage::undoRemove(quint64 uid, int index) {
  const auto it = removedQuestions_.find(uid);
  if (it == removedQuestions_.end()) return;
  for (const Question& q : questions_)
    if (q.uid == uid) return;  // already back
  const FormFieldDef removed = *it;
  const QList<FormFieldDef> restored = withFieldRestored(fields(), index, removed);
  // Must agree with the place withFieldRestored() chose, or identities would be paired with the
  // wrong definitions. The clamp covers a list that shrank meanwhile: index 4 in a list of two
  // becomes 2, the end.
  const qsizetype at = std::clamp<qsizetype>(index, 0, questions_.size());
  QList<Question> next;
  next.reserve(restored.size());
  qsizetype from = 0;
  // Pairs the restored definitions with their identities. With A, B, C as 1, 2, 3 and B removed
  // from index 1, slot 0 takes identity 1, slot 1 the restored 2, and slot 2 takes 3, as from
  // advances only for questions that were still there.
  for (qsizetype k = 0; k < restored.size(); ++k) {
    if (k == at) next.append({uid, restored[k]});
    else next.append({questions_[from++].uid, restored[k]});
  }
  questions_ = next;
  removedQuestions_.erase(it);
  drawQuestions();
}

QCoro::Task<> FormTemplateEditorPage::save() {
  // A last snapshot, so that what is stored is what the widgets show at this moment.
  edited();
  QPointer<FormTemplateEditorPage> self(this);
  const FormTemplateEditor::SaveOutcome outcome = co_await editor_->save();
  if (!self) co_return;
  switch (outcome) {
    case FormTemplateEditor::SaveOutcome::saved:
      // Set before leave(), because the editor may still count as changed and saving, and
      // confirmLeaving() would then ask or refuse.
      left_ = true;
      header_->leave(true);
      co_return;
    case FormTemplateEditor::SaveOutcome::titleMissing:
      showAppNotice(this, pickText(fa(), u"Give the form a title.", u"برای فرم عنوانی بنویسید."));
      co_return;
    case FormTemplateEditor::SaveOutcome::failed:
      // Changed or removed on another desk: told, the page kept open.
      if (!fresh_->show(this, editor_->lastError())) showAppError(this, editor_->lastError());
      co_return;
    // Another save is already under way, and the call that started it reports the outcome.
    case FormTemplateEditor::SaveOutcome::busy: co_return;
  }
}

// Shows the unsaved state: draft() is copied when the page factory is made, so later edits do not
// reach a preview that is already open. The inputs are passed by pointer and have to outlive the
// preview page, which keeps a reference to them.
QCoro::Task<> FormTemplateEditorPage::openPreview() {
  Router* router = RouterView::of(this);
  if (!router || !deps_.inputs || !deps_.inputs->build) co_return;
  const FormFieldInputs* inputs = deps_.inputs;
  co_await router->pushPage([tpl = draft(), inputs] { return new FormTemplatePreviewPage(tpl, *inputs); });
}

// Answers whether the page may be left: yes at once when nothing would be lost, otherwise whatever
// the user decides.
QCoro::Task<bool> FormTemplateEditorPage::confirmLeaving() {
  if (left_ || !editor_->changed()) co_return true;
  // While a save runs, or while the question is already on screen, leaving is refused without
  // asking, so a second attempt does not stack another dialog.
  if (editor_->saving() || asking_) co_return false;
  QPointer<FormTemplateEditorPage> self(this);
  asking_ = true;
  const bool persian = fa();
  const auto answer = co_await askQuestion(
      this, QStringLiteral("form-template-discard"),
      pickText(persian, u"Discard your changes to this form?", u"تغییرهای این فرم کنار گذاشته شود؟"), QString(),
      {{pickText(persian, u"Keep editing", u"ادامهٔ ویرایش"), QStringLiteral("keep")},
       {pickText(persian, u"Discard", u"کنار بگذار"), QStringLiteral("discard"), true}});
  if (!self) co_return false;
  asking_ = false;
  // Answers count from 0 in the order of the list above, so 1 is Discard. Any other result keeps
  // the page open.
  if (answer != 1) co_return false;
  left_ = true;
  co_return true;
}

}  // namespace qiv
