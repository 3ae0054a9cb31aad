#pragma once

#include "domain/entities/ledger_entry.h"

#include <QString>

namespace qiv {

// What a ledger line is, from its type, the sign of its amount and whether
// it reverses another line (its id begins with "rev-").
enum class LedgerKind {
  charge,
  payment,
  refund,
  discount,
  debitAdjustment,
  chargeReversal,
  paymentReversal,
  refundReversal,
  discountReversal,
};

bool isLedgerReversal(const LedgerEntry& line);
// An amount of zero counts as not negative.
LedgerKind ledgerKindOf(const LedgerEntry& line);
bool isReversalKind(LedgerKind kind);
QString ledgerKindLabel(LedgerKind kind, bool fa);

}  // namespace qiv
