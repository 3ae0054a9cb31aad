/*
 * Lists the clinic's dot-phrase macros above the built-in phrases and lets the user create, edit
 * and delete them. The repository's watch drives the page: an update runs render(), which rebuilds
 * the whole item list for the model, so edit() and remove() only write to the repository and leave
 * the list alone. Rows are addressed by key: a click or a press on Delete becomes a key, is looked
 * up in the model and starts a detached coroutine. MacroDialog does not save; it leaves a checked
 * macro behind, which edit() stores after the dialog has ended.
 */
#include "presentation/features/clinical_notes/dot_phrase_macros_page.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/new_uuid.h"
#include "data/sync/sync_clock.h"
#include "presentation/features/clinical_notes/detail_header.h"
#include "presentation/shared/records/record_delete.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/dialog_look.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/fresh_values.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/fields/text_editing_controller.h"
#include "uikit/layout/floating_button.h"
#include "uikit/lists/record_list_model.h"
#include "uikit/lists/record_list_view.h"
#include "uikit/lists/record_row_delegate.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QUuid>
#include <QVBoxLayout>

namespace qiv {
namespace {

const QString kDotPhraseMacrosPageTag = QStringLiteral("DotPhraseMacros");
// Width in pixels of the strip at a row's trailing end that counts as "Delete".
constexpr int kDeleteWidth = 96;

// The rows of the list; a press on a macro's trailing "Delete" deletes it.
class MacroRowDelegate : public RecordRowDelegate {
 public:
  MacroRowDelegate(RecordListModel<MacroListItem>* model, DotPhraseMacrosPage* page)
      : RecordRowDelegate(page), model_(model), page_(page) {}

  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
    if (event->type() == QEvent::MouseButtonRelease) {
      const MacroListItem* item = model_->recordAt(index.row());
      // The cast holds because the type was checked above: a MouseButtonRelease event is a
      // QMouseEvent.
      const auto* mouse = static_cast<QMouseEvent*>(event);
      const QRect r = option.rect;
      const bool rtl = option.direction == Qt::RightToLeft;
      const int x = mouse->position().toPoint().x();
      // The strip follows the reading direction. In a row 400 wide starting at 0, right() is 399,
      // so left to right x from 304 to 399 hits Delete; right to left it is x from 0 to 95. Both
      // are 96 pixels.
      const bool onDelete = rtl ? x < r.left() + kDeleteWidth : x > r.right() - kDeleteWidth;
      // Headings, notes and built-in phrases have no Delete, so a release in their strip goes on
      // to the base class like one elsewhere in the row.
      if (item && item->kind == MacroListItem::Kind::macro && onDelete) {
        page_->deleteAt(item->key);
        return true;
      }
    }
    return RecordRowDelegate::editorEvent(event, model, option, index);
  }

 private:
  RecordListModel<MacroListItem>* model_;
  DotPhraseMacrosPage* page_;
};

}  // namespace

// ---------------------------------------------------------------- the dialog

MacroDialog::MacroDialog(QWidget* context, std::optional<DotPhraseMacro> editing,
                         std::optional<QPair<QString, QString>> start, std::function<QString()> newId)
    : QDialog(context->window()), editing_(std::move(editing)), newId_(std::move(newId)) {
  const bool fa = AppDate::isFa(context);
  // A dialog is a window of its own, and Qt does not pass locale and layout direction on to
  // windows, so both are copied from the page. submit() relies on this when it picks the language
  // of its error from the dialog itself.
  setLocale(context->locale());
  setLayoutDirection(context->layoutDirection());
  applyDialogLook(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 16);
  column->setSpacing(12);
  auto* title = new ThemedLabel(
      editing_ ? pickText(fa, u"Edit macro", u"ویرایش میانبر") : pickText(fa, u"New macro", u"میانبر جدید"),
      &OrvaneText::title, &OrvaneColors::ink, this);
  column->addWidget(title);
  // The macro being edited wins over `start`; with neither, both fields begin empty. Starting from
  // a built-in fills in its token and text but leaves editing_ unset, so saving creates a new
  // macro.
  const QString token = editing_ ? editing_->token : start ? start->first : QString();
  const QString text = editing_ ? editing_->expansion : start ? start->second : QString();
  triggerText_ = new TextEditingController(token, this);
  expansionText_ = new TextEditingController(text, this);
  AppTextFieldOptions triggerOptions;
  triggerOptions.label = pickText(fa, u"Trigger (e.g. .implant)", u"عبارت محرک (مثل .implant)");
  triggerOptions.hint = QStringLiteral(".implant");
  // A token reads left to right, aligned to the start of the interface's reading side.
  triggerOptions.textDirection = Qt::LeftToRight;
  triggerOptions.textAlignment = fa ? Qt::AlignRight : Qt::AlignLeft;
  trigger_ = new AppTextField(triggerText_, triggerOptions, this);
  AppTextFieldOptions expansionOptions;
  expansionOptions.label = pickText(fa, u"Expands to", u"تبدیل می‌شود به");
  expansionOptions.maxLines = 4;
  expansion_ = new AppTextField(expansionText_, expansionOptions, this);
  column->addWidget(trigger_);
  column->addWidget(expansion_);
  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  // Cancel leaves result_ unset, which is how edit() knows there is nothing to save.
  auto* cancel =
      new OrvaneButton(OrvaneButton::Variant::text, pickText(fa, u"Cancel", u"انصراف"), [this] { reject(); });
  cancel->setObjectName(QStringLiteral("cancel"));
  auto* save = new OrvaneButton(OrvaneButton::Variant::filled, pickText(fa, u"Save", u"ذخیره"), [this] { submit(); });
  save->setObjectName(QStringLiteral("save"));
  actions->addWidget(cancel);
  actions->addWidget(save);
  column->addLayout(actions);
  setMinimumWidth(420);
  trigger_->editor()->setFocus();
}

void MacroDialog::submit() {
  // Both texts are cleaned before the check, so an expansion of spaces alone counts as missing.
  // One message under the trigger covers either gap, and the dialog stays open with what was
  // typed.
  const QString token = normalizeDotPhraseToken(triggerText_->text());
  const QString text = expansionText_->text().trimmed();
  if (token.isEmpty() || text.isEmpty()) {
    trigger_->setErrorText(
        pickText(AppDate::isFa(this), u"Enter a trigger and its expansion", u"عبارت محرک و متن جایگزین را وارد کنید"));
    return;
  }
  // An edited macro keeps its id and its creation time, so saving changes that macro instead of
  // adding another. A new one takes its id from newId_ when that was given, otherwise a fresh
  // UUID, and is dated now. The result has to be set before accept(), because edit() reads it once
  // the dialog ends.
  result_ = DotPhraseMacro{.id = editing_ ? editing_->id
                                 : newId_ ? newId_()
                                          : newUuid(),
                           .token = token,
                           .expansion = text,
                           .createdAt = editing_ ? editing_->createdAt : SyncClock::now()};
  accept();
}

// ---------------------------------------------------------------- the page

DotPhraseMacrosPage::DotPhraseMacrosPage(DotPhraseMacroRepository& macros, std::function<QString()> newId,
                                         QWidget* parent)
    : QWidget(parent), macros_(macros), newId_(std::move(newId)) {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  header_ = new DetailHeader(QString());
  root->addWidget(header_);
  // The first function gives the key the model finds a record by; the second builds what the row
  // shows.
  model_ = new RecordListModel<MacroListItem>([](const MacroListItem& item) { return item.key; },
                                              [this](const MacroListItem& item) {
                                                RecordRow row;
                                                row.title = item.title;
                                                // Line breaks and runs of spaces collapse to single
                                                // spaces for the row only: "Line one\n  line two"
                                                // shows as "Line one line two". The item keeps the
                                                // full text, which a macro started from a built-in
                                                // needs.
                                                row.subtitle = item.text.simplified();
                                                switch (item.kind) {
                                                  case MacroListItem::Kind::heading:
                                                  case MacroListItem::Kind::note: row.titleIsName = false; break;
                                                  case MacroListItem::Kind::macro:
                                                    row.titleIsName = true;  // the token keeps its left-to-right order
                                                    row.trailing = pickText(AppDate::isFa(this), u"Delete", u"حذف");
                                                    break;
                                                  case MacroListItem::Kind::builtIn:
                                                    row.titleIsName = true;
                                                    row.icon = AppIconKind::copy;
                                                    break;
                                                }
                                                return row;
                                              },
                                              this);
  list_ = new RecordListView;
  list_->setModel(model_);
  list_->setItemDelegate(new MacroRowDelegate(model_, this));
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  // The row number is turned into a key right away, and activate() works from the key alone.
  connect(list_, &QAbstractItemView::clicked, this, [this](const QModelIndex& i) { activate(model_->idAt(i.row())); });
  root->addWidget(list_, 1);
  newMacro_ = new PrimaryButton(
      QString(),
      [this] { startDetached(edit(std::nullopt, std::nullopt), kDotPhraseMacrosPageTag, QStringLiteral("new macro")); },
      AppIconKind::add);
  // The button is in no layout: it floats over the list as a child of the page, raised above it,
  // and resizeEvent() puts it in place.
  newMacro_->setParent(this);
  newMacro_->raise();

  // The page owns the watch, and its updates are what bring saved, deleted and restored macros
  // into the list.
  watch_ = macros_.watchAll();
  connect(watch_.get(), &ValueWatchBase::updated, this, &DotPhraseMacrosPage::render);
  // This also draws the list for the first time. It must come last, since render() reads watch_
  // and relabel() touches the header and the button.
  relabel();
}

DotPhraseMacrosPage::~DotPhraseMacrosPage() = default;

const QList<MacroListItem>& DotPhraseMacrosPage::items() const { return model_->records(); }

void DotPhraseMacrosPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LayoutDirectionChange) relabel();
}

void DotPhraseMacrosPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeFloatingButton(newMacro_, 24);
}

void DotPhraseMacrosPage::relabel() {
  const bool fa = AppDate::isFa(this);
  // The header stops translating Back once a page has named it, so the label is set again on each
  // language change.
  header_->setBackLabel(pickText(fa, u"Back", u"بازگشت"));
  header_->setTitle(pickText(fa, u"Manage dot-phrases", u"مدیریت عبارت‌های میانبر"));
  newMacro_->setText(pickText(fa, u"New macro", u"میانبر جدید"));
  render();
}

void DotPhraseMacrosPage::render() {
  const bool fa = AppDate::isFa(this);
  using Kind = MacroListItem::Kind;
  QList<MacroListItem> items;
  items.append({Kind::heading, QStringLiteral("h:mine"), pickText(fa, u"Your macros", u"میانبرهای شما"), {}, {}});
  // An unset value means the macros have not been read yet, which is told apart from a list that
  // was read and is empty. The built-in section below is shown in either case.
  if (!watch_->value()) {
    items.append({Kind::note, QStringLiteral("n:loading"), pickText(fa, u"Loading…", u"در حال بارگیری…"), {}, {}});
  } else if (watch_->value()->isEmpty()) {
    items.append(
        {Kind::note,
         QStringLiteral("n:none"),
         pickText(fa, u"No custom macros yet", u"هنوز میانبر سفارشی نساخته‌اید"),
         pickText(
             fa, u"Create a macro to reuse text you type often.",
             u"برای استفادهٔ دوباره از متن‌های پرکاربرد، میانبر بسازید."),
         {}});
  } else {
    // The prefix keeps macro keys apart from those of headings, notes and built-ins: a macro with
    // id 42 gets "macro:42".
    for (const DotPhraseMacro& m : *watch_->value())
      items.append({Kind::macro, QStringLiteral("macro:") + m.id, m.token, m.expansion, m});
  }
  items.append(
      {Kind::heading,
       QStringLiteral("h:builtin"),
       pickText(fa, u"Built-in", u"پیش‌فرض"),
       pickText(fa, u"Click one to start your own from it.", u"روی یکی کلیک کنید تا ماکروی خودتان را از آن بسازید."),
       {}});
  // The built-in phrases depend on the language, which is one reason relabel() renders the list
  // again.
  const PhraseMap builtIn = builtInDotPhrases(fa);
  for (const auto& [token, text] : builtIn.entries())
    items.append({Kind::builtIn, QStringLiteral("builtin-macro:") + token, token, text, {}});
  model_->setRecords(items);
  // The word "Delete" comes from the row builder and is not part of the item, so macro items can
  // be equal before and after a language change; the repaint draws them anew.
  list_->viewport()->update();
}

void DotPhraseMacrosPage::activate(const QString& key) {
  const MacroListItem* item = model_->record(key);
  // The key may no longer be in the list. Headings and notes are found but match neither branch,
  // so clicking them does nothing.
  if (!item) return;
  if (item->kind == MacroListItem::Kind::macro)
    startDetached(edit(item->macro, std::nullopt), kDotPhraseMacrosPageTag, QStringLiteral("edit macro"));
  else if (item->kind == MacroListItem::Kind::builtIn)
    startDetached(edit(std::nullopt, qMakePair(item->title, item->text)), kDotPhraseMacrosPageTag,
                  QStringLiteral("macro from built-in"));
}

void DotPhraseMacrosPage::deleteAt(const QString& key) {
  const MacroListItem* item = model_->record(key);
  // Only macro rows carry a macro. It is copied into the coroutine, so a later render() may
  // replace the item while the deletion still runs.
  if (item && item->macro) startDetached(remove(*item->macro), kDotPhraseMacrosPageTag, QStringLiteral("delete macro"));
}

QCoro::Task<> DotPhraseMacrosPage::edit(std::optional<DotPhraseMacro> macro,
                                        std::optional<QPair<QString, QString>> start) {
  // One dialog at a time: a second request while one is open is dropped.
  if (dialog_) co_return;
  // The dialog belongs to the window, not to the page, so either may be gone when the wait ends;
  // both are tracked and checked before use.
  QPointer<DotPhraseMacrosPage> self(this);
  QPointer<MacroDialog> dialog = new MacroDialog(this, macro, std::move(start), newId_);
  dialog_ = dialog;
  // open() returns at once; the coroutine waits on the next line while the event loop keeps
  // running.
  dialog->open();
  co_await dialogEnd(dialog);
  if (!self) co_return;
  dialog_ = nullptr;
  if (!dialog) co_return;
  // The result is copied out of the dialog before the dialog is scheduled for deletion.
  const auto result = dialog->macro();
  dialog->deleteLater();
  if (!result) co_return;
  try {
    // A macro the dialog showed takes only what its member changed.
    if (macro) co_await macros_.saveEdit(*result, *macro);
    else co_await macros_.save(*result);
  } catch (...) {
    if (!self) co_return;
    // Changed or removed on another desk meanwhile: told as such.
    FreshValues told(nullptr);
    // show() gets the first chance to explain the error; the general message follows only when it
    // returns false.
    if (!told.show(this, std::current_exception())) showAppError(this, std::current_exception());
  }
}

QCoro::Task<> DotPhraseMacrosPage::remove(DotPhraseMacro macro) {
  // The delete and restore steps hold the repository and the id instead of the page, so neither
  // needs the page's members when it runs.
  DotPhraseMacroRepository* store = &macros_;
  co_await RecordDelete::run(
      this, [store, id = macro.id]() -> QCoro::Task<> { co_await store->remove(id); },
      // The macro as it stands now comes back, with what another desk changed of it.
      [store, id = macro.id]() -> QCoro::Task<> { co_await store->restore(id); }, false);
}

}  // namespace qiv
