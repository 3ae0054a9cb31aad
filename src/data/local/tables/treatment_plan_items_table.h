#pragma once

#include "data/local/table.h"

namespace qiv {

// One line of a treatment plan: one procedure, on one tooth or none. `status`
// is "Planned", "In-Progress" or "Completed"; `acceptance` the patient's answer.
// completed_at and undone_at hold whole seconds, a completion at least one
// second after the last undo, so every device orders the two alike.
#define QIV_TREATMENT_PLAN_ITEMS_COLUMNS(C)                            \
  C(QString, id, "id", col.key())                                      \
  C(QString, planId, "plan_id", col.pulled(""))                        \
  C(std::optional<qint64>, toothNumber, "tooth_number", col)           \
  C(QString, procedureCode, "procedure_code", col.pulled(""))          \
  C(QString, description, "description", col.pulled(""))               \
  C(double, fee, "fee", col.def(0.0))                                  \
  C(QString, status, "status", col.def("Planned"))                     \
  C(qint64, sequenceOrder, "sequence_order", col.def(0))               \
  C(QString, acceptance, "acceptance", col.def("Undecided"))           \
  C(qint64, visitNumber, "visit_number", col.def(1))                   \
  C(std::optional<DateTime>, completedAt, "completed_at", col)         \
  C(std::optional<DateTime>, undoneAt, "undone_at", col)               \
  C(std::optional<QString>, completedBy, "completed_by", col.author()) \
  C(std::optional<DateTime>, acceptedAt, "accepted_at", col)           \
  C(QString, clinicId, "clinic_id", col)                               \
  C(DateTime, updatedAt, "updated_at", col)                            \
  C(bool, deleted, "deleted", col.def(false))
QIV_DECLARE_TABLE(TreatmentPlanItemsTable, "treatment_plan_items", TreatmentPlanItemRow, TreatmentPlanItemsCompanion,
                  QIV_TREATMENT_PLAN_ITEMS_COLUMNS,
                  /* The change set of a new row: the required columns, in column order; the others stay absent. */
                  static TreatmentPlanItemsCompanion insert(QString id, QString planId, QString procedureCode,
                                                            QString description, QString clinicId, DateTime updatedAt);)

}  // namespace qiv
