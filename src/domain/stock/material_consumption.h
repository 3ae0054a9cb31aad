#pragma once

// Planned materials taken from stock exactly once per completion and put back
// once per undo. Every take and return row has an id that any device derives
// from the same ledger: "use:" or "ret:", the material's id, ":" and the
// cycle, the number of returns of that material already in the ledger.

#include "domain/entities/clinical_record.h"
#include "domain/entities/inventory_item.h"

#include <QString>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace qiv {

class ProcedureCatalog;

// The outcome of taking a line's materials.
struct MaterialTake {
  // Less than planned was taken: copies with `consumedQty` the quantity taken.
  std::vector<TreatmentMaterial> shortfalls;
  // The inventory item is gone: nothing taken, not marked consumed.
  std::vector<TreatmentMaterial> missing;

  bool isComplete() const { return shortfalls.empty() && missing.empty(); }
  friend bool operator==(const MaterialTake&, const MaterialTake&) = default;
};

// The take of the current cycle: its row id, and what that row removed when
// the ledger holds it already.
struct MaterialTakeStep {
  QString id;
  std::optional<qint64> taken;
};

struct MaterialReturnPlan {
  QString id;
  qint64 quantity = 0;  // above 0
};

// One material remembered for a procedure on this device.
struct RememberedMaterial {
  QString itemId;
  qint64 qty = 0;
  friend bool operator==(const RememberedMaterial&, const RememberedMaterial&) = default;
};
// By procedure code, in the order codes were first stored.
using RememberedMaterials = std::vector<std::pair<QString, std::vector<RememberedMaterial>>>;

inline const QString kLastMaterialsPreference = QStringLiteral("procedure_last_materials_v1");

QString materialUseId(const QString& materialId, qint64 cycle);
QString materialReturnId(const QString& materialId, qint64 cycle);
// The times of the material's returns in the ledger of its item (live rows),
// ascending: "ret:" rows and corrections of the older form.
std::vector<DateTime> materialReturns(const QString& materialId, const std::vector<InventoryTransaction>& rows);
qint64 materialCycle(const QString& materialId, const std::vector<InventoryTransaction>& rows);
MaterialTakeStep planTake(const TreatmentMaterial& material, const std::vector<InventoryTransaction>& rows);
std::optional<MaterialReturnPlan> planReturn(const TreatmentMaterial& material,
                                             const std::vector<InventoryTransaction>& rows);

// The note of a ledger row as a reader sees it: for take and return rows the
// procedure in the reader's language and the tooth in the clinic's notation.
QString displayMaterialNote(const InventoryTransaction& row, const ProcedureCatalog& catalog, bool fa,
                            const std::function<QString(int)>& toothLabel);

// The note of a line's take and return rows: the English procedure name and
// " #" and the tooth, when the line has one.
QString materialServiceNote(const QString& storedServiceName, std::optional<int> toothNumber);

// The preference text, read forgivingly: anything unreadable is empty.
RememberedMaterials decodeLastMaterials(const std::optional<QString>& text);
QString encodeLastMaterials(const RememberedMaterials& map);
RememberedMaterials rememberMaterials(const RememberedMaterials& map, const QString& code,
                                      const std::vector<TreatmentMaterial>& materials);
std::vector<RememberedMaterial> rememberedFor(const RememberedMaterials& map, const QString& code);

}  // namespace qiv
