/*
 * Defines the appointments table and the factory for a new appointment, which needs a patient, an
 * operatory and both ends of its time span.
 */
#include "data/local/tables/appointments_table.h"

namespace qiv {

QIV_DEFINE_TABLE(AppointmentsTable, QIV_APPOINTMENTS_COLUMNS)

AppointmentsCompanion AppointmentsCompanion::insert(QString id, QString patientId, DateTime startTime, DateTime endTime,
                                                    QString operatoryId, QString clinicId, DateTime createdAt,
                                                    DateTime updatedAt) {
  AppointmentsCompanion c;
  c.id = std::move(id);
  c.patientId = std::move(patientId);
  // Start and end are stored as given, without comparison, and a swapped pair would still compile.
  c.startTime = std::move(startTime);
  c.endTime = std::move(endTime);
  c.operatoryId = std::move(operatoryId);
  c.clinicId = std::move(clinicId);
  c.createdAt = std::move(createdAt);
  c.updatedAt = std::move(updatedAt);
  return c;
}

}  // namespace qiv
