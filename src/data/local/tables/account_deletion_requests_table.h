#pragma once

#include "data/local/table.h"

#include <QList>
#include <QStringList>
#include <optional>
#include <vector>

namespace qiv {

// The clinic's requests to delete its account, with the service's review.
#define QIV_ACCOUNT_DELETION_REQUESTS_COLUMNS(C)              \
  C(QString, id, "id", col.key())                             \
  C(QString, clinicId, "clinic_id", col)                      \
  C(std::optional<QString>, requestedBy, "requested_by", col) \
  C(QString, reason, "reason", col.def(""))                   \
  C(QString, contact, "contact", col.def(""))                 \
  C(QString, status, "status", col.def("pending"))            \
  C(std::optional<QString>, reviewedBy, "reviewed_by", col)   \
  C(std::optional<DateTime>, reviewedAt, "reviewed_at", col)  \
  C(std::optional<QString>, reviewNote, "review_note", col)   \
  C(DateTime, createdAt, "created_at", col)                   \
  C(QString, clinicName, "clinic_name", col.def(""))          \
  C(DateTime, updatedAt, "updated_at", col)                   \
  C(bool, deleted, "deleted", col.def(false))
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
