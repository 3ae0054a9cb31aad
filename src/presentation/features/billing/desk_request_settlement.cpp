/*
 * Decides whether money taken at the desk is the payment of a matching request or a separate one
 * that the caller records. Request and ledger are read to find a match, the member is asked, and
 * both are read again before anything is written, since the question can stand open for long. The
 * write carries the status last read, so a change in between comes back as an exception and leads
 * to a second question. A default DeskPayment means that nothing was written here.
 */
#include "presentation/features/billing/desk_request_settlement.h"

#include "core/utils/app_date.h"
#include "core/utils/text_helpers.h"
#include "data/session/clinic_config.h"
#include "domain/charting/plan_ports.h"
#include "domain/ledger/payment_request_repository.h"
#include "domain/ledger/payment_request_rules.h"
#include "presentation/features/ledger/ledger_page.h"

#include <QPointer>
#include <QWidget>

namespace qiv {

DeskRequestSettlement::DeskRequestSettlement(Services services) : services_(std::move(services)) {
  if (!services_.ask) services_.ask = askLedgerChoice;
}

QString DeskRequestSettlement::settledMeanwhileTitle(bool fa) {
  return pick(fa, u"This request was settled meanwhile", u"این درخواست در این فاصله تسویه شد");
}

QString DeskRequestSettlement::settledMeanwhileText(bool fa, const QString& reference, bool received) {
  // U+2066 and U+2069 isolate the reference as left-to-right text; without them its characters
  // could be reordered inside the Persian sentence.
  const QString code = QChar(0x2066) + reference + QChar(0x2069);
  return received
             ? pick(
                   fa,
                   u"Payment request %1 was marked received while this question was open, on this or another "
                   u"device. This payment is not recorded as the request's: recorded, it would be a second "
                   u"payment of its own.",
                   u"درخواست پرداخت %1 در همین فاصله، روی این دستگاه یا دستگاهی دیگر، دریافت‌شده علامت خورد. این "
                   u"پرداخت به نام آن ثبت نمی‌شود؛ اگر ثبت شود، پرداختی دوم و جداگانه خواهد بود.")
                   .arg(code)
             : pick(
                   fa,
                   u"Payment request %1 was cancelled or removed while this question was open, on this or "
                   u"another device. This payment is not recorded as the request's: recorded, it is a "
                   u"payment of its own.",
                   u"درخواست پرداخت %1 در همین فاصله، روی این دستگاه یا دستگاهی دیگر، لغو یا حذف شد. این پرداخت "
                   u"به نام آن ثبت نمی‌شود؛ اگر ثبت شود، پرداختی جداگانه است.")
                   .arg(code);
}

QCoro::Task<DeskPayment> DeskRequestSettlement::settledMeanwhile(QWidget* context, const PaymentRequest& asked,
                                                                 const std::optional<PaymentRequest>& fresh) {
  QPointer<QWidget> screen(context);
  // With the widget gone there is nobody to ask, so the payment counts as not recorded rather than
  // as a separate one.
  if (!screen) co_return DeskPayment{DeskPayment::Way::notRecorded, {}};
  const bool fa = AppDate::isFa(screen);
  const bool received = fresh && fresh->status == kRequestPaid;
  // Not recording is the first answer: a second payment is the member's own choice.
  const bool leave = co_await services_.ask(
      screen, settledMeanwhileTitle(fa), settledMeanwhileText(fa, asked.reference, received),
      pick(fa, u"Don't record it", u"ثبت نشود"), pick(fa, u"Record a separate payment", u"ثبت پرداخت جداگانه"));
  co_return DeskPayment{leave ? DeskPayment::Way::notRecorded : DeskPayment::Way::separate, {}};
}

// `payment` is taken by value because it is used after several suspensions, when the caller's own
// object may be gone.
QCoro::Task<DeskPayment> DeskRequestSettlement::settle(QWidget* context, LedgerEntry payment) {
  if (!services_.requests || !services_.ledger || !services_.together) co_return DeskPayment{};
  QPointer<QWidget> screen(context);
  // Read before the first co_await, while `context` can still be relied on; after it only the
  // guarded `screen` is used.
  const bool fa = AppDate::isFa(context);
  const QList<PaymentRequest> requests = co_await services_.requests->getForPatient(payment.patientId);
  const std::vector<LedgerEntry> read = co_await services_.ledger->getLedgerForPatient(payment.patientId);
  const QList<LedgerEntry> ledger(read.begin(), read.end());
  const std::optional<PaymentRequest> asked = requestPaidBy(requests, ledger, payment.patientId, payment.amount);
  // Nothing has been written yet, so the default answer leaves the recording to the caller.
  if (!asked || !screen) co_return DeskPayment{};
  const QString reference = QChar(0x2066) + asked->reference + QChar(0x2069);
  const QString amount = ClinicConfig::instance().isolatedMoney(fa, asked->amount.toReal());
  const bool theRequests = co_await services_.ask(
      screen, pick(fa, u"Is this the payment request's payment?", u"این پرداختِ درخواست پرداخت است؟"),
      pick(
          fa,
          u"Payment request %1 asks this patient for %2. Recorded as its payment, the request is marked received "
          u"and the patient is not asked to pay it again.",
          u"درخواست پرداخت %1 مبلغ %2 را از این بیمار خواسته است. اگر این پرداخت به نام آن ثبت شود، درخواست "
          u"دریافت‌شده علامت می‌خورد و دیگر از بیمار خواسته نمی‌شود.")
          .arg(reference, amount),
      pick(fa, u"Yes, settle the request", u"بله، درخواست تسویه شود"),
      pick(fa, u"No, a separate payment", u"نه، پرداختی جداگانه"));
  if (!theRequests) co_return DeskPayment{};
  // Read again: the request may have been received, cancelled or removed while the question was open.
  const std::optional<PaymentRequest> fresh = co_await services_.requests->getById(asked->id);
  const std::vector<LedgerEntry> reread = co_await services_.ledger->getLedgerForPatient(payment.patientId);
  const QList<LedgerEntry> now(reread.begin(), reread.end());
  // The rule that found the match runs again on this one request and the new ledger, so a changed
  // status and a ledger that moved on are both taken into account.
  if (!fresh || !requestPaidBy({*fresh}, now, payment.patientId, payment.amount))
    co_return co_await settledMeanwhile(screen, *asked, fresh);
  // The entry's id is built from the request's id and a round, worked out from the ids on this
  // ledger and those the repository reports in use.
  QSet<QString> ids;
  for (const LedgerEntry& e : now) ids.insert(e.id);
  const QString entryId =
      paymentEntryIdFor(fresh->id, paymentRound(fresh->id, ids, co_await services_.ledger->entryIdsInUse()));
  // Request and entry must carry the same entryId: undoing the receipt finds the payment on the
  // ledger through the request's ledgerEntryId.
  PaymentRequest paid = *fresh;
  paid.status = kRequestPaid;
  paid.ledgerEntryId = entryId;
  paid.paidAt = payment.date;
  // The entry is built from the request; of the desk payment only the date, the amount and the
  // provider are carried over.
  LedgerEntry entry = ledgerPaymentForRequest(*fresh, entryId, payment.date, payment.amount);
  entry.providerId = payment.providerId;
  // C++ does not allow co_await inside a catch handler, so the handler only sets this flag and the
  // second question is asked after it.
  bool changed = false;
  try {
    co_await services_.together->receive({.received = paid, .fromStatus = fresh->status, .payment = entry});
  } catch (const PaymentRequestChanged&) {
    // Received or cancelled elsewhere while this unit was on its way.
    changed = true;
  }
  if (changed) co_return co_await settledMeanwhile(screen, *asked, co_await services_.requests->getById(asked->id));
  co_return DeskPayment{DeskPayment::Way::request, entry};
}

}  // namespace qiv
