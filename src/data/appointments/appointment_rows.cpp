/*
 * Turns stored visit rows into domain visits and reads a clinic's live visits by start time.
 */
#include "data/appointments/appointment_rows.h"

#include "data/local/connection.h"

namespace qiv {

Appointment appointmentFromRow(const AppointmentRow& row) {
  Appointment a;
  a.id = row.id;
  a.patientId = row.patientId;
  a.startTime = row.startTime;
  a.endTime = row.endTime;
  a.operatoryId = row.operatoryId;
  a.notes = row.notes;
  a.status = row.status;
  a.visitStatus = row.visitStatus;
  a.confirmationStatus = row.confirmationStatus;
  a.arrivedAt = row.arrivedAt;
  a.createdAt = row.createdAt;
  a.providerId = row.providerId;
  a.planId = row.planId;
  // An empty column leaves the visit without a number.
  if (row.visitNumber) a.visitNumber = int(*row.visitNumber);
  a.seriesId = row.seriesId;
  a.typeCode = row.typeCode;
  a.createdBy = row.createdBy;
  a.statusBy = row.statusBy;
  a.clashesAccepted = row.clashesAccepted;
  return a;
}

// With a range from 09:00 to 10:00, a visit starting at 09:00 is listed and one starting at 10:00
// is not. The bounds are bound as whole seconds, the unit in which start_time is compared.
QList<Appointment> liveVisitsBetween(Connection& c, const QString& clinicId, const DateTime& from, const DateTime& to) {
  QList<Appointment> out;
  for (const auto& row : c.selectRows<AppointmentsTable>(
           QStringLiteral("WHERE start_time >= ? AND start_time < ? AND deleted = 0 AND clinic_id = ? ORDER BY "
                          "start_time"),
           {from.secondsSinceEpoch(), to.secondsSinceEpoch(), clinicId}))
    out.append(appointmentFromRow(row));
  return out;
}

}  // namespace qiv
