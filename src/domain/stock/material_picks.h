#pragma once

#include "domain/entities/clinical_record.h"
#include "domain/entities/inventory_item.h"
#include "domain/stock/material_consumption.h"
#include "domain/stock/material_pick.h"

#include <QList>
#include <vector>

namespace qiv {

inline constexpr int kMaxMaterialQty = 1048576;

// The first picks of a line: one per saved material (its item's current name,
// unit and stock; marked when the item is gone), else one per remembered
// material whose item still exists.
std::vector<MaterialPick> prefillPicks(const QList<InventoryItem>& items, const std::vector<TreatmentMaterial>& saved,
                                       const std::vector<RememberedMaterial>& remembered);

}  // namespace qiv
