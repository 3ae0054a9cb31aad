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

QCoro::Task<std::optional<LedgerEntry>> DeskRequestSettlement::settle(QWidget* context, LedgerEntry payment) {
  if (!services_.requests || !services_.ledger || !services_.together) co_return std::nullopt;
  QPointer<QWidget> screen(context);
  const bool fa = AppDate::isFa(context);
  const QList<PaymentRequest> requests = co_await services_.requests->getForPatient(payment.patientId);
  const std::vector<LedgerEntry> read = co_await services_.ledger->getLedgerForPatient(payment.patientId);
  const QList<LedgerEntry> ledger(read.begin(), read.end());
  const std::optional<PaymentRequest> asked = requestPaidBy(requests, ledger, payment.patientId, payment.amount);
  if (!asked || !screen) co_return std::nullopt;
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
  if (!theRequests) co_return std::nullopt;
  // Read again: the request may have been received or cancelled while the question was open.
  const std::optional<PaymentRequest> fresh = co_await services_.requests->getById(asked->id);
  const std::vector<LedgerEntry> reread = co_await services_.ledger->getLedgerForPatient(payment.patientId);
  const QList<LedgerEntry> now(reread.begin(), reread.end());
  if (!fresh || !requestPaidBy({*fresh}, now, payment.patientId, payment.amount)) co_return std::nullopt;
  QSet<QString> ids;
  for (const LedgerEntry& e : now) ids.insert(e.id);
  const QString entryId =
      paymentEntryIdFor(fresh->id, paymentRound(fresh->id, ids, co_await services_.ledger->entryIdsInUse()));
  PaymentRequest paid = *fresh;
  paid.status = kRequestPaid;
  paid.ledgerEntryId = entryId;
  paid.paidAt = payment.date;
  LedgerEntry entry = ledgerPaymentForRequest(*fresh, entryId, payment.date, payment.amount);
  entry.providerId = payment.providerId;
  try {
    co_await services_.together->receive({.received = paid, .fromStatus = fresh->status, .payment = entry});
  } catch (const PaymentRequestChanged&) {
    // Received or cancelled elsewhere while this unit was on its way: the
    // money taken stays a payment of its own.
    co_return std::nullopt;
  }
  co_return entry;
}

}  // namespace qiv
