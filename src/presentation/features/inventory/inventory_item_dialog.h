#pragma once

#include "domain/entities/inventory_item.h"
#include "domain/stock/inventory_rules.h"
#include "uikit/feedback/fresh_values.h"
#include "uikit/fields/text_editing_controller.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <exception>
#include <functional>
#include <optional>

namespace qiv {

class AppTextField;
class IconButton;
class OrvaneButton;
class ThemedLabel;

enum class InventoryDialogOutcome { saved, deleted };

// A write of the page handed to the dialog: it answers the failure as a
// value instead of throwing.
// Saves the form; `opened` is the item as the dialog opened it (none for a
// new one), with the values a refused save showed since.
using InventorySave = std::function<QCoro::Task<SaveFailure>(InventoryItemForm, std::optional<InventoryItem> opened)>;
using InventoryDeleteRequest = std::function<QCoro::Task<SaveFailure>()>;

// Count fields keep Latin digits only, at most six of them.
class InventoryCountFormatter : public TextInputFormatter {
 public:
  TextEditValue formatEditUpdate(const TextEditValue& oldValue, const TextEditValue& newValue) const override;
  static const InventoryCountFormatter& shared();
};

// Adds or edits one item: validates what was typed, hands the form to the
// save callback, and reports a failure there (the dialog stays open with the
// input, or closes when the item is gone). While a save or delete runs no
// button, key or tap outside does anything.
class InventoryItemDialog : public QDialog {
  Q_OBJECT
 public:
  InventoryItemDialog(QWidget* context, InventorySave onSave, std::optional<InventoryItem> existing = std::nullopt,
                      InventoryDeleteRequest onDelete = {});

  std::optional<InventoryDialogOutcome> outcome() const { return outcome_; }
  bool busy() const { return busy_; }
  AppTextField* field(const QString& key) const;
  TextEditingController* name() const { return name_; }
  TextEditingController* quantity() const { return qty_; }
  TextEditingController* reorder() const { return reorder_; }
  TextEditingController* unit() const { return unit_; }
  TextEditingController* note() const { return note_; }

  void save();
  void cancel();
  void requestDelete();
  void reject() override;

 protected:
  // Its texts follow the language it is shown in, also while it is open.
  void changeEvent(QEvent* event) override;

 private:
  // The fields a save found wrong; their messages are shown in the current language.
  struct Errors {
    bool name = false;
    bool quantity = false;
    bool reorder = false;
  };

  void retranslate();
  void showErrors();
  QCoro::Task<> run(std::function<QCoro::Task<SaveFailure>()> callback, InventoryDialogOutcome outcome);
  QCoro::Task<> deleteFlow();
  void setBusy(bool busy);
  void finish(std::optional<InventoryDialogOutcome> outcome);

  InventorySave onSave_;
  std::optional<InventoryItem> existing_;
  InventoryDeleteRequest onDelete_;
  TextEditingController* name_;
  TextEditingController* qty_;
  TextEditingController* reorder_;
  TextEditingController* unit_;
  TextEditingController* note_;
  AppTextField* nameField_;
  AppTextField* qtyField_;
  AppTextField* reorderField_;
  AppTextField* unitField_;
  AppTextField* noteField_;
  ThemedLabel* heading_ = nullptr;
  OrvaneButton* saveButton_ = nullptr;
  OrvaneButton* cancelButton_ = nullptr;
  IconButton* deleteButton_ = nullptr;
  Errors errors_;
  bool busy_ = false;
  bool closed_ = false;
  std::optional<InventoryDialogOutcome> outcome_;
  FreshValues* fresh_ = nullptr;
};

QCoro::Task<std::optional<InventoryDialogOutcome>> showInventoryItemDialog(
    QWidget* context, InventorySave onSave, std::optional<InventoryItem> existing = std::nullopt,
    InventoryDeleteRequest onDelete = {});
// True only when the user pressed Delete.
QCoro::Task<bool> confirmInventoryDelete(QWidget* context, InventoryItem item);
// "This item has been deleted." for a vanished item, the app's error notice otherwise.
void reportInventoryError(QWidget* context, const std::exception_ptr& error);
QString inventoryGoneText(bool fa);

// Asks how many units of the item were used; the count saved (1 or more) or
// none when cancelled.
class InventoryUsageDialog : public QDialog {
  Q_OBJECT
 public:
  InventoryUsageDialog(QWidget* context, InventoryItem item);
  TextEditingController* quantity() const { return qty_; }
  AppTextField* quantityField() const { return field_; }
  ThemedLabel* onHandLabel() const { return onHand_; }
  std::optional<qint64> count() const { return result_; }
  void save();

 protected:
  // Its texts follow the language it is shown in, also while it is open.
  void changeEvent(QEvent* event) override;

 private:
  std::optional<qint64> entered() const;
  void retranslate();
  void refresh();

  InventoryItem item_;
  TextEditingController* qty_;
  AppTextField* field_;
  ThemedLabel* heading_;
  ThemedLabel* onHand_;
  ThemedLabel* warning_;
  OrvaneButton* cancel_ = nullptr;
  OrvaneButton* save_ = nullptr;
  // A save found no count of 1 or more; cleared by typing one.
  bool countMissing_ = false;
  std::optional<qint64> result_;
};

QCoro::Task<std::optional<qint64>> showInventoryUsageDialog(QWidget* context, InventoryItem item);

}  // namespace qiv
