#pragma once

#include "domain/stock/material_pick.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace qiv {

class InventoryRepository;
class OrvaneButton;

// What a pick's hint line says, and in which colour role.
struct MaterialPickHint {
  enum class Tone { danger, warning, secondary };
  QString text;
  Tone tone = Tone::secondary;
  friend bool operator==(const MaterialPickHint&, const MaterialPickHint&) = default;
};
// None when the pick needs no hint (no shortage, no unit).
std::optional<MaterialPickHint> materialPickHint(bool fa, const MaterialPick& pick);

// The materials of one plan line as they are being chosen: one row per pick
// (name, hint, one less, quantity, one more, delete) and "Add material",
// which opens the material picker without the items already listed. The
// picks belong to the caller; the list changes them in place and calls
// `onChanged` after every change the user makes.
class MaterialPickList : public QWidget {
  Q_OBJECT
 public:
  using Picker = std::function<QCoro::Task<std::optional<MaterialPick>>(QWidget* parent, QSet<QString> leaveOut)>;

  MaterialPickList(std::vector<MaterialPick>* picks, std::function<void()> onChanged, InventoryRepository* inventory,
                   QWidget* parent = nullptr);

  // Shows the picks anew (after the caller changed them).
  void rebuild();
  // ---- for tests and screen readers
  int rowCount() const { return int(rows_.size()); }
  QString rowText(int row) const;  // name, then the hint line when there is one
  QWidget* lessButton(int row) const;
  QWidget* moreButton(int row) const;
  QWidget* deleteButton(int row) const;
  QString quantityText(int row) const;
  OrvaneButton* addButton() const { return add_; }
  // The material picker is opened through this (tests answer it).
  Picker openPicker;

  void addMaterial();
  void oneLess(int row);
  void oneMore(int row);
  void remove(int row);

 private:
  struct Row {
    QWidget* widget = nullptr;
    QString text;
    QWidget* less = nullptr;
    QWidget* more = nullptr;
    QWidget* drop = nullptr;
    QString qty;
  };
  QCoro::Task<> pickOne();
  void changed();

  std::vector<MaterialPick>* picks_;
  std::function<void()> onChanged_;
  InventoryRepository* inventory_;
  QVBoxLayout* rowsBox_ = nullptr;
  QWidget* empty_ = nullptr;
  OrvaneButton* add_ = nullptr;
  std::vector<Row> rows_;
  bool picking_ = false;
};

}  // namespace qiv
