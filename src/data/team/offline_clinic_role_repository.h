#pragma once

#include "core/utils/json.h"
#include "domain/team/clinic_role_repository.h"

#include <QObject>
#include <vector>

namespace qiv {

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
class OfflineClinicRoleRepository : public QObject, public ClinicRoleRepository {
  Q_OBJECT

 public:
  OfflineClinicRoleRepository(Database& db, ClinicSession& session, SyncContract& sync);
  ~OfflineClinicRoleRepository() override;

  std::unique_ptr<ValueWatch<QList<ClinicRole>>> watchRoles() override;
  QCoro::Task<> primeSession() override;

  // A pulled row, on the database thread inside the page's transaction.
  static void applyRemote(Connection& c, const Json& row);
  // The `permissions_json` text of a remote `permissions` value.
  static QString permissionsJson(const Json& value);
  static ClinicRole toEntity(const ClinicRoleRow& row);

 private:
  void pushMatrix();

  Database& db_;
  ClinicSession& session_;
  std::vector<ClinicRoleRow> rows_;
  std::unique_ptr<WatchedQuery<std::vector<ClinicRoleRow>>> rowsWatch_;
  bool listening_ = false;
};

}  // namespace qiv
