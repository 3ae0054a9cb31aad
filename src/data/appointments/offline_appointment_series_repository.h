#pragma once

#include "core/utils/json.h"
#include "domain/appointments/recurrence.h"

#include <QCoro/QCoroTask>
#include <optional>

namespace qiv {

class ClinicSession;
class Connection;
class Database;
class Permissions;
class SyncContract;

// The recurring series of visits (`appointment_series`), replicated as
// "appointment_series". The visits of a series are saved and cancelled
// through the appointment repository; this one keeps the series record.
struct AppointmentSeriesRow;

class OfflineAppointmentSeriesRepository {
 public:
  static inline const QString kRemoteTable = QStringLiteral("appointment_series");

  OfflineAppointmentSeriesRepository(Database& db, SyncContract& sync, ClinicSession& session,
                                     Permissions& permissions);

  // Insert or replace the series, checked against the scheduling right for its patient.
  QCoro::Task<> createSeries(AppointmentSeries series);
  QCoro::Task<std::optional<AppointmentSeries>> getSeries(QString id);
  // Soft-deletes the record; its visits stay as they are. An unknown id writes nothing.
  QCoro::Task<> deleteSeries(QString id);

  static void applyRemote(Connection& c, const Json& row);
  // The whole row as it travels.
  static Json wirePayload(const AppointmentSeriesRow& row);

 private:
  Database& db_;
  SyncContract& sync_;
  ClinicSession& session_;
  Permissions& permissions_;
};

}  // namespace qiv
