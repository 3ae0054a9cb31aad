/*
 * Keeps account deletion requests in the local table and hands each local change to sync together
 * with the payload for the remote side. Rows pulled from there arrive through the handler
 * registered in the constructor, which fills gaps before it writes them. Both writing methods call
 * `assertCanWrite` before anything else, and the reads are answered from the local table.
 */
#include "data/account/offline_account_deletion_request_repository.h"

#include "core/utils/json.h"
#include "core/utils/sync_date.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/tables/account_deletion_requests_table.h"
#include "data/session/clinic_session.h"
#include "data/sync/changed_columns.h"
#include "data/sync/pulled_row_start.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_contract.h"

namespace qiv {
namespace {

const QString kTag = QStringLiteral("AccountDeletion");

QString remoteTable() { return QString::fromLatin1(OfflineAccountDeletionRequestRepository::kRemoteTable); }

// An absent requester becomes an empty text here; `create` makes the reverse step, so the two
// forms stand for the same thing.
AccountDeletionRequest entityOf(const AccountDeletionRequestRow& row) {
  return {row.id,       row.requestedBy.value_or(QString()), row.reason, row.contact, row.status, row.clinicName,
          row.createdAt};
}

Json isoOrNull(const std::optional<QString>& text) { return text ? Json(*text) : Json(nullptr); }

// Nothing is written when `startPulledRow` or `fromPulled` gives no result. The gaps are filled in
// a copy before `fromPulled` reads it, so a row that lacks only these values can still be stored.
void applyRemote(Connection& c, const Json& row, const QString& sessionClinic) {
  const auto pulled = startPulledRow<AccountDeletionRequestsTable>(c, row, {kTag, QStringLiteral("deletion request")});
  if (!pulled) return;
  Json filled = row;
  // What the operator's side may leave out: this clinic, and when it was asked.
  if (!filled.contains("clinic_id") || filled["clinic_id"].is_null()) filled["clinic_id"] = sessionClinic;
  // A missing or unreadable time falls back to the stored row's, so pulling the same request again
  // does not move it in the newest-first list. Only a request not stored here yet gets the present
  // time.
  if (!SyncDate::parse(filled.contains("created_at") ? filled["created_at"] : Json()))
    filled["created_at"] = SyncDate::toIso(pulled->stored ? pulled->stored->createdAt : DateTime::now());
  std::optional<AccountDeletionRequestsCompanion> change = AccountDeletionRequestsCompanion::fromPulled(filled);
  if (!change) return;
  change->updatedAt = pulled->updatedAt;
  pulled->write(c, *change);
}

}  // namespace

OfflineAccountDeletionRequestRepository::OfflineAccountDeletionRequestRepository(Database& db, SyncContract& sync,
                                                                                 ClinicSession& session)
    : db_(db), sync_(sync), session_(session) {
  // The handler keeps a pointer to the session and not the clinic id, so each pulled row gets the
  // clinic of that moment. The session must therefore outlive the registered handler.
  ClinicSession* s = &session_;
  sync_.registerHandler(std::make_shared<FunctionSyncHandler>(
      remoteTable(), [s](Connection& c, const Json& row) { applyRemote(c, row, s->clinicId); }));
}

// Every other status, "cancelled" included, counts as closed.
bool OfflineAccountDeletionRequestRepository::isOpen(const AccountDeletionRequest& request) {
  return request.status == u"pending" || request.status == u"acknowledged";
}

QCoro::Task<QList<AccountDeletionRequest>> OfflineAccountDeletionRequestRepository::getAll() {
  co_return co_await db_.run([](Connection& c) {
    QList<AccountDeletionRequest> out;
    for (const auto& row :
         c.selectRows<AccountDeletionRequestsTable>(QStringLiteral("WHERE deleted = 0 ORDER BY created_at DESC"), {}))
      out << entityOf(row);
    return out;
  });
}

// Relies on `getAll` giving the newest first: with a cancelled request from today and a pending
// one from yesterday, the pending one is returned.
QCoro::Task<std::optional<AccountDeletionRequest>> OfflineAccountDeletionRequestRepository::latestOpen() {
  const QList<AccountDeletionRequest> all = co_await getAll();
  for (const AccountDeletionRequest& r : all)
    if (isOpen(r)) co_return r;
  co_return std::nullopt;
}

QCoro::Task<> OfflineAccountDeletionRequestRepository::create(AccountDeletionRequest request) {
  const QString table = remoteTable();
  sync_.assertCanWrite(table);
  // One reading of the clock serves both the row and the payload, so the two carry the same
  // `updated_at`.
  const DateTime now = SyncClock::now();
  AccountDeletionRequestRow row;
  row.id = request.id;
  row.clinicId = session_.clinicId;
  // Left absent when empty, so that the payload sends null and not an empty text.
  if (!request.requestedBy.isEmpty()) row.requestedBy = request.requestedBy;
  row.reason = request.reason;
  row.contact = request.contact;
  // A new request starts as pending, whatever status the caller's entity carries.
  row.status = QStringLiteral("pending");
  row.clinicName = request.clinicName;
  row.createdAt = request.createdAt;
  row.updatedAt = now;
  row.deleted = false;
  const Json payload{{"id", row.id},
                     {"clinic_id", row.clinicId},
                     {"requested_by", isoOrNull(row.requestedBy)},
                     {"reason", row.reason},
                     {"contact", row.contact},
                     {"status", "pending"},
                     {"clinic_name", row.clinicName},
                     {"created_at", SyncDate::toIso(row.createdAt)},
                     {"updated_at", SyncDate::toIso(now)},
                     {"deleted", false}};
  co_await sync_.enqueueUpsert(table, row.id, payload, [row](Connection& c) { c.insertOrUpdate(row); });
}

QCoro::Task<> OfflineAccountDeletionRequestRepository::cancel(QString id) {
  const QString table = remoteTable();
  sync_.assertCanWrite(table);
  const auto stored = co_await db_.run(
      [id](Connection& c) { return c.selectOne<AccountDeletionRequestsTable>(QStringLiteral("WHERE id = ?"), {id}); });
  // An unknown id ends quietly, with nothing queued.
  if (!stored) co_return;
  const DateTime now = SyncClock::now();
  // Only the id, the status and the time are set, so the local update names no other column.
  AccountDeletionRequestsCompanion change;
  change.id = id;
  change.status = QStringLiteral("cancelled");
  change.updatedAt = now;
  Json payload{{"id", id},
               {"clinic_id", stored->clinicId},
               {"status", stored->status},
               {"updated_at", SyncDate::toIso(now)},
               {"deleted", stored->deleted}};
  // Copied before the edits, so that the two differ just where cancelling changes a value. For a
  // stored request that is pending and not deleted, that is `status` alone; `updated_at` already
  // holds the new time in both.
  const Json read = payload;
  payload["status"] = "cancelled";
  payload["deleted"] = false;
  co_await sync_.enqueueUpsert(table, id, withChangedColumns(std::move(payload), read),
                               [change](Connection& c) { c.update(change); });
}

}  // namespace qiv
