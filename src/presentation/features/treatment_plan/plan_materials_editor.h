#pragma once

#include "domain/entities/clinical_record.h"
#include "domain/entities/inventory_item.h"
#include "domain/stock/material_pick.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace qiv {

class InventoryRepository;
class MaterialPickList;
class OrvaneButton;

// The line that stands where a list could not be read: the error's words in
// the danger colour.
QWidget* planReadFailedLine(const std::exception_ptr& error, QWidget* parent);

// Reads the inventory once, for a sheet that prefills material picks from
// it; a read that ends after the sheet went away is dropped.
QCoro::Task<QList<InventoryItem>> readInventory(InventoryRepository* inventory);

// The planned materials of one line, edited: the current inventory's names,
// units and stock for them, add, remove and quantities; Save answers the
// picks (possibly none), Cancel nothing.
class PlanMaterialsEditor : public QWidget {
  Q_OBJECT
 public:
  PlanMaterialsEditor(std::vector<TreatmentMaterial> materials, InventoryRepository* inventory,
                      std::function<void(std::optional<std::vector<MaterialPick>>)> finished,
                      QWidget* parent = nullptr);

  // ---- for tests and screen readers
  bool loading() const { return !picks_ && !error_; }
  bool failed() const { return error_ != nullptr; }
  const std::optional<std::vector<MaterialPick>>& picks() const { return picks_; }
  MaterialPickList* list() const { return list_; }
  OrvaneButton* saveButton() const { return save_; }
  OrvaneButton* cancelButton() const { return cancel_; }

 private:
  QCoro::Task<> load();
  void close(std::optional<std::vector<MaterialPick>> answer);

  std::vector<TreatmentMaterial> materials_;
  InventoryRepository* inventory_;
  std::function<void(std::optional<std::vector<MaterialPick>>)> finished_;
  std::optional<std::vector<MaterialPick>> picks_;
  std::exception_ptr error_;
  bool done_ = false;
  QVBoxLayout* body_ = nullptr;
  QWidget* progress_ = nullptr;
  MaterialPickList* list_ = nullptr;
  OrvaneButton* save_ = nullptr;
  OrvaneButton* cancel_ = nullptr;
};

// Opens the editor over `parent`; the edited picks, none when cancelled or dismissed.
QCoro::Task<std::optional<std::vector<MaterialPick>>> showMaterialsEditorSheet(QWidget* parent,
                                                                               std::vector<TreatmentMaterial> materials,
                                                                               InventoryRepository* inventory);

}  // namespace qiv
