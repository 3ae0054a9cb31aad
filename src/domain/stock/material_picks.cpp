/*
 * Builds a line's starting picks from its saved materials, and from the remembered ones only when
 * none are saved, so the two sources never mix.
 */
#include "domain/stock/material_picks.h"

#include <QHash>
#include <algorithm>

namespace qiv {

std::vector<MaterialPick> prefillPicks(const QList<InventoryItem>& items, const std::vector<TreatmentMaterial>& saved,
                                       const std::vector<RememberedMaterial>& remembered) {
  // Points into `items`, so it is good only during this call; an unknown id gives null.
  QHash<QString, const InventoryItem*> byId;
  for (const auto& item : items) byId.insert(item.id, &item);
  std::vector<MaterialPick> picks;
  if (!saved.empty()) {
    for (const auto& m : saved) {
      const InventoryItem* item = byId.value(m.itemId);
      // With the item gone, the saved name and unit stand in and the stock shows as 0.
      picks.push_back(MaterialPick{m.itemId, item ? item->name : m.itemName, item ? item->unit : m.unit, m.qty,
                                   item ? item->quantity : 0, m.id, item == nullptr});
    }
    return picks;
  }
  for (const auto& r : remembered) {
    const InventoryItem* item = byId.value(r.itemId);
    if (!item) continue;
    // Clamped while still 64-bit, so narrowing to int cannot wrap: 0 becomes 1 and 2000000 becomes
    // 1048576.
    picks.push_back(MaterialPick{item->id, item->name, item->unit, int(std::clamp<qint64>(r.qty, 1, kMaxMaterialQty)),
                                 item->quantity, std::nullopt, false});
  }
  return picks;
}

}  // namespace qiv
