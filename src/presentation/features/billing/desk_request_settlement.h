#pragma once

#include "domain/entities/ledger_entry.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace qiv {

class LedgerRepository;
class PaymentRequestRepository;
class RequestLedgerWrites;

// What a payment taken at the desk became: a payment of its own (the caller
// records it), the request's payment (recorded here, its entry given), or
// nothing at all (the member chose not to record it).
struct DeskPayment {
  enum class Way { separate, request, notRecorded };
  Way way = Way::separate;
  LedgerEntry entry;  // the entry recorded, when `request`
};

// A payment taken at the desk for what a pending payment request asks is that
// request's payment. Recorded as a loose entry it would leave the request
// pending and its link payable, so the patient could pay twice; asked once,
// it is recorded as the request's own (its "pr-" id, the request received)
// in one unit. A request received, cancelled or removed while the question
// stood (on this desk or another) is not paid again: the member is told and
// chooses whether the money taken is a payment of its own.
class DeskRequestSettlement {
 public:
  struct Services {
    PaymentRequestRepository* requests = nullptr;
    LedgerRepository* ledger = nullptr;
    RequestLedgerWrites* together = nullptr;
    // Asks which the payment is; true for the first answer (`yes`). The real dialog unless replaced.
    std::function<QCoro::Task<bool>(QWidget* context, QString title, QString message, QString yes, QString no)> ask;
  };

  explicit DeskRequestSettlement(Services services);

  // Records `payment` as the payment of the pending request that asks its
  // amount when the member says it is; a separate payment when no request
  // asks it or the member says so (the caller records it then). A failed
  // write is thrown.
  QCoro::Task<DeskPayment> settle(QWidget* context, LedgerEntry payment);

  // The question put when the request was settled meanwhile, in the member's language.
  static QString settledMeanwhileTitle(bool fa);
  static QString settledMeanwhileText(bool fa, const QString& reference, bool received);

 private:
  // The request changed while its question stood: told, and asked whether to record a payment of its own.
  QCoro::Task<DeskPayment> settledMeanwhile(QWidget* context, const PaymentRequest& asked,
                                            const std::optional<PaymentRequest>& fresh);

  Services services_;
};

}  // namespace qiv
