#pragma once

#include "data/local/table.h"
#include "domain/entities/sign_up_columns.h"

#include <QList>
#include <QStringList>
#include <optional>
#include <vector>

namespace qiv {

QIV_DECLARE_TABLE(AccountDeletionRequestsTable, "account_deletion_requests", AccountDeletionRequestRow,
                  AccountDeletionRequestsCompanion,
                  QIV_ACCOUNT_DELETION_REQUESTS_COLUMNS, /* The change set of a new row: the required columns; the
                                                            others stay absent. */
                  static AccountDeletionRequestsCompanion insert(QString id, QString clinicId, DateTime createdAt,
                                                                 DateTime updatedAt);)

// A request is open while its status is "pending" or "acknowledged".
bool isOpenDeletionRequest(const AccountDeletionRequestRow& row);
// The newest open request that is not deleted (by created_at), if any.
std::optional<AccountDeletionRequestRow> latestOpenDeletionRequest(const std::vector<AccountDeletionRequestRow>& rows);

}  // namespace qiv
