#pragma once

#include "data/local/table.h"

namespace qiv {

// The clinic's stored visit types: its changes to the built-in library (id "<clinic>:builtin:<code>") and its own
// types. Nothing makes a code unique: readers settle duplicates.
#define QIV_APPOINTMENT_TYPES_COLUMNS(C)                         \
  C(QString, id, "id", col.key())                                \
  C(QString, code, "code", col)                                  \
  C(QString, kind, "kind", col.def("other"))                     \
  C(QString, nameEn, "name_en", col.def(""))                     \
  C(QString, nameFa, "name_fa", col.def(""))                     \
  C(qint64, color, "color", col.def(4285231744LL))               \
  C(qint64, defaultMinutes, "default_minutes", col.def(30))      \
  C(bool, suggestInterview, "suggest_interview", col.def(false)) \
  C(bool, builtIn, "built_in", col.def(false))                   \
  C(bool, active, "active", col.def(true))                       \
  C(qint64, sortOrder, "sort_order", col.def(0))                 \
  C(DateTime, createdAt, "created_at", col)                      \
  C(QString, clinicId, "clinic_id", col)                         \
  C(DateTime, updatedAt, "updated_at", col)                      \
  C(bool, deleted, "deleted", col.def(false))
QIV_DECLARE_TABLE(AppointmentTypesTable, "appointment_types", AppointmentTypeRow, AppointmentTypesCompanion,
                  QIV_APPOINTMENT_TYPES_COLUMNS,
                  /* The change set of a new row: the required columns, in column order; the others stay absent. */
                  static AppointmentTypesCompanion insert(QString id, QString code, DateTime createdAt,
                                                          QString clinicId, DateTime updatedAt);)

}  // namespace qiv
