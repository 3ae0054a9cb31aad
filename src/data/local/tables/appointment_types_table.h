#pragma once

#include "data/local/table.h"
#include "domain/entities/appointment_columns.h"

namespace qiv {

QIV_DECLARE_TABLE(AppointmentTypesTable, "appointment_types", AppointmentTypeRow, AppointmentTypesCompanion,
                  QIV_APPOINTMENT_TYPES_COLUMNS,
                  /* The change set of a new row: the required columns, in column order; the others stay absent. */
                  static AppointmentTypesCompanion insert(QString id, QString code, DateTime createdAt,
                                                          QString clinicId, DateTime updatedAt);)

}  // namespace qiv
