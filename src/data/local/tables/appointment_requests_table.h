#pragma once

#include "data/local/table.h"
#include "domain/entities/appointment_columns.h"

namespace qiv {

QIV_DECLARE_TABLE(AppointmentRequestsTable, "appointment_requests", AppointmentRequestRow, AppointmentRequestsCompanion,
                  QIV_APPOINTMENT_REQUESTS_COLUMNS,
                  /* The change set of a new row: the required columns, in column order; the others stay absent. */
                  static AppointmentRequestsCompanion insert(QString id, QString patientId, DateTime createdAt,
                                                             QString clinicId, DateTime updatedAt);)

}  // namespace qiv
