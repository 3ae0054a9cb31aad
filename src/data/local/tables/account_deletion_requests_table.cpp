/*
 * Builds the change set for a new deletion request and picks the current open request from rows
 * already in memory, without querying.
 */
#include "data/local/tables/account_deletion_requests_table.h"

namespace qiv {

QIV_DEFINE_TABLE(AccountDeletionRequestsTable, QIV_ACCOUNT_DELETION_REQUESTS_COLUMNS)

AccountDeletionRequestsCompanion AccountDeletionRequestsCompanion::insert(QString id, QString clinicId,
                                                                          DateTime createdAt, DateTime updatedAt) {
  AccountDeletionRequestsCompanion c;
  c.id = std::move(id);
  c.clinicId = std::move(clinicId);
  c.createdAt = std::move(createdAt);
  c.updatedAt = std::move(updatedAt);
  return c;
}

bool isOpenDeletionRequest(const AccountDeletionRequestRow& row) {
  // The match is exact and case-sensitive; a row with other status text counts as not open.
  return row.status == QLatin1String("pending") || row.status == QLatin1String("acknowledged");
}

std::optional<AccountDeletionRequestRow> latestOpenDeletionRequest(const std::vector<AccountDeletionRequestRow>& rows) {
  std::optional<AccountDeletionRequestRow> latest;
  // One pass, so rows need no sorting. The strict comparison keeps the first of equal times:
  // createdAt 3, 5, 5 yields the second row.
  for (const auto& row : rows)
    if (!row.deleted && isOpenDeletionRequest(row) && (!latest || row.createdAt > latest->createdAt)) latest = row;
  return latest;
}

}  // namespace qiv
