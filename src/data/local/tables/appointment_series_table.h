#pragma once

#include "data/local/table.h"

namespace qiv {

// A recurring series of visits booked in one go: how they repeat, from the first start on, and how long each
// lasts. The visits themselves are rows of appointments naming the series.
#define QIV_APPOINTMENT_SERIES_COLUMNS(C)                     \
  C(QString, id, "id", col.key())                             \
  C(QString, patientId, "patient_id", col)                    \
  C(QString, operatoryId, "operatory_id", col)                \
  C(std::optional<QString>, providerId, "provider_id", col)   \
  C(QString, frequency, "frequency", col.def("weekly"))       \
  C(qint64, recurInterval, "recur_interval", col.def(1))      \
  C(qint64, occurrenceCount, "occurrence_count", col.def(1))  \
  C(DateTime, startDate, "start_date", col)                   \
  C(qint64, durationMinutes, "duration_minutes", col.def(60)) \
  C(std::optional<QString>, notes, "notes", col)              \
  C(QString, clinicId, "clinic_id", col)                      \
  C(DateTime, createdAt, "created_at", col)                   \
  C(DateTime, updatedAt, "updated_at", col)                   \
  C(bool, deleted, "deleted", col.def(false))
QIV_DECLARE_TABLE(AppointmentSeriesTable, "appointment_series", AppointmentSeriesRow, AppointmentSeriesCompanion,
                  QIV_APPOINTMENT_SERIES_COLUMNS,
                  /* The change set of a new row: the required columns, in column order; the others stay absent. */
                  static AppointmentSeriesCompanion insert(QString id, QString patientId, QString operatoryId,
                                                           DateTime startDate, QString clinicId, DateTime createdAt,
                                                           DateTime updatedAt);)

}  // namespace qiv
