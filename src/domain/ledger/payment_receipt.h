#pragma once

#include "core/utils/date_time.h"
#include "core/utils/money.h"

#include <QString>
#include <optional>

namespace qiv {

// Says that a receipt is a reprint: when the payment's receipt was first
// printed (none when the print history could not be read: the receipt may
// have been printed before, so it never goes out as the original), and when
// this copy was.
struct ReceiptCopy {
  std::optional<DateTime> firstPrintedAt;
  DateTime printedAt;

  friend bool operator==(const ReceiptCopy&, const ReceiptCopy&) = default;
};

// The figures of one payment receipt. The first print of a payment's receipt
// is the original; every later print carries `copy`.
struct PaymentReceipt {
  QString reference;  // may be empty
  QString patientName;
  QString clinicName;
  Money amount;
  std::optional<QString> note;
  DateTime paidOn;
  QString receiptNumber;
  // Only when the request asked for a different amount than was paid.
  std::optional<Money> requestedAmount;
  Money balanceAfter;  // negative: the patient is in credit
  std::optional<QString> receivedBy;
  std::optional<ReceiptCopy> copy;

  // The same receipt with the given copy mark; none makes it an original again.
  PaymentReceipt markedAs(std::optional<ReceiptCopy> mark) const;

  friend bool operator==(const PaymentReceipt&, const PaymentReceipt&) = default;
};

}  // namespace qiv
