#pragma once

// Taking a plan line's materials from stock, and putting them back, as steps
// of a caller's unit: the caller reads the view inside the stock write queue
// (InventoryLedgerStore::serial), derives the step, and commits its rows with
// its own in one transaction whose first act is to read the view again and
// give up when it changed. The take and return ids are the ledger's fixed
// ones ("use:"/"ret:" + material id + ":" + cycle), so a repeat here or on
// another device moves nothing.

#include "data/local/tables/inventory_items_table.h"
#include "data/local/tables/treatment_materials_table.h"
#include "data/sync/sync_contract.h"
#include "domain/entities/inventory_item.h"
#include "domain/stock/material_consumption.h"

#include <QString>
#include <optional>
#include <vector>

namespace qiv {

class Connection;

// A line's live planned materials, their items and those items' live moves.
struct LineStockView {
  struct Material {
    TreatmentMaterialRow row;
    bool plannedQueued = false;
    friend bool operator==(const Material&, const Material&) = default;
  };
  struct Item {
    InventoryItemRow row;
    std::vector<InventoryTransaction> moves;
    friend bool operator==(const Item&, const Item&) = default;
  };
  std::vector<Material> materials;  // by id
  std::vector<Item> items;          // by id; the live items among those named
  friend bool operator==(const LineStockView&, const LineStockView&) = default;

  const Item* item(const QString& id) const;
};

// On the database thread; `alsoItems` are items that a new list names.
LineStockView readLineStock(Connection& c, const QString& planItemId, const QStringList& alsoItems = {});

// Who writes, and when.
struct StockStamp {
  DateTime at;  // whole seconds
  QString clinicId;
  std::optional<QString> userId;
};

struct StockStep {
  std::vector<QueuedUpsert> rows;
  LocalWrite write;  // applies the step over the view as read
  MaterialTake take;
  bool empty() const { return rows.empty(); }
};

// `materials` become the line's planned list: unconsumed materials not in it
// are deleted, consumed ones stay as they are, nothing is taken.
StockStep planLineMaterials(const LineStockView& view, const QString& planItemId,
                            const std::vector<TreatmentMaterial>& materials, const StockStamp& stamp);
// `confirmed`, when given, first becomes the line's planned list (unconsumed
// materials not in it are deleted; consumed ones stay as they are); then
// every unconsumed material is taken: what the ledger holds for this cycle
// already counts, a take never goes below the cached stock, an item no longer
// in the inventory is reported missing and not marked.
StockStep takeLineMaterials(const LineStockView& view, const QString& planItemId,
                            const std::optional<std::vector<TreatmentMaterial>>& confirmed, const QString& note,
                            const StockStamp& stamp);
// What was taken for each material whose item still exists goes back (once
// per cycle), and the consumption marks are cleared; with `dropMaterials`
// (the line is removed) the materials are deleted too.
StockStep returnLineMaterials(const LineStockView& view, const QString& note, const StockStamp& stamp,
                              bool dropMaterials = false);

}  // namespace qiv
