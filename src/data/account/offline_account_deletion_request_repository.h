#pragma once

#include "domain/entities/sign_up.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

namespace qiv {

class ClinicSession;
class Database;
class SyncContract;

// The requests in the local store (`account_deletion_requests`), synced to
// the service, whose operator reviews them: the app files and withdraws,
// and never deletes anything itself. Building it registers the table's
// handler, under which a pulled row never undoes a change still to be sent.
class OfflineAccountDeletionRequestRepository {
 public:
  static constexpr const char* kRemoteTable = "account_deletion_requests";

  // "pending" or "acknowledged" (the operator's).
  static bool isOpen(const AccountDeletionRequest& request);

  OfflineAccountDeletionRequestRepository(Database& db, SyncContract& sync, ClinicSession& session);

  // Live requests, newest first.
  QCoro::Task<QList<AccountDeletionRequest>> getAll();
  QCoro::Task<std::optional<AccountDeletionRequest>> latestOpen();
  // Files the request as pending, for the signed-in clinic; an empty
  // requester is stored as none.
  QCoro::Task<> create(AccountDeletionRequest request);
  // Withdraws it; nothing for an id this device does not hold.
  QCoro::Task<> cancel(QString id);

 private:
  Database& db_;
  SyncContract& sync_;
  ClinicSession& session_;
};

}  // namespace qiv
