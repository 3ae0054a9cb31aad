#pragma once

// The rules behind the inventory screens; none of them reads or writes storage.

#include "domain/entities/inventory_item.h"

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace qiv {

// Low: a reorder level above 0 and a quantity at or below it.
bool inventoryIsLow(const InventoryItem& item);
// Twice the reorder level minus the quantity, at least 1.
qint64 inventorySuggestedOrder(const InventoryItem& item);
// The given ids and those of every low item; the low filter's set only grows.
QSet<QString> inventoryLowMembers(const QSet<QString>& members, const QList<InventoryItem>& items);
int inventoryLowCount(const QList<InventoryItem>& items);
// In the given order: the items in `members` (when given) whose folded name
// holds the folded, trimmed query (when it is not blank).
QList<InventoryItem> inventoryVisible(const QList<InventoryItem>& items, const std::optional<QSet<QString>>& members,
                                      const QString& query);
QString inventoryReasonLabel(bool fa, const QString& reason);
// The change in the language's digits, "+" before 1 or more.
QString inventorySignedDelta(qint64 delta, bool fa);
// The direction of the name's first letter; none for a name without letters.
std::optional<Qt::LayoutDirection> inventoryNameDirection(const QString& name);
// What a count field keeps of typed text: Persian and Arabic-Indic digits as
// Latin ones, nothing but digits, at most 6 of them.
QString inventoryCountInput(const QString& typed);

// What the item dialog returned.
struct InventoryItemForm {
  QString name;  // trimmed, never empty
  qint64 quantity = 0;
  qint64 reorderLevel = 0;
  QString unit;                 // trimmed
  std::optional<QString> note;  // trimmed; none when blank
  friend bool operator==(const InventoryItemForm&, const InventoryItemForm&) = default;
};

// The item as the dialog opened it and the form it returned: detail edits laid
// over the current item, and the figure on hand recorded as a stock count.
struct InventoryEdit {
  InventoryItem opened;
  InventoryItemForm form;

  bool nameChanged() const;
  bool unitChanged() const;
  bool reorderChanged() const;
  bool noteChanged() const;
  bool changesDetails() const;
  // The Save states the stock on hand as counted: a figure other than the one
  // the dialog showed, or that figure when the member changed nothing else. A
  // count that finds the stock as shown is a count all the same, weighed
  // against another desk's count of that stock made unseen.
  bool countsStock() const { return form.quantity != opened.quantity || !changesDetails(); }
  // `current` with only what the user changed replaced.
  InventoryItem detailsOn(const InventoryItem& current) const;
};

}  // namespace qiv
