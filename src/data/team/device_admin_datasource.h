#pragma once

#include "data/team/team_call.h"
#include "domain/team/device_repository.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

namespace qiv {

class BackendClient;

// The clinic's device registry as the server holds it, and the owner's
// decisions on a device (approve, allow again, rename, remove), each a team
// call followed by a sync of the device rows.
class DeviceAdminDatasource {
 public:
  // `clinicId` gives the session's real clinic, or none; `syncAfterWrite`
  // asks for a sync once a decision was taken.
  DeviceAdminDatasource(BackendClient& backend, std::function<std::optional<QString>()> clinicId,
                        std::function<void()> syncAfterWrite = {}, TeamCallLimits limits = {});

  QCoro::Task<QList<DeviceRecord>> fetchClinicDevices();
  // The server's "status" of the answer.
  QCoro::Task<QString> approveDevice(QString deviceRowId);
  QCoro::Task<QString> allowDevice(QString deviceRowId);
  QCoro::Task<> renameDevice(QString deviceRowId, QString name);
  QCoro::Task<> revokeDevice(QString deviceRowId);

  static std::optional<DeviceRecord> deviceRecordFromRemote(const Json& row);

 private:
  QCoro::Task<Json> procedure(QString name, Json params);

  BackendClient& backend_;
  std::function<std::optional<QString>()> clinicId_;
  std::function<void()> syncAfterWrite_;
  TeamCallLimits limits_;
};

}  // namespace qiv
