#pragma once

#include "core/utils/date_time.h"
#include "domain/ledger/payment_receipt.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>

namespace qiv {

class ReceiptPrintRepository;

// Hands a receipt over (renders, saves or prints it); completes when it was delivered.
using PrintReceipt = std::function<QCoro::Task<>(PaymentReceipt)>;

// Prints the receipt of ledger entry `entryId` through `print` and records the
// print in `printLog`. A receipt of an entry printed before goes out as a copy
// carrying the first print time and `now`. The print log is a convenience: when
// it is absent or cannot be written, the receipt is still handed over; when it
// cannot be read, the receipt goes out as a copy without its first print
// time (print history unavailable), since it may have been printed before. A failure of
// `print` reaches the caller, and then no print is recorded. Completes with
// true when the receipt went out as a copy.
QCoro::Task<bool> issuePaymentReceipt(QString entryId, DateTime now, PrintReceipt print,
                                      ReceiptPrintRepository* printLog, PaymentReceipt receipt);

}  // namespace qiv
