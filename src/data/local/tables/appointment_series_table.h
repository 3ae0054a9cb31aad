#pragma once

#include "data/local/table.h"
#include "domain/entities/appointment_columns.h"

namespace qiv {

QIV_DECLARE_TABLE(AppointmentSeriesTable, "appointment_series", AppointmentSeriesRow, AppointmentSeriesCompanion,
                  QIV_APPOINTMENT_SERIES_COLUMNS,
                  /* The change set of a new row: the required columns, in column order; the others stay absent. */
                  static AppointmentSeriesCompanion insert(QString id, QString patientId, QString operatoryId,
                                                           DateTime startDate, QString clinicId, DateTime createdAt,
                                                           DateTime updatedAt);)

}  // namespace qiv
