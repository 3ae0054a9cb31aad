#pragma once

#include "domain/charting/plan_ports.h"
#include "domain/stock/material_consumption.h"

#include <QCoro/QCoroTask>
#include <vector>

namespace qiv {

// Takes a plan line's materials from stock when its work is completed and
// puts back what was taken when the completion is undone or the line removed,
// exactly once per completion and per undo, repeats and other devices
// included.
class MaterialStockService {
 public:
  virtual ~MaterialStockService() = default;
  // `confirmed`, when given, becomes the line's planned materials first.
  virtual QCoro::Task<MaterialTake> completeItem(TreatmentPlanItem line,
                                                 std::optional<std::vector<TreatmentMaterial>> confirmed = {}) = 0;
  virtual QCoro::Task<MaterialTake> consumeForItem(TreatmentPlanItem line) = 0;
  // Deletes the unconsumed materials not in the list and saves the others;
  // consumed rows are never touched.
  virtual QCoro::Task<> savePlanned(TreatmentPlanItem line, std::vector<TreatmentMaterial> materials) = 0;
  virtual QCoro::Task<> restoreForItem(TreatmentPlanItem line) = 0;
};

}  // namespace qiv
