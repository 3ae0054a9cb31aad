#include "data/ledger/issue_payment_receipt.h"

#include "core/utils/app_logger.h"
#include "data/ledger/receipt_print_repository.h"

#include <exception>

namespace qiv {
namespace {

const QString kTag = QStringLiteral("Receipts");

}  // namespace

QCoro::Task<bool> issuePaymentReceipt(QString entryId, DateTime now, PrintReceipt print,
                                      ReceiptPrintRepository* printLog, PaymentReceipt receipt) {
  // The receipt's identity in the log is its ledger entry, so a payment
  // printed from any page shares one history.
  std::optional<DateTime> firstPrint;
  if (printLog) {
    std::exception_ptr readFailure;
    try {
      auto reading = printLog->firstPrintOf(entryId);
      firstPrint = co_await std::move(reading);
    } catch (...) {
      readFailure = std::current_exception();
    }
    if (readFailure) AppLogger::failure(kTag, QStringLiteral("print log not read"), readFailure);
  }

  std::optional<ReceiptCopy> copy;
  if (firstPrint) copy = ReceiptCopy{*firstPrint, now};
  auto printing = print(receipt.markedAs(copy));
  co_await std::move(printing);

  if (printLog) {
    std::exception_ptr writeFailure;
    try {
      auto recording = printLog->recordPrint(entryId, now);
      co_await std::move(recording);
    } catch (...) {
      writeFailure = std::current_exception();
    }
    if (writeFailure) AppLogger::failure(kTag, QStringLiteral("print not recorded"), writeFailure);
  }
  co_return copy.has_value();
}

}  // namespace qiv
