#pragma once

#include "core/utils/value_watch.h"
#include "domain/entities/inventory_item.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace qiv {

// The clinic's stock items and every local stock move of an item. Each
// read-decide-write runs in the one queue of stock writes of the store.
class InventoryRepository {
 public:
  static constexpr const char* kRemoteTable = "inventory_items";

  virtual ~InventoryRepository() = default;
  // The items not deleted, in collated name order, again after every change.
  virtual std::unique_ptr<ValueWatch<QList<InventoryItem>>> watchItems() = 0;
  virtual QCoro::Task<QList<InventoryItem>> getAllItems() = 0;
  // The item with its opening row and, above 0, a "received" row (StockArgumentError, StockRangeError).
  virtual QCoro::Task<InventoryItem> createItem(QString name, qint64 quantity, QString unit,
                                                std::optional<QString> note = std::nullopt,
                                                qint64 reorderLevel = 0) = 0;
  // Takes (at most what is on hand) or gives stock; the change written, 0 when
  // nothing was (a missing item, nothing on hand, an `id` the ledger holds).
  virtual QCoro::Task<qint64> adjust(QString itemId, qint64 delta, QString reason,
                                     std::optional<QString> id = std::nullopt,
                                     std::optional<QString> note = std::nullopt) = 0;
  // Records a stock count, also one that finds the stock unchanged; the
  // change it made (0 when none, or when the item is missing). `follows`: the
  // count the member was shown (latestCountId as the dialog opened; empty:
  // none), so a count another desk made over the same stock meanwhile is told,
  // not replaced unseen; absent: the latest count stored now.
  virtual QCoro::Task<qint64> count(QString itemId, qint64 counted, std::optional<QString> follows = std::nullopt) = 0;
  // The id of the item's latest count, empty when it has none; absent where
  // a store does not say (its counts then follow the latest at save).
  virtual QCoro::Task<std::optional<QString>> latestCountId(QString itemId) {
    (void)itemId;
    co_return std::nullopt;
  }
  // Name, unit, reorder level and note; never the quantity.
  virtual QCoro::Task<> updateDetails(InventoryItem item) = 0;
  // The item dialog's save: only the details the member changed against
  // `opened` (the item as the dialog opened it) go over the item as stored
  // now; one another device also changed is refused (ChangedElsewhereRefused).
  virtual QCoro::Task<> updateDetailsEdit(InventoryItem edited, InventoryItem opened) {
    (void)opened;
    co_await updateDetails(std::move(edited));
  }
  // True when the flag changed.
  virtual QCoro::Task<bool> deleteItem(QString id) = 0;
  virtual QCoro::Task<bool> restoreItem(QString id) = 0;
};

}  // namespace qiv
