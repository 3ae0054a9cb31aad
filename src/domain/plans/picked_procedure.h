#pragma once

// A procedure chosen in the procedure picker, on its way to becoming a plan
// line with its planned materials.

#include "domain/charting/plan_ports.h"
#include "domain/stock/material_pick.h"

#include <QHash>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace qiv {

struct PickedProcedure {
  QString code;  // a catalog code, an own procedure's "CU-" code, or "CUSTOM"
  QString name;  // stored as the line's description: the English catalog name or the typed name
  Money fee;
  std::optional<int> tooth;  // FDI
  std::vector<MaterialPick> materials;
  // The fee was typed, not the price list's left as the picker showed it.
  bool feeTyped = false;

  friend bool operator==(const PickedProcedure&, const PickedProcedure&) = default;
};

struct BuiltPlanItems {
  std::vector<TreatmentPlanItem> items;
  // Line id -> its planned materials; lines without materials have no entry.
  QHash<QString, std::vector<TreatmentMaterial>> materials;
};

// One "Planned", undecided line of visit 1 per pick, in pick order, sequence
// from `firstSequence`; each line gets its own materials even when picks
// share one list. `newId` makes the line and material ids (random UUIDs).
BuiltPlanItems buildPlanItems(const QString& planId, const std::vector<PickedProcedure>& picks, int firstSequence,
                              const std::function<QString()>& newId = {});

}  // namespace qiv
