#pragma once

#include "data/local/table.h"

namespace qiv {

// The waitlist and the public booking page's requests: a visit wanted but not (yet) booked. A public request may
// have no patient yet (patient_id empty) and is known by its contact fields.
#define QIV_APPOINTMENT_REQUESTS_COLUMNS(C)                                      \
  C(QString, id, "id", col.key())                                                \
  C(QString, patientId, "patient_id", col)                                       \
  C(QString, reason, "reason", col.def(""))                                      \
  C(std::optional<DateTime>, preferredDate, "preferred_date", col.calendarDay()) \
  C(QString, preferredWindow, "preferred_window", col.def("any"))                \
  C(QString, priority, "priority", col.def("normal"))                            \
  C(QString, notes, "notes", col.def(""))                                        \
  C(QString, status, "status", col.def("waiting"))                               \
  C(QString, source, "source", col.def("staff"))                                 \
  C(QString, contactName, "contact_name", col.def(""))                           \
  C(QString, contactInfo, "contact_info", col.def(""))                           \
  C(std::optional<QString>, appointmentId, "appointment_id", col)                \
  C(DateTime, createdAt, "created_at", col)                                      \
  C(QString, clinicId, "clinic_id", col)                                         \
  C(DateTime, updatedAt, "updated_at", col)                                      \
  C(bool, deleted, "deleted", col.def(false))
QIV_DECLARE_TABLE(AppointmentRequestsTable, "appointment_requests", AppointmentRequestRow, AppointmentRequestsCompanion,
                  QIV_APPOINTMENT_REQUESTS_COLUMNS,
                  /* The change set of a new row: the required columns, in column order; the others stay absent. */
                  static AppointmentRequestsCompanion insert(QString id, QString patientId, DateTime createdAt,
                                                             QString clinicId, DateTime updatedAt);)

}  // namespace qiv
