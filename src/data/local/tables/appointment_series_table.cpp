/*
 * Defines the appointment_series table and the factory for a new series, which ties a patient to
 * an operatory from a start date.
 */
#include "data/local/tables/appointment_series_table.h"

namespace qiv {

QIV_DEFINE_TABLE(AppointmentSeriesTable, QIV_APPOINTMENT_SERIES_COLUMNS)

AppointmentSeriesCompanion AppointmentSeriesCompanion::insert(QString id, QString patientId, QString operatoryId,
                                                              DateTime startDate, QString clinicId, DateTime createdAt,
                                                              DateTime updatedAt) {
  AppointmentSeriesCompanion c;
  c.id = std::move(id);
  c.patientId = std::move(patientId);
  c.operatoryId = std::move(operatoryId);
  // startDate, createdAt and updatedAt share one type, so only argument order keeps them apart.
  c.startDate = std::move(startDate);
  c.clinicId = std::move(clinicId);
  c.createdAt = std::move(createdAt);
  c.updatedAt = std::move(updatedAt);
  return c;
}

}  // namespace qiv
