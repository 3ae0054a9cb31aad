#pragma once

#include "data/local/table.h"

namespace qiv {

// One booked visit. The visit state is kept in two vocabularies written together: `status`, the older display word
// ("Scheduled", "Checked Out", ...), and `visit_status`, the code ("scheduled", "checked_out", ...).
#define QIV_APPOINTMENTS_COLUMNS(C)                                             \
  C(QString, id, "id", col.key())                                               \
  C(QString, patientId, "patient_id", col)                                      \
  C(DateTime, startTime, "start_time", col)                                     \
  C(DateTime, endTime, "end_time", col)                                         \
  C(QString, operatoryId, "operatory_id", col)                                  \
  C(std::optional<QString>, notes, "notes", col)                                \
  C(QString, status, "status", col.def("Scheduled"))                            \
  C(QString, visitStatus, "visit_status", col.def("scheduled"))                 \
  C(QString, confirmationStatus, "confirmation_status", col.def("unconfirmed")) \
  C(std::optional<DateTime>, arrivedAt, "arrived_at", col)                      \
  C(std::optional<QString>, providerId, "provider_id", col)                     \
  C(std::optional<QString>, planId, "plan_id", col)                             \
  C(std::optional<qint64>, visitNumber, "visit_number", col)                    \
  C(std::optional<QString>, seriesId, "series_id", col)                         \
  C(std::optional<QString>, typeCode, "type_code", col)                         \
  C(std::optional<QString>, createdBy, "created_by", col)                       \
  C(std::optional<QString>, statusBy, "status_by", col)                         \
  C(QString, clinicId, "clinic_id", col)                                        \
  C(DateTime, createdAt, "created_at", col)                                     \
  C(DateTime, updatedAt, "updated_at", col)                                     \
  C(bool, deleted, "deleted", col.def(false))
QIV_DECLARE_TABLE(AppointmentsTable, "appointments", AppointmentRow, AppointmentsCompanion, QIV_APPOINTMENTS_COLUMNS,
                  /* The change set of a new row: the required columns, in column order; the others stay absent. */
                  static AppointmentsCompanion insert(QString id, QString patientId, DateTime startTime,
                                                      DateTime endTime, QString operatoryId, QString clinicId,
                                                      DateTime createdAt, DateTime updatedAt);)

}  // namespace qiv
