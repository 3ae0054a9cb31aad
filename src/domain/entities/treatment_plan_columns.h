#pragma once

// The columns of the treatment plans, their lines and the materials used:
// the store declares its tables from these lists (data/local/tables) and the
// records write their row form from them (row_form.h). A column is (field
// type, field name, SQL name, the store's options as data/local/table.h reads them).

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
