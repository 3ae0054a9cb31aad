#pragma once

#include "core/utils/json.h"
#include "data/appointments/appointment_type_repository.h"

#include <optional>

namespace qiv {

class ClinicSession;
class Connection;
class Database;
class Permissions;
class SyncContract;

// The clinic's stored visit types (`appointment_types`), replicated as
// "appointment_types". Types are clinic-wide: every write needs the clinic
// settings right, checked inside the unit that writes it.
class OfflineAppointmentTypeRepository : public AppointmentTypeRepository {
 public:
  static inline const QString kRemoteTable = QStringLiteral("appointment_types");

  OfflineAppointmentTypeRepository(Database& db, SyncContract& sync, ClinicSession& session, Permissions& permissions);

  QCoro::Task<QList<AppointmentType>> getOverrides() override;
  std::unique_ptr<ValueWatch<QList<AppointmentType>>> watchOverrides() override;
  QCoro::Task<> saveType(AppointmentType type) override;
  QCoro::Task<> saveTypeEdit(AppointmentType edited, AppointmentType opened) override;
  QCoro::Task<> resetToLibrary(QString code) override;

  static void applyRemote(Connection& c, const Json& row);

 private:
  QCoro::Task<> write(AppointmentType type, std::optional<AppointmentType> opened);

  Database& db_;
  SyncContract& sync_;
  ClinicSession& session_;
  Permissions& permissions_;
};

}  // namespace qiv
