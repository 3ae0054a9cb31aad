/*
 * Defines the appointment_types table and the factory that starts a new type from its id, code,
 * clinic and two timestamps.
 */
#include "data/local/tables/appointment_types_table.h"

namespace qiv {

QIV_DEFINE_TABLE(AppointmentTypesTable, QIV_APPOINTMENT_TYPES_COLUMNS)

AppointmentTypesCompanion AppointmentTypesCompanion::insert(QString id, QString code, DateTime createdAt,
                                                            QString clinicId, DateTime updatedAt) {
  AppointmentTypesCompanion c;
  c.id = std::move(id);
  c.code = std::move(code);
  // createdAt comes from the caller; no clock is read here.
  c.createdAt = std::move(createdAt);
  c.clinicId = std::move(clinicId);
  c.updatedAt = std::move(updatedAt);
  return c;
}

}  // namespace qiv
