#pragma once

#include "core/utils/json.h"
#include "domain/team/provider_repository.h"

namespace qiv {

class ClinicSession;
class Connection;
class Database;
class SyncContract;
struct ProviderRow;

// The clinic's providers on this device (`providers`), applied as sync
// brings them and served in name order.
class OfflineProviderRepository : public ProviderRepository {
 public:
  OfflineProviderRepository(Database& db, ClinicSession& session, SyncContract& sync);

  std::unique_ptr<ValueWatch<QList<Provider>>> watchProviders(bool includeDeleted = false) override;
  QCoro::Task<QList<Provider>> getProviders(bool activeOnly = false) override;

  // A pulled row, on the database thread inside the page's transaction (the
  // engine has already passed over a row whose provider has an unsent edit).
  static void applyRemote(Connection& c, const Json& row);
  static Provider toEntity(const ProviderRow& row);

 private:
  Database& db_;
};

}  // namespace qiv
