/*
 * Turns picked procedures into new plan lines and, beside them, a map of their planned materials.
 * The id made for a line is written into its materials and is also the map key, which ties the two
 * results together.
 */
#include "domain/plans/picked_procedure.h"

#include "core/utils/new_uuid.h"

#include <QUuid>

namespace qiv {

BuiltPlanItems buildPlanItems(const QString& planId, const std::vector<PickedProcedure>& picks, int firstSequence,
                              const std::function<QString()>& newId) {
  const auto id = [&newId] { return newId ? newId() : newUuid(); };
  BuiltPlanItems out;
  for (size_t i = 0; i < picks.size(); ++i) {
    const PickedProcedure& pick = picks[i];
    TreatmentPlanItem line;
    line.id = id();
    line.planId = planId;
    line.toothNumber = pick.tooth;
    line.procedureCode = pick.code;
    line.description = pick.name;
    line.fee = pick.fee;
    line.status = QStringLiteral("Planned");
    // Starting from 5, three picks get 5, 6 and 7.
    line.sequenceOrder = firstSequence + int(i);
    line.acceptance = QStringLiteral("Undecided");
    line.visitNumber = 1;
    if (!pick.materials.empty()) {
      std::vector<TreatmentMaterial> list;
      // The argument of value_or is evaluated regardless, so newId is called even for a material
      // that already has an id.
      for (const MaterialPick& m : pick.materials)
        list.push_back(TreatmentMaterial{m.materialId.value_or(id()), line.id, m.itemId, m.name, m.qty, m.unit, 0, {}});
      // Has to come before the line is moved into items, because the key is read from it.
      out.materials.insert(line.id, std::move(list));
    }
    out.items.push_back(std::move(line));
  }
  return out;
}

}  // namespace qiv
