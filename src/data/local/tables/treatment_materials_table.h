#pragma once

#include "data/local/table.h"

namespace qiv {

// A stock item planned for a plan line, with what completing the line took
// from stock (0 and no time while nothing is taken).
#define QIV_TREATMENT_MATERIALS_COLUMNS(C)                   \
  C(QString, id, "id", col.key())                            \
  C(QString, planItemId, "plan_item_id", col.pulled(""))     \
  C(QString, itemId, "item_id", col.pulled(""))              \
  C(QString, itemName, "item_name", col.pulled(""))          \
  C(qint64, qty, "qty", col.def(1))                          \
  C(QString, unit, "unit", col.def(""))                      \
  C(qint64, consumedQty, "consumed_qty", col.def(0))         \
  C(std::optional<DateTime>, consumedAt, "consumed_at", col) \
  C(QString, clinicId, "clinic_id", col)                     \
  C(DateTime, updatedAt, "updated_at", col)                  \
  C(bool, deleted, "deleted", col.def(false))
QIV_DECLARE_TABLE(TreatmentMaterialsTable, "treatment_materials", TreatmentMaterialRow, TreatmentMaterialsCompanion,
                  QIV_TREATMENT_MATERIALS_COLUMNS,
                  /* The change set of a new row: the required columns, in column order; the others stay absent. */
                  static TreatmentMaterialsCompanion insert(QString id, QString planItemId, QString itemId,
                                                            QString itemName, QString clinicId, DateTime updatedAt);)

}  // namespace qiv
