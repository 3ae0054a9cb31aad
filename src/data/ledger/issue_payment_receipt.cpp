#include "data/ledger/issue_payment_receipt.h"

#include "core/utils/app_logger.h"
#include "data/ledger/receipt_print_repository.h"

#include <exception>

namespace qiv {
namespace {

const QString kIssuePaymentReceiptTag = QStringLiteral("Receipts");

}  // namespace

QCoro::Task<bool> issuePaymentReceipt(QString entryId, DateTime now, PrintReceipt print,
                                      ReceiptPrintRepository* printLog, PaymentReceipt receipt) {
  // The receipt's identity in the log is its ledger entry, so a payment
  // printed from any page shares one history.
  std::optional<DateTime> firstPrint;
  std::exception_ptr readFailure;
  if (printLog) {
    try {
      firstPrint = co_await printLog->firstPrintOf(entryId);
    } catch (...) {
      readFailure = std::current_exception();
    }
    if (readFailure) AppLogger::failure(kIssuePaymentReceiptTag, QStringLiteral("print log not read"), readFailure);
  }

  // A log that could not tell may hold an earlier print: the receipt goes out
  // as a copy whose first print is unknown, never as a second original.
  std::optional<ReceiptCopy> copy;
  if (firstPrint || readFailure) copy = ReceiptCopy{firstPrint, now};
  co_await print(receipt.markedAs(copy));

  if (printLog) {
    std::exception_ptr writeFailure;
    try {
      co_await printLog->recordPrint(entryId, now);
    } catch (...) {
      writeFailure = std::current_exception();
    }
    if (writeFailure) AppLogger::failure(kIssuePaymentReceiptTag, QStringLiteral("print not recorded"), writeFailure);
  }
  co_return copy.has_value();
}

}  // namespace qiv
