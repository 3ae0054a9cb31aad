#pragma once

// The rules of payment requests: ids and references, the ledger payment of a
// request and how it stands on the ledger, amount and date checks, receipt
// numbers and contents, the message to the patient and the amount suggested
// for a new request. Pure functions of their arguments.

#include "core/utils/date_time.h"
#include "core/utils/json.h"
#include "core/utils/money.h"
#include "domain/entities/ledger_entry.h"
#include "domain/ledger/payment_receipt.h"

#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

namespace qiv {

inline const QString kRequestPending = QStringLiteral("pending");
inline const QString kRequestPaid = QStringLiteral("paid");
inline const QString kRequestCancelled = QStringLiteral("cancelled");

enum class RequestPaymentStanding { onLedger, takenBack, notOnLedger };
enum class AmountProblem { invalid, overRequested };

// "PR-" and the first six hexadecimal digits of the id, upper-cased, padded with "0".
QString paymentReference(const QString& id);
// Draws ids until one's reference is free; the 32nd draw is taken as it is.
QString pickRequestId(const QSet<QString>& referencesInUse, const std::function<QString()>& newId);
// "pr-" + id, and "-" + round after the first round.
QString paymentEntryIdFor(const QString& requestId, int round = 0);
// The id of a payment of the request in some round: pr-R, or pr-R-<digits>.
bool isPaymentEntryIdOf(const QString& requestId, const QString& id);
// The first round whose payment was not reversed on the ledger (`ledgerIds`:
// the patient's live entries), and whose id is not taken: an id that
// `idsInUse` (every entry id stored, voided ones too) holds while the ledger
// does not (a voided payment), or an id whose receipt number another stored
// entry's id already gives. A taken id keeps its payment, its receipt number
// and its print history, so a later payment never takes them over.
int paymentRound(const QString& requestId, const QSet<QString>& ledgerIds, const QSet<QString>& idsInUse = {});

// The reference, then " · " and the trimmed note when there is one.
QString storedPaymentDescription(const PaymentRequest& request);
LedgerEntry ledgerPaymentForRequest(const PaymentRequest& request, const QString& entryId, const DateTime& receivedAt,
                                    Money amount);
// A payment of the request on the ledger, not reversed, while the request is not marked paid.
std::optional<LedgerEntry> strayRequestPayment(const PaymentRequest& request, const QList<LedgerEntry>& ledger);
// The pending request a payment taken at the desk pays: the patient's newest
// pending request without a payment on the ledger that asks exactly this
// amount (within half a cent); none when no request asks it.
std::optional<PaymentRequest> requestPaidBy(const QList<PaymentRequest>& requests, const QList<LedgerEntry>& ledger,
                                            const QString& patientId, Money amount);
// A pending request that a payment of its own may have paid: one was posted
// since the request was made, not reversed, and nothing is owed any more. A
// request asked before anything was charged (a deposit) does not count.
bool mayBePaidWithoutIt(const PaymentRequest& request, const QList<LedgerEntry>& ledger);
// Linked to a payment recorded under an id of its own (an earlier version's).
bool linksLegacyPayment(const PaymentRequest& request);

RequestPaymentStanding requestPaymentStanding(const PaymentRequest& request, const QList<LedgerEntry>& ledger);
inline bool canMarkPaid(const QString& status) { return status == kRequestPending; }
inline bool canUndoReceived(const QString& status) { return status == kRequestPaid; }
inline bool canDelete(const QString& status) { return status != kRequestPaid; }
bool undoReceivedLocked(const PaymentRequest& request, RequestPaymentStanding standing, bool isAdmin);
// Pending again, without its payment link and paid time.
PaymentRequest reopenedRequest(const PaymentRequest& request);

// `amount` is the typed amount read into Money (none when it is no number).
std::optional<AmountProblem> checkRequestAmount(const std::optional<Money>& amount);
std::optional<AmountProblem> checkReceivedAmount(const std::optional<Money>& received, Money requested);
// The time to record for a payment received on the clinic day `day`: none
// for a day ahead, `now` on today, else noon of that day (clinic wall clock).
std::optional<DateTime> receivedAtFor(const DateTime& day, const DateTime& now);

// "R-" and the FNV-1a 32-bit hash of the id's UTF-16 units, 8 upper-case hex digits.
QString receiptNumber(const QString& entryId);
std::optional<QString> receiptNoteFor(const QString& description, const QString& reference);
// The balance over the entry and every other entry dated no later.
Money balanceAfter(const LedgerEntry& entry, const QList<LedgerEntry>& ledger);
PaymentReceipt buildPaymentReceipt(const PaymentRequest& request, const QString& clinicName,
                                   const QList<LedgerEntry>& ledger, const QString& patientName,
                                   const LedgerEntry& entry, const std::optional<QString>& receivedBy);
PaymentReceipt buildLedgerPaymentReceipt(const LedgerEntry& entry, const QString& clinicName,
                                         const QList<LedgerEntry>& ledger, const QString& patientName,
                                         const std::optional<QString>& receivedBy, const QString& reference = {});

struct PaymentRequestMessage {
  QString subject;
  Json templateData;  // "kind", "message", "reference", and "patientName" when there is one
};
PaymentRequestMessage paymentRequestEmailPayload(const QString& amountText, bool fa, const QString& note,
                                                 const QString& patientName, const QString& reference);

// What pending requests without a payment on the ledger still ask for, rounded.
Money openRequestedAmount(const QList<PaymentRequest>& requests, const QList<LedgerEntry>& ledger);

// The figures offered when a new request is opened.
struct RequestPrefill {
  Money amount;
  Money awaitingInsurance;  // 0 while the patient is in credit
  Money openRequested;

  static RequestPrefill of(const QList<InsuranceClaim>& claims, const QList<LedgerEntry>& ledger,
                           const QString& patientId, const QList<PaymentRequest>& requests, Money balance);

  friend bool operator==(const RequestPrefill&, const RequestPrefill&) = default;
};

// What the payment requests state holder publishes.
struct PaymentRequestsState {
  bool loading = true;
  QSet<QString> busyIds;
  QList<PaymentRequest> requests;  // newest first
  QList<LedgerEntry> ledger;       // newest first, voided entries left out
  QString patientName;
  bool patientMissing = false;

  std::optional<LedgerEntry> paymentOf(const PaymentRequest& request) const;
  // Only for a request marked paid.
  std::optional<RequestPaymentStanding> paymentStandingOf(const PaymentRequest& request) const;
  std::optional<LedgerEntry> strayPaymentOf(const PaymentRequest& request) const;
  Money balance() const;

  friend bool operator==(const PaymentRequestsState&, const PaymentRequestsState&) = default;
};

}  // namespace qiv
