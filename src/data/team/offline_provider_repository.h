#pragma once

#include "core/utils/json.h"
#include "data/local/tables/providers_table.h"
#include "data/sync/edit_over_fresh.h"
#include "domain/team/provider_repository.h"

#include <functional>
#include <optional>

namespace qiv {

class ClinicSession;
class Connection;
class Database;
class Permissions;
class SyncContract;

// The clinic's providers on this device (`providers`), applied as sync
// brings them and served in name order. A write is the team managers': the
// row, its outbox entry and audit entry commit together once the member's
// right is checked inside the writing unit (no rights given: refused).
class OfflineProviderRepository : public ProviderRepository {
 public:
  OfflineProviderRepository(Database& db, ClinicSession& session, SyncContract& sync,
                            Permissions* permissions = nullptr);

  std::unique_ptr<ValueWatch<QList<Provider>>> watchProviders(bool includeDeleted = false) override;
  QCoro::Task<QList<Provider>> getProviders(bool activeOnly = false) override;
  QCoro::Task<> saveProvider(Provider provider) override;
  QCoro::Task<> saveProviderEdit(Provider edited, Provider opened) override;
  QCoro::Task<> deleteProvider(QString id) override;
  QCoro::Task<bool> restoreProvider(QString id) override;

  // A pulled row, on the database thread inside the page's transaction (the
  // engine has already passed over a row whose provider has an unsent edit).
  static void applyRemote(Connection& c, const Json& row);
  static Provider toEntity(const ProviderRow& row);

 private:
  ProviderRow rowOf(const Provider& provider) const;
  QCoro::Task<> write(ProviderRow row, std::optional<ProviderRow> opened = std::nullopt);
  // What one attempt writes over the provider as it reads it; none: nothing.
  using Derive = std::function<std::optional<FreshRow<ProvidersTable>::Written>(const FreshRow<ProvidersTable>&)>;
  // The one write of a provider, checked against the team right in its unit; false when `derive` wrote nothing.
  QCoro::Task<bool> writeOver(QString id, Derive derive);

  Database& db_;
  ClinicSession& session_;
  SyncContract& sync_;
  Permissions* permissions_;
};

}  // namespace qiv
