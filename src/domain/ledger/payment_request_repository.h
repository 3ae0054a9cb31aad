#pragma once

#include "core/errors/app_exception.h"
#include "core/utils/date_time.h"
#include "core/utils/value_watch.h"
#include "domain/entities/ledger_entry.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

namespace qiv {

// The clinic's requests to patients to pay an amount. Writes check the
// member's ledger right for the patient inside the unit that commits the
// row, its outbox entry and its audit entry (AccessRefused); a stored id
// keeps its patient (LedgerPatientMismatch).
class PaymentRequestRepository {
 public:
  static constexpr const char* kRemoteTable = "payment_requests";

  virtual ~PaymentRequestRepository() = default;
  // Writes the request whole, live; a stored one keeps its author.
  virtual QCoro::Task<> save(PaymentRequest request) = 0;
  // The live request with that id.
  virtual QCoro::Task<std::optional<PaymentRequest>> getById(QString id) = 0;
  // The patient's live requests, newest first.
  virtual QCoro::Task<QList<PaymentRequest>> getForPatient(QString patientId) = 0;
  virtual std::unique_ptr<ValueWatch<QList<PaymentRequest>>> watchForPatient(QString patientId) = 0;
  // Voids the request (it stays, marked deleted); a missing id does nothing.
  virtual QCoro::Task<> remove(QString id) = 0;
  // Notes when the request was last sent to the patient; nothing for a missing or voided one.
  virtual QCoro::Task<> markEmailed(QString id, DateTime at) = 0;
  // The references of every request stored, voided ones too.
  virtual QCoro::Task<QSet<QString>> referencesInUse() = 0;
};

// A request that changed between its read and the unit that would mark it
// received (received or cancelled on another device, or a payment of it
// pulled meanwhile); nothing was written. "PaymentRequestChanged: <id>".
class PaymentRequestChanged : public AppException, public KnownFailure {
 public:
  explicit PaymentRequestChanged(const QString& id) : AppException(QStringLiteral("PaymentRequestChanged: ") + id) {}
  std::optional<ExpectedFailure> expectedFailure() const override { return ExpectedFailure::refused; }
};

// A request written together with the ledger change it goes with, in one
// unit: a payment is never left on the ledger without its request marked
// received, nor a request reopened while its payment still counts. Each part
// is checked and refused as its own repository checks and refuses it.
class RequestLedgerWrites {
 public:
  // A request marked received with its payment.
  struct Receipt {
    // The request as marked received, and its status as the caller read it.
    PaymentRequest received;
    QString fromStatus;
    // Written as addLedgerEntry writes it, under an id not on the ledger.
    LedgerEntry payment;
    // The reversal of a payment of the request posted without its mark: a
    // posted entry never changes, so the receipt takes it back and posts
    // its own under the next id.
    std::optional<LedgerEntry> strayReversal;
  };

  virtual ~RequestLedgerWrites() = default;
  // Checks inside the unit that the stored request is still as read (not
  // received, cancelled or taken off meanwhile) and that no entry holds the
  // payment's id yet; else PaymentRequestChanged, nothing written.
  virtual QCoro::Task<> receive(Receipt receipt) = 0;
  // The payment taken back, by voiding `voidEntryId` (owners and managers,
  // LedgerVoidNeedsAdmin) or by posting `reversal`, and the reopened request.
  virtual QCoro::Task<> takeBack(PaymentRequest reopened, std::optional<QString> voidEntryId,
                                 std::optional<LedgerEntry> reversal) = 0;
};

}  // namespace qiv
