#pragma once

#include "domain/entities/inventory_item.h"

#include <QFrame>
#include <functional>

class QLabel;
class QMenu;

namespace qiv {

class OrvaneButton;
class ThemedLabel;
class IconButton;

enum class InventoryItemAction { recordUsage, history, edit, remove };
QString inventoryActionName(InventoryItemAction action);

// One stock item on the inventory page: a badge (a warning when low), the
// name in its own direction, the stock and reorder line, the note, a low or
// out-of-stock chip, one-step minus and plus, and a menu of the item's
// actions (also on right click). It shows what it is given and writes nothing.
class InventoryItemCard : public QFrame {
  Q_OBJECT
 public:
  explicit InventoryItemCard(const InventoryItem& item, QWidget* parent = nullptr);

  void setItem(const InventoryItem& item);
  void setBusy(bool busy);
  void setFocused(bool focused);
  const InventoryItem& item() const { return item_; }
  bool busy() const { return busy_; }
  bool focused() const { return focused_; }
  OrvaneButton* minusButton() const { return minus_; }
  OrvaneButton* plusButton() const { return plus_; }
  ThemedLabel* chip() const { return chip_; }
  QLabel* countLabel() const { return count_; }
  ThemedLabel* detailLabel() const { return detail_; }
  // Builds and opens the action menu; the menu while it is open.
  QMenu* openMenu(const QPoint& globalPos = {});

 Q_SIGNALS:
  void editRequested();
  void stepRequested(int change);
  void actionChosen(InventoryItemAction action);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void refresh();

  InventoryItem item_;
  bool busy_ = false;
  bool focused_ = false;
  QWidget* badge_;
  ThemedLabel* name_;
  ThemedLabel* detail_;
  ThemedLabel* note_;
  ThemedLabel* chip_;
  OrvaneButton* minus_;
  QLabel* count_;
  OrvaneButton* plus_;
  IconButton* more_;
};

}  // namespace qiv
