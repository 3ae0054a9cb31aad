/*
 * Copies the receipt and replaces just its copy mark, leaving the source unchanged.
 */
#include "domain/ledger/payment_receipt.h"

namespace qiv {

PaymentReceipt PaymentReceipt::markedAs(std::optional<ReceiptCopy> mark) const {
  PaymentReceipt marked = *this;
  marked.copy = std::move(mark);
  return marked;
}

}  // namespace qiv
