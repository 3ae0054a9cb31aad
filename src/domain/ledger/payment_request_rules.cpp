/*
 * Follows a payment request from its reference to the ledger payment that settles it, then to the
 * receipt and the message to the patient. The payment's entry id is built from the request's id
 * and a round number, so strayRequestPayment can find a payment even when the request was never
 * marked paid, and keep that request from being matched or counted again. Request and payment
 * amounts are matched within half a cent. The ledger passed in is taken as one patient's live
 * entries, since no function here filters it by patient.
 */
#include "domain/ledger/payment_request_rules.h"

#include "core/utils/clinic_clock.h"
#include "core/utils/fnv1a.h"
#include "domain/ledger/ledger_balance.h"
#include "domain/ledger/ledger_entry_check.h"
#include "domain/ledger/ledger_kind.h"

#include <algorithm>
#include "domain/ledger/statement_totals.h"

namespace qiv {
namespace {

bool isHexDigit(QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

QSet<QString> idsOf(const QList<LedgerEntry>& ledger) {
  QSet<QString> ids;
  for (const LedgerEntry& e : ledger) ids.insert(e.id);
  return ids;
}

}  // namespace

// Characters that are not hexadecimal digits are skipped, not replaced: "3f2a-9c1b" gives
// "PR-3F2A9C", and "req-12" keeps e, 1 and 2 and gives "PR-E12000".
QString paymentReference(const QString& id) {
  QString hex;
  for (QChar c : id)
    if (isHexDigit(c)) hex.append(c.toUpper());
  if (hex.isEmpty()) hex = QStringLiteral("000000");
  while (hex.size() < 6) hex.append(u'0');
  return QStringLiteral("PR-") + hex.left(6);
}

QString pickRequestId(const QSet<QString>& referencesInUse, const std::function<QString()>& newId) {
  QString id = newId();
  // The cap ends the loop even if newId keeps returning ids whose references are taken; 31 draws
  // are checked here.
  for (int draws = 1; draws < 32; ++draws) {
    if (!referencesInUse.contains(paymentReference(id))) return id;
    id = newId();
  }
  return id;
}

QString paymentEntryIdFor(const QString& requestId, int round) {
  const QString first = QStringLiteral("pr-") + requestId;
  return round == 0 ? first : first + u'-' + QString::number(round);
}

bool isPaymentEntryIdOf(const QString& requestId, const QString& id) {
  const QString first = paymentEntryIdFor(requestId);
  if (id == first) return true;
  if (!id.startsWith(first + u'-')) return false;
  const QStringView round = QStringView(id).mid(first.size() + 1);
  if (round.isEmpty()) return false;
  // Only ASCII digits make a round, so "pr-a-b", the first payment of a request with id "a-b", is
  // not taken for a payment of request "a".
  for (QChar c : round)
    if (c < u'0' || c > u'9') return false;
  return true;
}

// Reversed rounds are passed over: with pr-R and its reversal on the ledger, round 0 is skipped
// and round 1 gives pr-R-1. The result may also be the round of a payment that still stands, so a
// caller must not assume that the id is unused.
int paymentRound(const QString& requestId, const QSet<QString>& ledgerIds, const QSet<QString>& idsInUse) {
  QSet<QString> receipts;
  receipts.reserve(idsInUse.size());
  for (const QString& id : idsInUse) receipts.insert(receiptNumber(id));
  for (int n = 0;; ++n) {
    const QString id = paymentEntryIdFor(requestId, n);
    if (ledgerIds.contains(ledgerReversalIdFor(id))) continue;
    // Must come before the idsInUse test: a live entry's id is among the stored ids too, so
    // testing those first would skip a standing payment and lead to a second one.
    if (ledgerIds.contains(id)) return n;
    if (idsInUse.contains(id) || receipts.contains(receiptNumber(id))) continue;
    return n;
  }
}

// receiptNoteFor takes this text apart again, so the separator has to stay the same in both.
QString storedPaymentDescription(const PaymentRequest& request) {
  const QString note = request.note.trimmed();
  return note.isEmpty() ? request.reference : request.reference + QStringLiteral(" · ") + note;
}

// The amount is passed in because a patient may pay less than the request asks.
LedgerEntry ledgerPaymentForRequest(const PaymentRequest& request, const QString& entryId, const DateTime& receivedAt,
                                    Money amount) {
  LedgerEntry e;
  e.id = entryId;
  e.patientId = request.patientId;
  e.type = QStringLiteral("Payment");
  e.amount = amount;
  e.date = receivedAt;
  e.description = storedPaymentDescription(request);
  return e;
}

std::optional<PaymentRequest> requestPaidBy(const QList<PaymentRequest>& requests, const QList<LedgerEntry>& ledger,
                                            const QString& patientId, Money amount) {
  std::optional<PaymentRequest> best;
  for (const PaymentRequest& r : requests) {
    // A request with an unreversed payment on the ledger is already settled in fact, though still
    // pending, so it must not absorb another payment.
    if (r.patientId != patientId || r.status != kRequestPending || strayRequestPayment(r, ledger)) continue;
    const Money gap = r.amount - amount;
    if (gap > kHalfCent || gap < -kHalfCent) continue;
    // The strict comparison keeps the first in list order when two requests were made at the same
    // time.
    if (!best || best->createdAt < r.createdAt) best = r;
  }
  return best;
}

// A hint rather than proof: it looks for an ordinary payment dated at or after the request's
// creation, leaving out payments posted for a request and those since reversed. Amounts are not
// compared; it is enough that the balance is no more than half a cent.
bool mayBePaidWithoutIt(const PaymentRequest& request, const QList<LedgerEntry>& ledger) {
  if (request.status != kRequestPending || ledgerBalance(ledger) > kHalfCent) return false;
  const QSet<QString> reversed = reversedLedgerIds(ledger);
  return std::any_of(ledger.begin(), ledger.end(), [&](const LedgerEntry& e) {
    return ledgerKindOf(e) == LedgerKind::payment && !isRequestPaymentEntryId(e.id) && !reversed.contains(e.id) &&
           !e.date.isBefore(request.createdAt);
  });
}

// Matches a payment of any round, and also looks at cancelled requests; only a paid one is ruled
// out at once. The first match in ledger order is returned.
std::optional<LedgerEntry> strayRequestPayment(const PaymentRequest& request, const QList<LedgerEntry>& ledger) {
  if (request.status == kRequestPaid) return std::nullopt;
  const QSet<QString> reversed = reversedLedgerIds(ledger);
  for (const LedgerEntry& e : ledger)
    if (isPaymentEntryIdOf(request.id, e.id) && !reversed.contains(e.id)) return e;
  return std::nullopt;
}

bool linksLegacyPayment(const PaymentRequest& request) {
  return request.ledgerEntryId && !request.ledgerEntryId->startsWith(u"pr-");
}

// A link whose entry is absent from the ledger, such as a voided payment, gives notOnLedger. The
// reversal is looked up only once the payment itself is found.
RequestPaymentStanding requestPaymentStanding(const PaymentRequest& request, const QList<LedgerEntry>& ledger) {
  if (!request.ledgerEntryId) return RequestPaymentStanding::notOnLedger;
  const QSet<QString> ids = idsOf(ledger);
  if (!ids.contains(*request.ledgerEntryId)) return RequestPaymentStanding::notOnLedger;
  return ids.contains(ledgerReversalIdFor(*request.ledgerEntryId)) ? RequestPaymentStanding::takenBack
                                                                   : RequestPaymentStanding::onLedger;
}

// Payments with a "pr-" id are never locked here. A payment linked under another id can be undone
// only by an admin, and only while it stands on the ledger.
bool undoReceivedLocked(const PaymentRequest& request, RequestPaymentStanding standing, bool isAdmin) {
  if (!linksLegacyPayment(request)) return false;
  return !(isAdmin && standing == RequestPaymentStanding::onLedger);
}

// Dropping the link loses nothing needed later: paymentRound works from the request's id and the
// ledger.
PaymentRequest reopenedRequest(const PaymentRequest& request) {
  PaymentRequest reopened = request;
  reopened.status = kRequestPending;
  reopened.ledgerEntryId = std::nullopt;
  reopened.paidAt = std::nullopt;
  return reopened;
}

std::optional<AmountProblem> checkRequestAmount(const std::optional<Money>& amount) {
  if (!amount || *amount <= Money()) return AmountProblem::invalid;
  return std::nullopt;
}

// Part payments pass: against 100.00 requested, 60.00 is accepted and 100.01 gives overRequested.
std::optional<AmountProblem> checkReceivedAmount(const std::optional<Money>& received, Money requested) {
  if (const auto problem = checkRequestAmount(received)) return problem;
  if (*received - requested > kHalfCent) return AmountProblem::overRequested;
  return std::nullopt;
}

std::optional<DateTime> receivedAtFor(const DateTime& day, const DateTime& now) {
  if (isFutureLedgerDay(day, ClinicClock::today(now))) return std::nullopt;
  return ledgerEntryDate(day, now);
}

// Derived from the entry id alone, so a reprint carries the same number. Different ids can share a
// 32-bit hash, which is why paymentRound also compares receipt numbers.
QString receiptNumber(const QString& entryId) { return QStringLiteral("R-") + fnv1a32Hex(entryId).toUpper(); }

// With reference "PR-3F2A9C", the description "PR-3F2A9C · Crown" gives "Crown" and the bare
// reference gives none. An empty reference leaves the whole trimmed description as the note.
std::optional<QString> receiptNoteFor(const QString& description, const QString& reference) {
  QString text = description.trimmed();
  const QString ref = reference.trimmed();
  if (!ref.isEmpty() && text.startsWith(ref)) {
    text = text.mid(ref.size()).trimmed();
    if (text.startsWith(u'·')) text = text.mid(1).trimmed();
  }
  if (text.isEmpty()) return std::nullopt;
  return text;
}

Money balanceAfter(const LedgerEntry& entry, const QList<LedgerEntry>& ledger) {
  // Starting with the entry and skipping its id below counts it exactly once, whether or not the
  // ledger already holds it.
  QList<LedgerEntry> upTo{entry};
  for (const LedgerEntry& e : ledger)
    if (e.id != entry.id && !e.date.isAfter(entry.date)) upTo.append(e);
  return ledgerBalance(upTo);
}

// The note comes from the request, not from the entry's description. The copy mark stays unset, so
// the result is an original until markedAs is applied.
PaymentReceipt buildPaymentReceipt(const PaymentRequest& request, const QString& clinicName,
                                   const QList<LedgerEntry>& ledger, const QString& patientName,
                                   const LedgerEntry& entry, const std::optional<QString>& receivedBy) {
  PaymentReceipt r;
  r.reference = request.reference;
  r.patientName = patientName;
  r.clinicName = clinicName;
  r.amount = entry.amount;
  const QString note = request.note.trimmed();
  if (!note.isEmpty()) r.note = note;
  r.paidOn = entry.date;
  r.receiptNumber = receiptNumber(entry.id);
  const Money gap = request.amount - entry.amount;
  if (gap > kHalfCent || gap < -kHalfCent) r.requestedAmount = request.amount;
  r.balanceAfter = balanceAfter(entry, ledger);
  r.receivedBy = receivedBy;
  return r;
}

// For a payment with no request at hand: the note is recovered from the description, and
// requestedAmount stays unset as there is nothing to compare with.
PaymentReceipt buildLedgerPaymentReceipt(const LedgerEntry& entry, const QString& clinicName,
                                         const QList<LedgerEntry>& ledger, const QString& patientName,
                                         const std::optional<QString>& receivedBy, const QString& reference) {
  PaymentReceipt r;
  r.reference = reference;
  r.patientName = patientName;
  r.clinicName = clinicName;
  r.amount = entry.amount;
  r.note = receiptNoteFor(entry.description, reference);
  r.paidOn = entry.date;
  r.receiptNumber = receiptNumber(entry.id);
  r.balanceAfter = balanceAfter(entry, ledger);
  r.receivedBy = receivedBy;
  return r;
}

PaymentRequestMessage paymentRequestEmailPayload(const QString& amountText, bool fa, const QString& note,
                                                 const QString& patientName, const QString& reference) {
  const QString trimmedNote = note.trimmed();
  const QString name = patientName.trimmed();
  QStringList lines;
  if (fa) {
    lines << QStringLiteral("درخواست پرداخت مبلغ ") + amountText;
    if (!trimmedNote.isEmpty()) lines << QStringLiteral("بابت: ") + trimmedNote;
    // The two characters around the reference are Unicode's left-to-right isolate and its closing
    // mark; without them the right-to-left sentence could show the parts of the reference out of
    // order.
    lines << QStringLiteral("لطفاً هنگام پرداخت، کد پیگیری ") + QChar(0x2066) + reference + QChar(0x2069) +
                 QStringLiteral(" را ذکر کنید تا پرداخت شما شناسایی شود.");
    lines << QStringLiteral("برای هماهنگی روش پرداخت با مطب تماس بگیرید.");
  } else {
    lines << QStringLiteral("A payment of ") + amountText + QStringLiteral(" has been requested.");
    if (!trimmedNote.isEmpty()) lines << QStringLiteral("For: ") + trimmedNote;
    lines << QStringLiteral("Please quote reference ") + reference +
                 QStringLiteral(" with your payment so we can match it to your account.");
    lines << QStringLiteral("Contact the clinic to arrange your preferred payment method.");
  }
  Json data = Json::object();
  data["kind"] = "paymentRequest";
  data["message"] = lines.join(u'\n');
  // An SMS is worded by the clinic's server from these: the reference the patient quotes.
  data["reference"] = reference;
  if (!name.isEmpty()) data["patientName"] = name;
  return {fa ? QStringLiteral("درخواست پرداخت") : QStringLiteral("Payment request"), data};
}

// A stray payment has already lowered the balance, so counting its request as open would subtract
// the same money twice in RequestPrefill::of.
Money openRequestedAmount(const QList<PaymentRequest>& requests, const QList<LedgerEntry>& ledger) {
  Money sum;
  for (const PaymentRequest& r : requests)
    if (r.status == kRequestPending && r.amount > Money() && !strayRequestPayment(r, ledger)) sum += r.amount;
  return roundMoney(sum);
}

// Suggests what is due now less what is already requested: a balance of 500 with 200 awaited and
// 100 open gives 200, and with 350 open it gives 0. Only the claims are filtered by patientId, so
// the requests must already be that patient's.
RequestPrefill RequestPrefill::of(const QList<InsuranceClaim>& claims, const QList<LedgerEntry>& ledger,
                                  const QString& patientId, const QList<PaymentRequest>& requests, Money balance) {
  const Money b = isSettled(balance) ? Money() : roundMoney(balance);
  const Money awaiting = StatementTotals::awaitingInsuranceOf(claims, patientId);
  const Money due = StatementTotals{b, awaiting}.due();
  const Money open = openRequestedAmount(requests, ledger);
  const Money left = roundMoney(due - open);
  return {left > kHalfCent ? left : Money(), b < -kHalfCent ? Money() : awaiting, open};
}

std::optional<LedgerEntry> PaymentRequestsState::paymentOf(const PaymentRequest& request) const {
  if (!request.ledgerEntryId) return std::nullopt;
  for (const LedgerEntry& e : ledger)
    if (e.id == *request.ledgerEntryId) return e;
  return std::nullopt;
}

// None means the request is not marked paid, which differs from notOnLedger, where it is marked
// paid but its payment cannot be found.
std::optional<RequestPaymentStanding> PaymentRequestsState::paymentStandingOf(const PaymentRequest& request) const {
  if (request.status != kRequestPaid) return std::nullopt;
  return requestPaymentStanding(request, ledger);
}

std::optional<LedgerEntry> PaymentRequestsState::strayPaymentOf(const PaymentRequest& request) const {
  return strayRequestPayment(request, ledger);
}

Money PaymentRequestsState::balance() const { return ledgerBalance(ledger); }

}  // namespace qiv
