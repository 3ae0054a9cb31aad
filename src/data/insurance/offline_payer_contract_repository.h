#pragma once

#include "core/utils/json.h"
#include "data/local/tables/payer_contracts_table.h"
#include "domain/insurance/insurance_repositories.h"

#include <optional>

namespace qiv {

class ClinicSession;
class Connection;
class Database;
class Permissions;
class SyncContract;

// The clinic's payer contracts (`payer_contracts`), replicated through sync;
// row, outbox and audit entry commit together and need the clinic settings
// right. Building it registers the table's pull handler.
class OfflinePayerContractRepository : public PayerContractRepository {
 public:
  OfflinePayerContractRepository(Database& db, SyncContract& sync, ClinicSession& session, Permissions& permissions);

  QCoro::Task<QList<PayerContract>> getAll() override;
  QCoro::Task<> upsert(PayerContract contract) override;
  QCoro::Task<> upsertEdit(PayerContract edited, PayerContract opened) override;
  QCoro::Task<> softDelete(QString id) override;

  static void applyRemote(Connection& c, const Json& row);
  static PayerContract toEntity(const PayerContractRow& row);

 private:
  PayerContractRow rowOf(const PayerContract& contract) const;
  QCoro::Task<> write(PayerContractRow row, bool deletion, std::optional<PayerContractRow> opened = std::nullopt);

  Database& db_;
  SyncContract& sync_;
  ClinicSession& session_;
  Permissions& permissions_;
};

}  // namespace qiv
