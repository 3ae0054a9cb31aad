#pragma once

#include "core/utils/json.h"
#include "domain/imaging/radiograph_mount_repository.h"

#include <optional>

namespace qiv {

class ClinicSession;
class Connection;
class Database;
class Permissions;
class SyncContract;
struct RadiographMountRow;

// Mounts in the local store (`radiograph_mounts`), replicated through sync
// as whole rows (9 keys, the slots as their JSON text) that name the columns
// a save over a stored mount changed; building it
// registers the table's pull handler, which the sync engine leaves rows of
// a mount with a queued change of this device.
class OfflineRadiographMountRepository : public RadiographMountRepository {
 public:
  static inline const QString kTag = QStringLiteral("Mount");

  OfflineRadiographMountRepository(Database& db, SyncContract& sync, ClinicSession& session, Permissions& permissions);

  QCoro::Task<std::optional<RadiographMount>> getMount(QString id) override;
  std::unique_ptr<ValueWatch<WatchedMount>> watchMount(QString id) override;
  QCoro::Task<QList<RadiographMount>> getMountsForPatient(QString patientId) override;
  std::unique_ptr<ValueWatch<Watched<RadiographMount>>> watchMountsForPatient(QString patientId) override;
  QCoro::Task<> saveMount(RadiographMount mount) override;
  QCoro::Task<> saveMountEdit(RadiographMount edited, RadiographMount opened) override;
  QCoro::Task<> deleteMount(QString id) override;

  static RadiographMount toEntity(const RadiographMountRow& row);
  static Json payloadOf(const RadiographMountRow& row);
  static void applyRemote(Connection& c, const Json& row);

 private:
  // The row a save of the mount writes, stamped now.
  RadiographMountRow rowOf(const RadiographMount& mount) const;
  // Saves `edited` (over `opened`, the mount as an editor read it, when given)
  // inside the write's own check that the stored row stands as read.
  QCoro::Task<> write(RadiographMountRow edited, std::optional<RadiographMountRow> opened);

  Database& db_;
  SyncContract& sync_;
  ClinicSession& session_;
  Permissions& permissions_;
};

}  // namespace qiv
