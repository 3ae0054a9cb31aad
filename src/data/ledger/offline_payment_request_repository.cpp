/*
 * Keeps payment requests in the local table and queues each change for sync. A write comes in two
 * halves: the first captures the member's rights, reads or receives the request and builds the
 * upload; the second runs inside the queue's transaction, checks the right for the patient and
 * changes the table. Saves and moves write a whole row, while removing and marking as emailed
 * touch only their own columns. Reads and watches share one query for live requests, and pulled
 * rows enter through applyRemote.
 */
#include "data/ledger/offline_payment_request_repository.h"

#include "core/utils/app_logger.h"
#include "core/utils/sync_date.h"
#include "data/access/permissions.h"
#include "data/appointments/stored_row_write.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/tables/payment_requests_table.h"
#include "data/local/watched_query.h"
#include "data/session/clinic_session.h"
#include "data/sync/changed_columns.h"
#include "data/sync/pulled_row_start.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_contract.h"
#include "domain/entities/entity_json.h"
#include "domain/ledger/ledger_entry_check.h"
#include "domain/ledger/payment_ledger.h"

namespace qiv {
namespace {

// One name serves the upload queue, the pull handler and the table watch, so the remote and the
// local table have to be called the same.
const QString kRequestsTable = QString::fromLatin1(PaymentRequestRepository::kRemoteTable);
const QString kOfflinePaymentRequestRepositoryTag = QStringLiteral("PaymentRequests");

QList<PaymentRequest> liveRequests(Connection& c, const QString& patientId) {
  QList<PaymentRequest> out;
  for (const auto& row : c.selectRows<PaymentRequestsTable>(
           QStringLiteral("WHERE patient_id = ? AND deleted = 0 ORDER BY created_at DESC"), {patientId}))
    out.append(OfflinePaymentRequestRepository::toEntity(row));
  return out;
}

// Finds deleted rows too. Callers that must not see them test `deleted` themselves.
std::optional<PaymentRequestRow> storedPaymentRequest(Connection& c, const QString& id) {
  return c.selectOne<PaymentRequestsTable>(QStringLiteral("WHERE id = ?"), {id});
}

// With `withAuthor` false the author column is left unset, so writing over an existing row keeps
// the author it was first stored with.
PaymentRequestsCompanion fullRequestWrite(const PaymentRequestRow& r, bool withAuthor) {
  PaymentRequestsCompanion c =
      PaymentRequestsCompanion::insert(r.id, r.patientId, r.amount, r.reference, r.createdAt, r.clinicId, r.updatedAt);
  c.note = r.note;
  c.status = r.status;
  c.ledgerEntryId = r.ledgerEntryId;
  c.emailedAt = r.emailedAt;
  c.paidAt = r.paidAt;
  c.deleted = r.deleted;
  if (withAuthor) c.createdBy = r.createdBy;
  return c;
}

// A partial payload: the stored row's id, patient and clinic, then the given keys.
Json partialPayload(const PaymentRequestRow& row) {
  Json p = Json::object();
  p["id"] = row.id;
  p["patient_id"] = row.patientId;
  p["clinic_id"] = row.clinicId;
  return p;
}

}  // namespace

OfflinePaymentRequestRepository::OfflinePaymentRequestRepository(Database& db, SyncContract& sync,
                                                                 ClinicSession& session, Permissions& permissions)
    : db_(db), sync_(sync), session_(session), permissions_(permissions) {
  // The handler is a static function and holds no pointer to this repository; it works only on the
  // connection it is handed.
  sync_.registerHandler(
      std::make_shared<FunctionSyncHandler>(kRequestsTable, &OfflinePaymentRequestRepository::applyRemote));
}

// The entity has no place for the clinic, the update stamp or the deleted flag, so a caller that
// cares about deletion must filter before converting.
PaymentRequest OfflinePaymentRequestRepository::toEntity(const PaymentRequestRow& row) {
  PaymentRequest r;
  r.id = row.id;
  r.patientId = row.patientId;
  r.amount = Money::fromReal(row.amount);
  r.reference = row.reference;
  r.note = row.note;
  r.status = row.status;
  r.ledgerEntryId = row.ledgerEntryId;
  r.createdAt = row.createdAt;
  r.emailedAt = row.emailedAt;
  r.paidAt = row.paidAt;
  r.createdBy = row.createdBy;
  return r;
}

// Since the author is dropped here, applyRemote has to cope with rows that carry no `created_by`
// key.
Json OfflinePaymentRequestRepository::payloadOf(const PaymentRequestRow& row) {
  Json p = row.toWire();
  p.erase("created_by");
  return p;
}

// Returns a deleted row as well: prepareSave compares this value with the raw stored row, and
// hiding a deleted one would make the two differ on each attempt.
QCoro::Task<std::optional<PaymentRequestRow>> OfflinePaymentRequestRepository::heldRow(QString id) {
  co_return co_await db_.run([id](Connection& c) { return storedPaymentRequest(c, id); });
}

namespace {

// The author is the signed-in member, not the one named in the request; it reaches the table only
// when the row is new. Clinic and user are read from the session now, not when the write commits.
PaymentRequestRow requestRowOf(const PaymentRequest& request, const ClinicSession& session) {
  return PaymentRequestRow{.id = request.id,
                           .patientId = request.patientId,
                           .amount = request.amount.toReal(),
                           .reference = request.reference,
                           .note = request.note,
                           .status = request.status,
                           .ledgerEntryId = request.ledgerEntryId,
                           .createdAt = request.createdAt,
                           .emailedAt = request.emailedAt,
                           .paidAt = request.paidAt,
                           .createdBy = session.userId,
                           .clinicId = session.clinicId,
                           .updatedAt = SyncClock::now().truncatedToSeconds(),
                           .deleted = false};
}

}  // namespace

OfflinePaymentRequestRepository::Step OfflinePaymentRequestRepository::prepareSave(
    const PaymentRequest& request, const std::optional<PaymentRequestRow>& held) const {
  sync_.assertCanWrite(kRequestsTable);
  const WriteCheck check = permissions_.writeCheck();
  const PaymentRequestRow row = requestRowOf(request, session_);
  // Over a request this device holds only what the save changes goes up: a
  // cancellation or payment another desk made meanwhile is never written over.
  Json upload = withChangedColumns(payloadOf(row), held ? std::optional(payloadOf(*held)) : std::nullopt);
  // Both checks on the stored row happen inside the unit, because the row may change between the
  // caller's read and the commit.
  return {{std::move(upload), row.id, kRequestsTable}, [check, row, held](Connection& c) {
            const auto stored = storedPaymentRequest(c, row.id);
            // Tested before the comparison below: an id stored under another patient is a final
            // refusal, whereas a changed row can be read again and retried.
            if (stored && stored->patientId != row.patientId) throw LedgerPatientMismatch(row.id);
            // Compares the whole optional row, so a request that appeared or vanished counts as
            // changed too. If `held` was pending and the stored row is now cancelled, the save
            // stops here instead of bringing pending back.
            if (stored != held) throw StoredRowChanged();
            check.require(c, PaymentLedger::kWriteRight, row.patientId);
            c.insertOrUpdate(fullRequestWrite(row, !stored));
          }};
}

// Unlike prepareSave this takes no held row and does not compare the stored status itself;
// RequestLedgerWriter::receive reads that status in the same unit before it runs this write.
OfflinePaymentRequestRepository::Step OfflinePaymentRequestRepository::prepareMove(const PaymentRequest& request,
                                                                                   const QString& fromStatus) const {
  sync_.assertCanWrite(kRequestsTable);
  const WriteCheck check = permissions_.writeCheck();
  const PaymentRequestRow row = requestRowOf(request, session_);
  Json upload = payloadOf(row);
  // The payload carries the whole row, but only these three columns are named as changed. A note
  // edited elsewhere is therefore not claimed by the move.
  upload["changed_columns"] = Json::array({"status", "ledger_entry_id", "paid_at"});
  // Sends along the status the move started from. For a receipt of a pending request this is
  // {"status": "pending"}, while the payload's own status is the new one.
  upload[kChangedFrom] = Json{{"status", fromStatus}};
  return {{std::move(upload), row.id, kRequestsTable}, [check, row](Connection& c) {
            const auto stored = storedPaymentRequest(c, row.id);
            if (stored && stored->patientId != row.patientId) throw LedgerPatientMismatch(row.id);
            check.require(c, PaymentLedger::kWriteRight, row.patientId);
            c.insertOrUpdate(fullRequestWrite(row, !stored));
          }};
}

QCoro::Task<> OfflinePaymentRequestRepository::save(PaymentRequest request) {
  co_await whileStoredRowHolds([this, request]() -> QCoro::Task<> {
    // The held row is read inside the lambda, so each run builds its step over a fresh read.
    // Reading it outside would repeat the same stale comparison.
    Step step = prepareSave(request, co_await heldRow(request.id));
    co_await sync_.enqueueUpsert(kRequestsTable, step.upsert.rowId, std::move(step.upsert.json), std::move(step.write));
  });
}

QCoro::Task<std::optional<PaymentRequest>> OfflinePaymentRequestRepository::getById(QString id) {
  co_return co_await db_.run([id](Connection& c) -> std::optional<PaymentRequest> {
    const auto row = storedPaymentRequest(c, id);
    // A deleted request looks the same to the caller as one that does not exist.
    if (!row || row->deleted) return std::nullopt;
    return toEntity(*row);
  });
}

QCoro::Task<QList<PaymentRequest>> OfflinePaymentRequestRepository::getForPatient(QString patientId) {
  co_return co_await db_.run([patientId](Connection& c) { return liveRequests(c, patientId); });
}

std::unique_ptr<ValueWatch<QList<PaymentRequest>>> OfflinePaymentRequestRepository::watchForPatient(QString patientId) {
  // Runs the same query as getForPatient, with the requests table named as the one whose changes
  // matter.
  return std::make_unique<WatchedQuery<QList<PaymentRequest>>>(
      db_, QSet<QString>{kRequestsTable}, [patientId](Connection& c) { return liveRequests(c, patientId); });
}

// A soft delete: the row stays with its flag set, so the deletion can travel through sync. An
// unknown id ends quietly with nothing queued.
QCoro::Task<> OfflinePaymentRequestRepository::remove(QString id) {
  sync_.assertCanWrite(kRequestsTable);
  const WriteCheck check = permissions_.writeCheck();
  const auto stored = co_await db_.run([id](Connection& c) { return storedPaymentRequest(c, id); });
  if (!stored) co_return;
  const DateTime stamp = SyncClock::now().truncatedToSeconds();
  Json payload = partialPayload(*stored);
  payload["updated_at"] = SyncDate::toIso(stamp);
  // `read` is the payload with the flag as stored, taken after the new stamp is set. The two then
  // differ in `deleted` alone, so the stamp is not counted as a change.
  payload["deleted"] = stored->deleted;
  const Json read = payload;
  payload["deleted"] = true;
  payload = withChangedColumns(std::move(payload), read);
  const QString patientId = stored->patientId;
  co_await sync_.enqueueUpsert(kRequestsTable, id, payload, [check, id, patientId, stamp](Connection& c) {
    check.require(c, PaymentLedger::kWriteRight, patientId);
    PaymentRequestsCompanion change;
    change.deleted = true;
    change.updatedAt = stamp;
    // The patient is part of the condition because the right was checked for that patient. If the
    // row has moved to another one since the read, no row matches and the throw stops the write.
    if (c.updateWhere(change, QStringLiteral("id = ? AND patient_id = ?"), {id, patientId}) == 0)
      throw LedgerPatientMismatch(id);
  });
}

QCoro::Task<> OfflinePaymentRequestRepository::markEmailed(QString id, DateTime at) {
  sync_.assertCanWrite(kRequestsTable);
  const WriteCheck check = permissions_.writeCheck();
  const auto stored = co_await db_.run([id](Connection& c) { return storedPaymentRequest(c, id); });
  // A deleted request is not marked, and nothing is queued for it.
  if (!stored || stored->deleted) co_return;
  const DateTime stamp = SyncClock::now().truncatedToSeconds();
  Json payload = partialPayload(*stored);
  // Starts from the stored time so that the comparison shows a real change: a first email goes
  // from null to `at`, a later one from the earlier time to `at`.
  payload["emailed_at"] = jsonOpt(SyncDate::toIso(stored->emailedAt));
  payload["updated_at"] = SyncDate::toIso(stamp);
  const Json read = payload;
  payload["emailed_at"] = SyncDate::toIso(at);
  payload = withChangedColumns(std::move(payload), read);
  const QString patientId = stored->patientId;
  co_await sync_.enqueueUpsert(kRequestsTable, id, payload, [check, id, patientId, at, stamp](Connection& c) {
    check.require(c, PaymentLedger::kWriteRight, patientId);
    PaymentRequestsCompanion change;
    change.emailedAt = std::optional<DateTime>(at);
    change.updatedAt = stamp;
    // `deleted = 0` repeats the earlier test inside the unit. A request removed between the read
    // and this write matches no row, and the call fails instead of marking it.
    if (c.updateWhere(change, QStringLiteral("id = ? AND patient_id = ? AND deleted = 0"), {id, patientId}) == 0)
      throw LedgerPatientMismatch(id);
  });
}

QCoro::Task<QSet<QString>> OfflinePaymentRequestRepository::referencesInUse() {
  co_return co_await db_.run([](Connection& c) {
    QSet<QString> references;
    // There is no filter on `deleted`, so the reference of a removed request still counts as in
    // use.
    c.query(QStringLiteral("SELECT reference FROM payment_requests WHERE reference IS NOT NULL"), {},
            [&references](const ResultRow& r) { references.insert(r.value(u"reference").toText()); });
    return references;
  });
}

void OfflinePaymentRequestRepository::applyRemote(Connection& c, const Json& row) {
  const PulledRowRules rules{kOfflinePaymentRequestRepositoryTag, QStringLiteral("payment request"), {"created_at"}};
  const auto pulled = startPulledRow<PaymentRequestsTable>(c, row, rules);
  // No value here means there is nothing to apply, and the stored row stays as it was.
  if (!pulled) return;
  const auto& stored = pulled->stored;
  // The stored amount is passed along for a row already held. Where no amount results, the whole
  // row is skipped, not written with a zero.
  const std::optional<double> amount =
      pulledAmount(row, "amount", stored ? std::optional(stored->amount) : std::nullopt, rules, pulled->id);
  if (!amount) return;
  // The clinic comes from the pulled row, else from the stored one, else it is empty; a row
  // without that key does not wipe a known clinic.
  PaymentRequestsCompanion change = PaymentRequestsCompanion::insert(
      pulled->id, jsonString(row, "patient_id"), *amount, jsonString(row, "reference"),
      pulledTime(row, "created_at", stored, &PaymentRequestRow::createdAt),
      jsonOptString(row, "clinic_id").value_or(stored ? stored->clinicId : QString()), pulled->updatedAt);
  change.note = jsonString(row, "note");
  change.status = jsonString(row, "status", QStringLiteral("pending"));
  change.ledgerEntryId = jsonOptString(row, "ledger_entry_id");
  change.emailedAt = jsonOptInstant(row, "emailed_at");
  change.paidAt = jsonOptInstant(row, "paid_at");
  // Set only when the key is present. Uploads leave the author out, so a row without the key must
  // not clear the author this device knows.
  if (row.contains("created_by")) change.createdBy = jsonOptString(row, "created_by");
  change.deleted = jsonFlag(row, "deleted");
  pulled->write(c, change);
}

}  // namespace qiv
