#pragma once

#include <QString>
#include <optional>

namespace qiv {

// One material as the plan screens pick it. A pick made from the inventory
// has `qty` 1, no material id and an item that exists.
struct MaterialPick {
  QString itemId;
  QString name;
  QString unit;
  int qty = 1;  // 1..1048576; the only field that changes once picked
  qint64 onHand = 0;
  std::optional<QString> materialId;  // the saved material this pick stands for
  bool notInInventory = false;        // the saved material's item no longer exists

  friend bool operator==(const MaterialPick&, const MaterialPick&) = default;
};

}  // namespace qiv
