/*
 * Fills in what a screen need not know, the print log and the current sync time, and leaves the
 * printing and recording to issuePaymentReceipt.
 */
#include "presentation/shared/records/payment_receipt_print.h"

#include "core/di/service_registry.h"
#include "data/ledger/receipt_print_repository.h"
#include "data/sync/sync_clock.h"

namespace qiv {

QCoro::Task<bool> printPaymentReceipt(QString ledgerEntryId, PrintReceipt print, PaymentReceipt receipt) {
  // The log is optional: null stands for an app that registered none.
  ReceiptPrintRepository* printLog =
      sl().isRegistered<ReceiptPrintRepository>() ? &sl().get<ReceiptPrintRepository>() : nullptr;
  co_return co_await issuePaymentReceipt(std::move(ledgerEntryId), SyncClock::now(), std::move(print), printLog,
                                         std::move(receipt));
}

}  // namespace qiv
