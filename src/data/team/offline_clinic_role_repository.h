#pragma once

#include "core/utils/json.h"
#include "data/team/team_call.h"
#include "domain/team/clinic_role_repository.h"

#include <QObject>
#include <functional>
#include <vector>

namespace qiv {

class BackendClient;
class ClinicSession;
class Connection;
class Database;
class SyncContract;
struct ClinicRoleRow;
template <typename T>
class WatchedQuery;

// The clinic's role overrides on this device (`clinic_roles`, one row per
// role, id "<clinic id>:<role>"), applied as sync brings them. Once primed,
// it keeps the session's role matrix that of the member's current role.
// A cell is changed by the server ("manage-member"), never queued here: the
// answer rewrites the local row only where no newer copy landed meanwhile,
// and the sync that follows brings the server's own row.
class OfflineClinicRoleRepository : public QObject, public ClinicRoleRepository {
  Q_OBJECT

 public:
  // `syncNow` asks for an immediate sync cycle (none: no kick); without a
  // backend every write fails as "offline".
  OfflineClinicRoleRepository(Database& db, ClinicSession& session, SyncContract& sync,
                              BackendClient* backend = nullptr, std::function<QCoro::Task<>()> syncNow = {},
                              TeamCallLimits limits = {});
  ~OfflineClinicRoleRepository() override;

  std::unique_ptr<ValueWatch<QList<ClinicRole>>> watchRoles() override;
  QCoro::Task<> primeSession() override;
  QCoro::Task<> setRolePermission(QString role, QString capability, std::optional<bool> value) override;
  // The role's override map the server answered (an object or JSON text),
  // written over `before`, the row as it was read before the call: inserted
  // at the epoch when there was none (a row pulled meanwhile wins), else
  // only while the row still holds what was read, keeping its time stamp,
  // so the server's copy replaces it at the next pull.
  QCoro::Task<> writeReturnedMatrix(QString role, Json permissions, std::optional<ClinicRoleRow> before);

  // A pulled row, on the database thread inside the page's transaction.
  static void applyRemote(Connection& c, const Json& row);
  // The `permissions_json` text of a remote `permissions` value.
  static QString permissionsJson(const Json& value);
  static ClinicRole toEntity(const ClinicRoleRow& row);

 private:
  void pushMatrix();

  Database& db_;
  ClinicSession& session_;
  BackendClient* backend_;
  std::function<QCoro::Task<>()> syncNow_;
  TeamCallLimits limits_;
  std::vector<ClinicRoleRow> rows_;
  std::unique_ptr<WatchedQuery<std::vector<ClinicRoleRow>>> rowsWatch_;
  bool listening_ = false;
};

}  // namespace qiv
