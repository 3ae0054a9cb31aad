#pragma once

#include "domain/entities/clinical_record.h"
#include "domain/stock/material_pick.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace qiv {

// The materials planned on plan lines, what completing a line took of each,
// and the picks this device remembers per procedure.
class TreatmentMaterialRepository {
 public:
  static constexpr const char* kRemoteTable = "treatment_materials";

  virtual ~TreatmentMaterialRepository() = default;
  // The remembered picks of a procedure over the current inventory; empty
  // when none, and on any failure.
  virtual QCoro::Task<std::vector<MaterialPick>> rememberedPicksFor(QString procedureCode) = 0;
  // The planned columns (item, name, quantity, unit); consumption stays.
  virtual QCoro::Task<> save(TreatmentMaterial material) = 0;
  virtual QCoro::Task<> markConsumed(QString id, DateTime at, qint64 qty) = 0;
  virtual QCoro::Task<> clearConsumed(QString id) = 0;
  virtual QCoro::Task<> deleteMaterial(QString id) = 0;
  // The line's live materials in name order.
  virtual QCoro::Task<std::vector<TreatmentMaterial>> getForPlanItem(QString planItemId) = 0;
  // By line, in order of first appearance; a line without materials has no entry.
  virtual QCoro::Task<std::vector<std::pair<QString, std::vector<TreatmentMaterial>>>> getForPlanItems(
      QStringList planItemIds) = 0;
};

}  // namespace qiv
