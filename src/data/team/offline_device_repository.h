#pragma once

#include "core/utils/json.h"
#include "domain/team/device_repository.h"

#include <functional>
#include <memory>

namespace qiv {

class ClinicSession;
class Connection;
class Database;
class SyncContract;
struct DeviceRow;

// The clinic's device registry on this device (`devices`), written only by
// the server: pulled rows are applied as they come, and a row marked deleted
// is removed.
class OfflineDeviceRepository : public DeviceRepository {
 public:
  // `deviceId` gives this install's id (DeviceId::get); it is asked once.
  OfflineDeviceRepository(Database& db, ClinicSession& session, SyncContract& sync,
                          std::function<QCoro::Task<QString>()> deviceId);
  ~OfflineDeviceRepository() override;

  std::unique_ptr<ValueWatch<QList<DeviceRecord>>> watchClinicDevices() override;
  QCoro::Task<bool> isOwnDeviceRow(QString deviceId, QString userId) override;

  // A pulled row, on the database thread inside the page's transaction.
  static void applyRemote(Connection& c, const Json& row);
  static DeviceRecord toEntity(const DeviceRow& row);

 private:
  struct OwnId;
  Database& db_;
  ClinicSession& session_;
  std::function<QCoro::Task<QString>()> deviceId_;
  std::shared_ptr<OwnId> ownId_;
};

}  // namespace qiv
