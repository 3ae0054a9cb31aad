/*
 * Holds the inventory dialogs: one to add or edit an item, one to confirm a deletion, and one to
 * enter how many were used. Each is opened by a coroutine that waits for the dialog to end, reads
 * its answer and then deletes it. The item dialog stays open while its save or delete callback
 * runs: run awaits the callback, then closes on success or shows the error. The busy and closed
 * flags keep a second action from starting meanwhile. The usage dialog stores nothing itself and
 * only hands back a number.
 */
#include "presentation/features/inventory/inventory_item_dialog.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/number_format.h"
#include "core/utils/text_helpers.h"
#include "domain/stock/stock_errors.h"
#include "presentation/features/clinical_notes/detail_header.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/dialog_look.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/feedback/fresh_values.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/fields/text_direction.h"
#include "uikit/theme/glass_sheet.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QVBoxLayout>
#include <tuple>

namespace qiv {
namespace {

const QString kInventoryItemDialogTag = QStringLiteral("Inventory");

// Typed digits of either script, read as a whole number; anything else is none.
std::optional<qint64> parseCount(const QString& text) {
  QString latin = text.trimmed();
  for (QChar& c : latin) {
    const ushort u = c.unicode();
    // The two ranges are the Persian digits from U+06F0 and the Arabic ones from U+0660. U+06F5
    // has offset 5 and becomes '5'. Other characters are left as they are and make the conversion
    // below fail.
    if (u >= 0x06F0 && u <= 0x06F9) c = QChar(u'0' + (u - 0x06F0));
    else if (u >= 0x0660 && u <= 0x0669) c = QChar(u'0' + (u - 0x0660));
  }
  bool ok = false;
  const qint64 v = latin.toLongLong(&ok);
  // Zero is accepted. Empty text, a negative number or one too large for 64 bits gives none.
  return ok && v >= 0 ? std::optional<qint64>(v) : std::nullopt;
}

QString validNumberText(bool fa) { return pickText(fa, u"Enter a valid number", u"عدد معتبر وارد کنید"); }

}  // namespace

TextEditValue InventoryCountFormatter::formatEditUpdate(const TextEditValue& oldValue,
                                                        const TextEditValue& newValue) const {
  Q_UNUSED(oldValue);
  const QString kept = inventoryCountInput(newValue.text);
  // When nothing was filtered out, the value goes back untouched, which keeps the member's cursor
  // and selection.
  if (kept == newValue.text) return newValue;
  // The filtered text can be shorter than the typed one, so the cursor is held within it. With the
  // cursor at 4 and only 3 characters kept, it lands at 3.
  const int cursor = int(std::min<qsizetype>(kept.size(), newValue.selectionEnd));
  return {kept, cursor, cursor};
}

// The field options hold a pointer to the formatter, so a single one that lives until the program
// ends serves all the number fields.
const InventoryCountFormatter& InventoryCountFormatter::shared() {
  static const InventoryCountFormatter formatter;
  return formatter;
}

QString inventoryGoneText(bool fa) { return pickText(fa, u"This item has been deleted.", u"این کالا حذف شده است."); }

// The error must not be null, since rethrowing an empty exception pointer is undefined. Rethrowing
// is how its type is found: a deleted item gets a plain notice, anything else the general error
// display.
void reportInventoryError(QWidget* context, const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const InventoryItemGone&) {
    showAppNotice(context, inventoryGoneText(AppDate::isFa(context)));
  } catch (...) {
    showAppError(context, std::current_exception());
  }
}

// ---------------------------------------------------------------- the item dialog

InventoryItemDialog::InventoryItemDialog(QWidget* context, InventorySave onSave, std::optional<InventoryItem> existing,
                                         InventoryDeleteRequest onDelete)
    : QDialog(context->window()),
      onSave_(std::move(onSave)),
      existing_(std::move(existing)),
      onDelete_(std::move(onDelete)) {
  followScreen(this, context);
  applyDialogLook(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 16);
  column->setSpacing(12);
  auto* titleRow = new QHBoxLayout;
  heading_ = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink, this);
  heading_->setObjectName(QStringLiteral("inventoryDialog:title"));
  titleRow->addWidget(heading_);
  titleRow->addStretch(1);
  // Deleting needs both an item and a callback. Otherwise the button is never made, which is why
  // later code tests deleteButton_ before using it.
  if (existing_ && onDelete_) {
    deleteButton_ = new IconButton(
        AppIconKind::deleteOutline, [this] { requestDelete(); }, QString(), this);
    deleteButton_->setObjectName(QStringLiteral("inventoryDialog:delete"));
    titleRow->addWidget(deleteButton_);
  }
  column->addLayout(titleRow);

  // The counts are filled in as plain digits without group separators, 1200 as "1200", so that
  // parseCount can read them back unchanged.
  const auto count = [](qint64 v) { return QString::number(v); };
  name_ = new TextEditingController(existing_ ? existing_->name : QString(), this);
  qty_ = new TextEditingController(existing_ ? count(existing_->quantity) : QStringLiteral("0"), this);
  reorder_ = new TextEditingController(existing_ ? count(existing_->reorderLevel) : QStringLiteral("0"), this);
  unit_ = new TextEditingController(existing_ ? existing_->unit : QString(), this);
  note_ = new TextEditingController(existing_ ? existing_->note.value_or(QString()) : QString(), this);

  AppTextFieldOptions countOptions;
  // The hint only suggests a digit keyboard. The formatter filters what is typed or pasted, and
  // save still parses the result.
  countOptions.inputHints = Qt::ImhDigitsOnly;
  countOptions.formatters = {&InventoryCountFormatter::shared()};
  nameField_ = new AppTextField(name_, {}, this);
  qtyField_ = new AppTextField(qty_, countOptions, this);
  reorderField_ = new AppTextField(reorder_, countOptions, this);
  unitField_ = new AppTextField(unit_, {}, this);
  AppTextFieldOptions noteOptions;
  noteOptions.maxLines = 4;
  noteField_ = new AppTextField(note_, noteOptions, this);
  nameField_->setObjectName(QStringLiteral("inventoryDialog:name"));
  qtyField_->setObjectName(QStringLiteral("inventoryDialog:quantity"));
  reorderField_->setObjectName(QStringLiteral("inventoryDialog:reorder"));
  unitField_->setObjectName(QStringLiteral("inventoryDialog:unit"));
  noteField_->setObjectName(QStringLiteral("inventoryDialog:note"));
  column->addWidget(nameField_);
  auto* numbers = new QHBoxLayout;
  numbers->setSpacing(12);
  numbers->addWidget(qtyField_, 1);
  numbers->addWidget(reorderField_, 1);
  column->addLayout(numbers);
  column->addWidget(unitField_);
  column->addWidget(noteField_);
  // A value the member changed that another device also changed meanwhile
  // is shown under its field, the member's typing kept.
  fresh_ = new FreshValues(this);
  // A null or any other kind of value becomes empty text, so a note cleared elsewhere clears the
  // field when it is taken over.
  const auto textOf = [](const Json& v) {
    return v.is_string() ? v.get<QString>() : (v.is_number() ? QString::number(v.get<qint64>()) : QString());
  };
  // The quantity is not among the fields offered this way. Within the loop, column is the key of
  // the value and hides the layout of the same name.
  for (const auto& [column, field, text] :
       {std::tuple{"name", nameField_, name_}, std::tuple{"reorder_level", reorderField_, reorder_},
        std::tuple{"unit", unitField_, unit_}, std::tuple{"note", noteField_, note_}}) {
    // The function given to fresh_ outlives the loop, whose bindings refer to a temporary list, so
    // it gets its own copy of the pointer. The controller belongs to the dialog.
    TextEditingController* into = text;
    fresh_->add(
        {QString::fromLatin1(column), field, [into, textOf](const Json& v) { into->setText(textOf(v)); }, {}, {}});
  }
  // A message under a field goes with the next change of that field.
  connect(name_, &TextEditingController::changed, this, [this] {
    // A name that is still blank keeps its message. For the two counts any change clears it, even
    // to another invalid text, as save checks them again.
    if (name_->text().trimmed().isEmpty()) return;
    errors_.name = false;
    showErrors();
  });
  connect(qty_, &TextEditingController::changed, this, [this] {
    errors_.quantity = false;
    showErrors();
  });
  connect(reorder_, &TextEditingController::changed, this, [this] {
    errors_.reorder = false;
    showErrors();
  });

  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  cancelButton_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), [this] { cancel(); });
  cancelButton_->setObjectName(QStringLiteral("inventoryDialog:cancel"));
  // This is the last member widget to be made, so changeEvent can take a set saveButton_ as the
  // sign that all the parts exist.
  saveButton_ = new OrvaneButton(OrvaneButton::Variant::filled, QString(), [this] { save(); });
  saveButton_->setObjectName(QStringLiteral("inventoryDialog:save"));
  actions->addWidget(cancelButton_);
  actions->addWidget(saveButton_);
  column->addLayout(actions);
  setFixedWidth(448);
  // The widgets were made with empty texts, and this call fills them, so it has to come after the
  // last one.
  retranslate();
  if (!existing_) nameField_->editor()->setFocus();
}

void InventoryItemDialog::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // The dialog takes its parent's language before its parts are made.
  if (saveButton_ && (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange)) retranslate();
}

// Sets every text again in the current language, both at construction and on a language change.
// The error messages depend on the language too, hence the call to showErrors.
void InventoryItemDialog::retranslate() {
  const bool fa = AppDate::isFa(this);
  setWindowTitle(existing_ ? pickText(fa, u"Edit item", u"ویرایش کالا") : pickText(fa, u"New item", u"کالای جدید"));
  heading_->setText(windowTitle());
  if (deleteButton_) deleteButton_->setTip(pickText(fa, u"Delete", u"حذف"));
  nameField_->setLabel(pickText(fa, u"Item name", u"نام کالا"));
  qtyField_->setLabel(pickText(fa, u"On hand", u"موجودی"));
  if (existing_)
    qtyField_->setHelpText(
        pickText(fa, u"Changing this records a stock count.",
                 u"تغییر این عدد به‌عنوان شمارش انبار ثبت می‌شود."));
  reorderField_->setLabel(pickText(fa, u"Reorder at", u"نقطهٔ سفارش"));
  unitField_->setLabel(pickText(fa, u"Unit", u"واحد"));
  noteField_->setLabel(pickText(fa, u"Note", u"یادداشت"));
  cancelButton_->setText(pickText(fa, u"Cancel", u"انصراف"));
  saveButton_->setText(pickText(fa, u"Save", u"ذخیره"));
  showErrors();
  // The width is fixed; the help line and the messages may take other heights.
  if (isVisible()) adjustSize();
}

// Puts the three error flags on screen. A flag that is off passes no text, which takes an earlier
// message away, so callers only change errors_ and call this.
void InventoryItemDialog::showErrors() {
  const bool fa = AppDate::isFa(this);
  const auto message = [](bool shown, const QString& text) {
    return shown ? std::optional<QString>(text) : std::nullopt;
  };
  nameField_->setErrorText(message(errors_.name, pickText(fa, u"Enter the item's name", u"نام کالا را وارد کنید")));
  qtyField_->setErrorText(message(errors_.quantity, validNumberText(fa)));
  reorderField_->setErrorText(message(errors_.reorder, validNumberText(fa)));
}

// Finds a field by the last part of its object name, such as "quantity" for
// "inventoryDialog:quantity". An unknown key, or the name of a part that is not a text field,
// gives null.
AppTextField* InventoryItemDialog::field(const QString& key) const {
  return findChild<AppTextField*>(QStringLiteral("inventoryDialog:") + key);
}

void InventoryItemDialog::save() {
  // A press while an earlier save or delete runs is ignored, so the callback is not started twice.
  if (closed_ || busy_) return;
  const QString name = name_->text().trimmed();
  const auto quantity = parseCount(qty_->text());
  const auto reorder = parseCount(reorder_->text());
  // All three checks are made before returning, so the messages appear together. A blank name,
  // quantity 12 and an empty reorder field give true, false, true.
  errors_ = {name.isEmpty(), !quantity, !reorder};
  showErrors();
  if (name.isEmpty() || !quantity || !reorder) return;
  // A note of only spaces is saved as no note, not as empty text.
  const QString note = note_->text().trimmed();
  InventoryItemForm form{name, *quantity, *reorder, unit_->text().trimmed(),
                         note.isEmpty() ? std::nullopt : std::optional<QString>(note)};
  // The callback, the form and the item as opened are copied into the function passed to run,
  // because the save can outlast the dialog. The copied item tells the callback which values the
  // edit started from.
  InventorySave onSave = onSave_;
  const std::optional<InventoryItem> opened = existing_;
  startDetached(run([onSave, form, opened]() { return onSave(form, opened); }, InventoryDialogOutcome::saved),
                kInventoryItemDialogTag, QStringLiteral("save item"));
}

void InventoryItemDialog::cancel() {
  // While a callback runs the dialog stays open, so that its error can still be shown here.
  if (closed_ || busy_) return;
  finish(std::nullopt);
}

void InventoryItemDialog::reject() {
  // The back key and a tap outside close it only while nothing runs.
  cancel();
}

void InventoryItemDialog::requestDelete() {
  // The same conditions as for making the button are tested again, since deleteFlow reads
  // existing_ without a check.
  if (closed_ || busy_ || !existing_ || !onDelete_) return;
  startDetached(deleteFlow(), kInventoryItemDialogTag, QStringLiteral("delete item"));
}

QCoro::Task<> InventoryItemDialog::deleteFlow() {
  QPointer<InventoryItemDialog> self(this);
  const bool yes = co_await confirmInventoryDelete(this, *existing_);
  // The question is open for any length of time, so the state is tested again after it. The
  // pointer comes first, because closed_ and busy_ belong to a dialog that may be gone.
  if (!self || !yes || closed_ || busy_) co_return;
  co_await run(onDelete_, InventoryDialogOutcome::deleted);
}

// Runs a save or delete and decides what happens to the dialog. The callback is taken by value so
// that it lives in the coroutine until its task is done.
QCoro::Task<> InventoryItemDialog::run(std::function<QCoro::Task<SaveFailure>()> callback,
                                       InventoryDialogOutcome outcome) {
  QPointer<InventoryItemDialog> self(this);
  setBusy(true);
  std::exception_ptr error;
  try {
    // A failure can come back as a returned error or be thrown. Both end up in the same variable,
    // and a null one means success.
    error = (co_await callback()).error;
  } catch (...) {
    error = std::current_exception();
  }
  // If the dialog was destroyed meanwhile, the result is dropped and no member is touched.
  if (!self) co_return;
  // The controls are released before the error is shown, so the member can correct the form and
  // try again.
  setBusy(false);
  if (!error) {
    finish(outcome);
    co_return;
  }
  // When the error carries newer values that the fields can show, it counts as handled: the dialog
  // stays open with the typed text and the general error message is skipped.
  if (fresh_ && fresh_->show(this, error)) {
    // Seen: the next save is made over the values shown.
    if (existing_) existing_ = withFreshValues(*existing_, error);
    co_return;
  }
  reportInventoryError(this, error);
  // Only a deleted item closes the dialog, and then without an outcome, since there is nothing
  // left to save over. Any other error ends in the empty handler and leaves the form open with
  // what was typed.
  bool gone = false;
  try {
    std::rethrow_exception(error);
  } catch (const InventoryItemGone&) {
    gone = true;
  } catch (...) {
  }
  if (gone) finish(std::nullopt);
}

void InventoryItemDialog::setBusy(bool busy) {
  // The flag also stops the ways of closing that use no button, such as the back key, which
  // disabling the buttons alone would not.
  busy_ = busy;
  saveButton_->setBusy(busy);
  cancelButton_->setEnabled(!busy);
  if (deleteButton_) deleteButton_->setEnabled(!busy);
}

void InventoryItemDialog::finish(std::optional<InventoryDialogOutcome> outcome) {
  // Set before closing, so that a late press or key finds the dialog finished and does nothing.
  closed_ = true;
  outcome_ = outcome;
  // The base class is called directly. The dialog's own reject leads to cancel, which returns at
  // once when closed_ is set, so the dialog would never close.
  if (outcome) QDialog::accept();
  else QDialog::done(QDialog::Rejected);
}

QCoro::Task<std::optional<InventoryDialogOutcome>> showInventoryItemDialog(QWidget* context, InventorySave onSave,
                                                                           std::optional<InventoryItem> existing,
                                                                           InventoryDeleteRequest onDelete) {
  // The dialog is a child of the context's window and can be destroyed with it during the wait.
  // The pointer then turns null, and the caller gets no outcome, the same as after a cancel.
  QPointer<InventoryItemDialog> dialog =
      new InventoryItemDialog(context, std::move(onSave), std::move(existing), std::move(onDelete));
  // The outcome is read after the dialog has closed, so closing must not delete it; deleteLater
  // does that once the value is copied.
  dialog->setAttribute(Qt::WA_DeleteOnClose, false);
  dialog->open();
  co_await dialogEnd(dialog);
  if (!dialog) co_return std::nullopt;
  const auto outcome = dialog->outcome();
  dialog->deleteLater();
  co_return outcome;
}

namespace {

// Asks before an item is deleted, naming it in the language shown.
class InventoryDeleteQuestion : public QDialog {
 public:
  InventoryDeleteQuestion(QWidget* context, const QString& name)
      : QDialog(context->window()), name_(isolatedText(name)) {
    setObjectName(QStringLiteral("inventory:confirmDeleteDialog"));
    followScreen(this, context);
    applyDialogLook(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    question_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::ink, this);
    question_->setObjectName(QStringLiteral("inventory:confirmDeleteQuestion"));
    question_->setWordWrap(true);
    column->addWidget(question_);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    cancel_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), [this] { reject(); });
    cancel_->setObjectName(QStringLiteral("inventory:confirmCancel"));
    actions->addWidget(cancel_);
    remove_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), [this] { accept(); });
    remove_->setObjectName(QStringLiteral("inventory:confirmDelete"));
    // The danger colour is read from the context that opened the question, at the time it is made.
    remove_->setLabelColor(OrvaneThemeX::mc(context).danger);
    actions->addWidget(remove_);
    column->addLayout(actions);
    retranslate();
  }

 protected:
  void changeEvent(QEvent* event) override {
    QDialog::changeEvent(event);
    // The question takes its context's language before its parts are made.
    if (remove_ && (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange)) retranslate();
  }

 private:
  void retranslate() {
    const bool fa = AppDate::isFa(this);
    // The name comes first in Persian and after the verb in English, so the sentence is put
    // together separately for each, as in "Delete Gloves?".
    question_->setText(fa ? name_ + QStringLiteral(" حذف شود؟") : QStringLiteral("Delete ") + name_ + u'?');
    cancel_->setText(pickText(fa, u"Cancel", u"انصراف"));
    remove_->setText(pickText(fa, u"Delete", u"حذف"));
    if (isVisible()) adjustSize();
  }

  // Kept so that the question can be built again when the language changes; the constructor has
  // already isolated its direction from the text around it.
  QString name_;
  ThemedLabel* question_ = nullptr;
  OrvaneButton* cancel_ = nullptr;
  OrvaneButton* remove_ = nullptr;
};

}  // namespace

QCoro::Task<bool> confirmInventoryDelete(QWidget* context, InventoryItem item) {
  QPointer<QDialog> dialog = new InventoryDeleteQuestion(context, item.name);
  dialog->open();
  const int result = co_await dialogEnd(dialog.data());
  if (dialog) dialog->deleteLater();
  // Only the delete button accepts. Cancel and the escape key count as no, and the answer is held
  // in a local, so it is still there if the dialog is gone.
  co_return result == QDialog::Accepted;
}

// ---------------------------------------------------------------- the usage dialog

InventoryUsageDialog::InventoryUsageDialog(QWidget* context, InventoryItem item)
    : QDialog(context->window()), item_(std::move(item)) {
  followScreen(this, context);
  applyDialogLook(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 16);
  column->setSpacing(4);
  heading_ = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink, this);
  heading_->setObjectName(QStringLiteral("inventoryUsage:title"));
  column->addWidget(heading_);
  column->addSpacing(8);
  column->addWidget(new ThemedLabel(isolatedText(item_.name), &OrvaneText::bodyStrong, &OrvaneColors::ink, this));
  onHand_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkSoft, this);
  onHand_->setObjectName(QStringLiteral("inventoryUsage:onHand"));
  column->addWidget(onHand_);
  column->addSpacing(12);
  qty_ = new TextEditingController(QString(), this);
  AppTextFieldOptions options;
  options.inputHints = Qt::ImhDigitsOnly;
  options.formatters = {&InventoryCountFormatter::shared()};
  // Submitting from the field does the same as the save button, with the same check.
  options.onSubmitted = [this](const QString&) { save(); };
  field_ = new AppTextField(qty_, options, this);
  field_->setObjectName(QStringLiteral("inventoryUsage:quantity"));
  column->addWidget(field_);
  warning_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::warnDeep, this);
  warning_->setObjectName(QStringLiteral("inventoryUsage:warning"));
  warning_->setWordWrap(true);
  warning_->hide();
  column->addWidget(warning_);
  connect(qty_, &TextEditingController::changed, this, [this] {
    // The missing count message goes only once a number of at least 1 is typed; a 0 or an empty
    // field keeps it.
    if (entered().value_or(0) >= 1) countMissing_ = false;
    refresh();
  });
  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  cancel_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), [this] { QDialog::reject(); });
  cancel_->setObjectName(QStringLiteral("inventoryUsage:cancel"));
  actions->addWidget(cancel_);
  save_ = new OrvaneButton(OrvaneButton::Variant::filled, QString(), [this] { this->save(); });
  save_->setObjectName(QStringLiteral("inventoryUsage:save"));
  actions->addWidget(save_);
  column->addSpacing(12);
  column->addLayout(actions);
  setFixedWidth(360);
  // This ends in refresh, which uses the field and the warning, so it comes after both are made.
  retranslate();
  field_->editor()->setFocus();
}

void InventoryUsageDialog::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // The dialog takes its parent's language before its parts are made.
  if (save_ && (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange)) retranslate();
}

void InventoryUsageDialog::retranslate() {
  const bool fa = AppDate::isFa(this);
  setWindowTitle(pickText(fa, u"Record usage", u"ثبت مصرف"));
  heading_->setText(windowTitle());
  const QString stock = decimalFormatFor(fa).format(qint64(item_.quantity)) +
                        (item_.unit.trimmed().isEmpty() ? QString() : u' ' + isolatedText(item_.unit));
  onHand_->setText(pickText(fa, u"On hand: ", u"موجودی: ") + stock);
  field_->setLabel(pickText(fa, u"Quantity used", u"مقدار مصرف"));
  cancel_->setText(pickText(fa, u"Cancel", u"انصراف"));
  save_->setText(pickText(fa, u"Save", u"ذخیره"));
  refresh();
  // The width is fixed; the warning may wrap to another height.
  if (isVisible()) adjustSize();
}

std::optional<qint64> InventoryUsageDialog::entered() const {
  bool ok = false;
  // The text is filtered again before it is parsed. An empty field, or a number too large for 64
  // bits, gives none.
  const qint64 v = inventoryCountInput(qty_->text().trimmed()).toLongLong(&ok);
  return ok ? std::optional<qint64>(v) : std::nullopt;
}

void InventoryUsageDialog::refresh() {
  const bool fa = AppDate::isFa(this);
  field_->setErrorText(
      countMissing_ ? std::optional<QString>(pickText(fa, u"Enter how many were used", u"تعداد مصرف را وارد کنید"))
                    : std::nullopt);
  const auto n = entered();
  // The warning and the error are never shown together. With 3 on hand, 3 gives no warning and 5
  // gives "Only 3 on hand"; with 0 on hand, 1 gives "None on hand". The warning does not block
  // saving.
  if (countMissing_ || !n || *n <= item_.quantity) {
    warning_->hide();
    return;
  }
  const QString have = decimalFormatFor(fa).format(qint64(item_.quantity));
  warning_->setText(item_.quantity <= 0 ? pickText(fa, u"None on hand: nothing will be taken.",
                                                   u"موجودی صفر است؛ چیزی کم نمی‌شود.")
                    : fa
                        ? QStringLiteral("فقط ") + have +
                              QStringLiteral(" موجود است؛ همین مقدار کم می‌شود.")
                        : QStringLiteral("Only ") + have + QStringLiteral(" on hand: that is all that will be taken."));
  warning_->show();
}

void InventoryUsageDialog::save() {
  const auto n = entered();
  if (!n || *n < 1) {
    countMissing_ = true;
    refresh();
    return;
  }
  // The typed number is kept as it is, not cut down to the stock: 5 typed with 3 on hand gives 5,
  // and applying the limit is left to the caller.
  result_ = n;
  accept();
}

QCoro::Task<std::optional<qint64>> showInventoryUsageDialog(QWidget* context, InventoryItem item) {
  QPointer<InventoryUsageDialog> dialog = new InventoryUsageDialog(context, std::move(item));
  dialog->open();
  co_await dialogEnd(dialog);
  // The owning window may have destroyed the dialog during the wait, which is treated as no usage
  // entered.
  if (!dialog) co_return std::nullopt;
  const auto count = dialog->count();
  dialog->deleteLater();
  co_return count;
}

}  // namespace qiv
