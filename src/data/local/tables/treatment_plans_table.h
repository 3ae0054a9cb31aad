#pragma once

#include "data/local/table.h"

namespace qiv {

// A patient's treatment plan. `total_estimate` is the fee sum of the plan's
// lines that are neither deleted nor declined, made in Money when the plan is
// settled. `created_by` is the one author column the plan repository sends: the
// backend records the author from the writer's session all the same.
#define QIV_TREATMENT_PLANS_COLUMNS(C)                     \
  C(QString, id, "id", col.key())                          \
  C(QString, patientId, "patient_id", col.pulled(""))      \
  C(DateTime, planDate, "plan_date", col)                  \
  C(QString, status, "status", col.def("Proposed"))        \
  C(double, totalEstimate, "total_estimate", col.def(0.0)) \
  C(std::optional<QString>, notes, "notes", col)           \
  C(DateTime, createdAt, "created_at", col)                \
  C(std::optional<QString>, createdBy, "created_by", col)  \
  C(QString, clinicId, "clinic_id", col)                   \
  C(DateTime, updatedAt, "updated_at", col)                \
  C(bool, deleted, "deleted", col.def(false))
QIV_DECLARE_TABLE(TreatmentPlansTable, "treatment_plans", TreatmentPlanRow, TreatmentPlansCompanion,
                  QIV_TREATMENT_PLANS_COLUMNS,
                  /* The change set of a new row: the required columns, in column order; the others stay absent. */
                  static TreatmentPlansCompanion insert(QString id, QString patientId, DateTime planDate,
                                                        DateTime createdAt, QString clinicId, DateTime updatedAt);)

}  // namespace qiv
