#pragma once

#include "domain/entities/inventory_item.h"
#include "domain/stock/material_pick.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QList>
#include <QSet>
#include <QWidget>
#include <exception>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;

namespace qiv {

class AppTextField;
class InventoryRepository;
class OrvaneButton;
class TextEditingController;

// What the new-item dialog answers.
struct NewInventoryItem {
  QString name;  // trimmed, not blank
  qint64 quantity = 0;
  QString unit;  // trimmed
  friend bool operator==(const NewInventoryItem&, const NewInventoryItem&) = default;
};

// A stock item made on the spot, from a material being picked: its name
// (from the search text), the quantity on hand and the unit.
class NewItemDialog : public QDialog {
  Q_OBJECT
 public:
  NewItemDialog(QWidget* context, const QString& initialName);

  TextEditingController* name() const { return name_; }
  TextEditingController* quantity() const { return qty_; }
  TextEditingController* unit() const { return unit_; }
  AppTextField* quantityField() const { return qtyField_; }
  AppTextField* nameField() const { return nameField_; }
  OrvaneButton* saveButton() const { return save_; }
  const std::optional<NewInventoryItem>& result() const { return result_; }
  void save();

 private:
  TextEditingController* name_;
  TextEditingController* qty_;
  TextEditingController* unit_;
  AppTextField* nameField_;
  AppTextField* qtyField_;
  AppTextField* unitField_;
  OrvaneButton* save_;
  std::optional<NewInventoryItem> result_;
};

// The inventory with a search field, for picking one material of a plan
// line; items already listed are left out, and a missing item can be made
// on the spot.
class MaterialPickerSheet : public QWidget {
  Q_OBJECT
 public:
  // `finished` receives the pick, none when the sheet is closed without one.
  MaterialPickerSheet(InventoryRepository* inventory, QSet<QString> leaveOut,
                      std::function<void(std::optional<MaterialPick>)> finished, QWidget* parent = nullptr);

  // ---- for tests and screen readers
  QLineEdit* searchField() const { return search_; }
  QListWidget* list() const { return list_; }
  bool loading() const { return !items_ && !error_; }
  // What the sheet shows under the search field: item ids, "#" + a message,
  // "+new" for the new-item row; "!" + the error text when the read failed.
  QStringList shownRows() const;
  // The new-item dialog is run through this hook (tests answer it).
  std::function<QCoro::Task<std::optional<NewInventoryItem>>(NewItemDialog&)> runNewItem;

  void choose(const QString& itemId);
  void createNew();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void retext();
  QCoro::Task<> load();
  QCoro::Task<> create();
  void refill();
  bool fa() const;

  InventoryRepository* inventory_;
  QSet<QString> leaveOut_;
  std::function<void(std::optional<MaterialPick>)> finished_;
  std::optional<QList<InventoryItem>> items_;
  std::exception_ptr error_;
  bool creating_ = false;
  bool done_ = false;

  QLabel* title_ = nullptr;
  QLineEdit* search_ = nullptr;
  QListWidget* list_ = nullptr;
  QLabel* status_ = nullptr;
};

// Opens the sheet over `parent`, 72 % of the window high; the pick, or none.
QCoro::Task<std::optional<MaterialPick>> showMaterialPicker(QWidget* parent, InventoryRepository* inventory,
                                                            QSet<QString> leaveOut);

// The items a search shows: not left out and, for a query, whose folded name
// holds the folded query; in the given order.
QList<InventoryItem> materialPickerMatches(const QList<InventoryItem>& items, const QSet<QString>& leaveOut,
                                           const QString& search);

}  // namespace qiv
