#pragma once

#include "domain/ledger/payment_request_repository.h"

namespace qiv {

class OfflineLedgerRepository;
class OfflinePaymentRequestRepository;
class SyncContract;

// The request and ledger writes of one operation on a payment request,
// committed with their outbox and audit entries in one transaction.
class RequestLedgerWriter : public RequestLedgerWrites {
 public:
  RequestLedgerWriter(OfflineLedgerRepository& ledger, OfflinePaymentRequestRepository& requests, SyncContract& sync)
      : ledger_(ledger), requests_(requests), sync_(sync) {}

  QCoro::Task<> receive(Receipt receipt) override;
  QCoro::Task<> takeBack(PaymentRequest reopened, std::optional<QString> voidEntryId,
                         std::optional<LedgerEntry> reversal) override;

 private:
  OfflineLedgerRepository& ledger_;
  OfflinePaymentRequestRepository& requests_;
  SyncContract& sync_;
};

}  // namespace qiv
