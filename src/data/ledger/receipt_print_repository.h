#pragma once

#include "core/utils/date_time.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace qiv {

// The clinic's log of receipt prints, one entry per print of a payment's
// receipt, shared by every device of the clinic so that each knows whether a
// receipt was printed before. Entries are keyed by the payment's ledger entry
// id and never change once written.
class ReceiptPrintRepository {
 public:
  static constexpr const char* kRemoteTable = "receipt_prints";

  virtual ~ReceiptPrintRepository() = default;

  // Adds a print of the entry's receipt and queues it for sync. Fails when the
  // local data may not be written or the store refuses the row.
  virtual QCoro::Task<> recordPrint(QString ledgerEntryId, DateTime printedAt) = 0;
  // The earliest print of the entry's receipt; none when it was never printed.
  virtual QCoro::Task<std::optional<DateTime>> firstPrintOf(QString ledgerEntryId) = 0;
};

}  // namespace qiv
