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

// A payment taken at the desk for what a pending payment request asks is that
// request's payment. Recorded as a loose entry it would leave the request
// pending and its link payable, so the patient could pay twice; asked once,
// it is recorded as the request's own (its "pr-" id, the request received)
// in one unit.
class DeskRequestSettlement {
 public:
  struct Services {
    PaymentRequestRepository* requests = nullptr;
    LedgerRepository* ledger = nullptr;
    RequestLedgerWrites* together = nullptr;
    // Asks which the payment is; true for the request's. The real dialog unless replaced.
    std::function<QCoro::Task<bool>(QWidget* context, QString title, QString message, QString yes, QString no)> ask;
  };

  explicit DeskRequestSettlement(Services services);

  // Records `payment` as the payment of the pending request that asks its
  // amount when the member says it is, and answers the entry as recorded;
  // none when no request asks it or the member says it is a payment of its
  // own (the caller records it then). A failed write is thrown.
  QCoro::Task<std::optional<LedgerEntry>> settle(QWidget* context, LedgerEntry payment);

 private:
  Services services_;
};

}  // namespace qiv
