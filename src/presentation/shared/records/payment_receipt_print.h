#pragma once

#include "data/ledger/issue_payment_receipt.h"

namespace qiv {

// Prints a payment receipt through the caller's print action and records the
// print in the clinic's print log, when the app has one; the print is stamped
// with the sync clock. Completes with true when the receipt had been printed
// before and so went out as a copy. A failure of `print` reaches the caller.
QCoro::Task<bool> printPaymentReceipt(QString ledgerEntryId, PrintReceipt print, PaymentReceipt receipt);

}  // namespace qiv
