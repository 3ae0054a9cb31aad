#pragma once

#include "core/utils/json.h"
#include "data/sync/sync_contract.h"
#include "domain/ledger/payment_request_repository.h"

namespace qiv {

class ClinicSession;
class Connection;
class Database;
class Permissions;
class SyncContract;
struct PaymentRequestRow;

// Payment requests in the local store (`payment_requests`), replicated
// through sync. Building it registers the table's pull handler. The author
// stays on the device, as with ledger entries.
class OfflinePaymentRequestRepository : public PaymentRequestRepository {
 public:
  OfflinePaymentRequestRepository(Database& db, SyncContract& sync, ClinicSession& session, Permissions& permissions);

  QCoro::Task<> save(PaymentRequest request) override;
  QCoro::Task<std::optional<PaymentRequest>> getById(QString id) override;
  QCoro::Task<QList<PaymentRequest>> getForPatient(QString patientId) override;
  std::unique_ptr<ValueWatch<QList<PaymentRequest>>> watchForPatient(QString patientId) override;
  QCoro::Task<> remove(QString id) override;
  QCoro::Task<> markEmailed(QString id, DateTime at) override;
  QCoro::Task<QSet<QString>> referencesInUse() override;

  // The write of `save` made ready to commit inside one unit with a ledger
  // write: the queued row with its local write, which checks as `save` does.
  // Made over `held` (the request as this device holds it, heldRow; none for
  // a new one), it names what it changes, each over what was held, and its
  // unit finds the row still so (else StoredRowChanged: read it again).
  struct Step {
    QueuedUpsert upsert;
    LocalWrite write;
  };
  Step prepareSave(const PaymentRequest& request, const std::optional<PaymentRequestRow>& held) const;
  QCoro::Task<std::optional<PaymentRequestRow>> heldRow(QString id);
  // A receipt's or a take-back's move of the request from `fromStatus`: it
  // names its status, payment and payment time, judged by the status it was
  // made over (the caller's unit checks the stored request still holds it).
  Step prepareMove(const PaymentRequest& request, const QString& fromStatus) const;

  // A pulled row, on the database thread inside the page's transaction.
  static void applyRemote(Connection& c, const Json& row);
  static PaymentRequest toEntity(const PaymentRequestRow& row);
  // The whole wire payload: every column but the author.
  static Json payloadOf(const PaymentRequestRow& row);

 private:
  Database& db_;
  SyncContract& sync_;
  ClinicSession& session_;
  Permissions& permissions_;
};

}  // namespace qiv
