/*
 * Derives an entry's kind and gives that kind's label in Persian or English. The kind follows from
 * the type, the sign of the amount and whether the id starts with "rev-". It is worked out anew on
 * each call, from the entry alone.
 */
#include "domain/ledger/ledger_kind.h"

namespace qiv {

bool isLedgerReversal(const LedgerEntry& line) { return line.id.startsWith(u"rev-"); }

// For a reversal the sign reads the other way round: a payment of -50 is a refund, and the
// reversal of that refund holds 50. A charge stays a charge whatever its id or sign. Zero counts
// as not negative, and an unknown type is read as an adjustment.
LedgerKind ledgerKindOf(const LedgerEntry& line) {
  const bool reversal = isLedgerReversal(line);
  const bool negative = line.amount.isNegative();
  if (line.type == u"Charge") return LedgerKind::charge;
  if (line.type == u"Payment") {
    if (reversal) return negative ? LedgerKind::paymentReversal : LedgerKind::refundReversal;
    return negative ? LedgerKind::refund : LedgerKind::payment;
  }
  // The reversal of a charge is a positive adjustment, that of a discount a negative one.
  if (reversal) return negative ? LedgerKind::discountReversal : LedgerKind::chargeReversal;
  return negative ? LedgerKind::debitAdjustment : LedgerKind::discount;
}

bool isReversalKind(LedgerKind kind) {
  return kind == LedgerKind::chargeReversal || kind == LedgerKind::paymentReversal ||
         kind == LedgerKind::refundReversal || kind == LedgerKind::discountReversal;
}

QString ledgerKindLabel(LedgerKind kind, bool fa) {
  switch (kind) {
    case LedgerKind::charge: return fa ? QStringLiteral("بدهکار") : QStringLiteral("Charge");
    case LedgerKind::payment: return fa ? QStringLiteral("پرداخت") : QStringLiteral("Payment");
    case LedgerKind::refund: return fa ? QStringLiteral("استرداد") : QStringLiteral("Refund");
    case LedgerKind::discount: return fa ? QStringLiteral("تخفیف / بخشودگی") : QStringLiteral("Discount / write-off");
    case LedgerKind::debitAdjustment:
      return fa ? QStringLiteral("تعدیل (افزایش مانده)") : QStringLiteral("Adjustment (adds to the balance)");
    case LedgerKind::chargeReversal: return fa ? QStringLiteral("برگشت هزینه") : QStringLiteral("Charge reversed");
    case LedgerKind::paymentReversal: return fa ? QStringLiteral("برگشت پرداخت") : QStringLiteral("Payment reversed");
    case LedgerKind::refundReversal: return fa ? QStringLiteral("برگشت استرداد") : QStringLiteral("Refund reversed");
    case LedgerKind::discountReversal: return fa ? QStringLiteral("برگشت تخفیف") : QStringLiteral("Discount reversed");
  }
  // Reached only by a value outside the enumerators; with no default above, a compiler can warn
  // about a kind left without a label.
  return {};
}

}  // namespace qiv
