#pragma once

#include "data/local/table.h"
#include "domain/entities/appointment_columns.h"

namespace qiv {

QIV_DECLARE_TABLE(AppointmentsTable, "appointments", AppointmentRow, AppointmentsCompanion, QIV_APPOINTMENTS_COLUMNS,
                  /* The change set of a new row: the required columns, in column order; the others stay absent. */
                  static AppointmentsCompanion insert(QString id, QString patientId, DateTime startTime,
                                                      DateTime endTime, QString operatoryId, QString clinicId,
                                                      DateTime createdAt, DateTime updatedAt);)

}  // namespace qiv
