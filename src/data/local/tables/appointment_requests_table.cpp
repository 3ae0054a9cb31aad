/*
 * Defines the appointment_requests table and the factory that starts a new request's change set.
 */
#include "data/local/tables/appointment_requests_table.h"

namespace qiv {

QIV_DEFINE_TABLE(AppointmentRequestsTable, QIV_APPOINTMENT_REQUESTS_COLUMNS)

AppointmentRequestsCompanion AppointmentRequestsCompanion::insert(QString id, QString patientId, DateTime createdAt,
                                                                  QString clinicId, DateTime updatedAt) {
  AppointmentRequestsCompanion c;
  // Arguments are taken by value and moved on, so a caller passing temporaries avoids extra string
  // copies.
  c.id = std::move(id);
  c.patientId = std::move(patientId);
  c.createdAt = std::move(createdAt);
  c.clinicId = std::move(clinicId);
  c.updatedAt = std::move(updatedAt);
  return c;
}

}  // namespace qiv
