/*
 * Decides whether an entry may be written and builds the entry that undoes another. The two fit
 * together: the negative adjustment that undoes a discount passes ledgerEntryProblem because of
 * its "rev-" id. The exceptions name the entry concerned in their message.
 */
#include "domain/ledger/ledger_entry_check.h"

#include "domain/ledger/ledger_kind.h"

namespace qiv {

// The base is built before the members, so id is still whole when the message reads it.
InvalidLedgerEntry::InvalidLedgerEntry(QString id, LedgerEntryProblem problem)
    : AppException(QStringLiteral("InvalidLedgerEntry: %1 (%2)").arg(id, enumName(problem))),
      id_(std::move(id)),
      problem_(problem) {}

LedgerVoidNeedsAdmin::LedgerVoidNeedsAdmin(QString id)
    : AppException(QStringLiteral("LedgerVoidNeedsAdmin: ") + id), id_(std::move(id)) {}

LedgerPatientMismatch::LedgerPatientMismatch(QString id)
    : AppException(QStringLiteral("LedgerPatientMismatch: ") + id) {}

std::optional<LedgerEntryProblem> ledgerEntryProblem(const LedgerEntry& entry) {
  if (entry.type == u"Charge") {
    if (entry.amount.isNegative()) return LedgerEntryProblem::negativeCharge;
    return std::nullopt;
  }
  if (entry.type == u"Adjustment") {
    if (entry.amount.isNegative() && !isLedgerReversal(entry)) return LedgerEntryProblem::negativeAdjustment;
    return std::nullopt;
  }
  if (entry.type == u"Payment") return std::nullopt;
  return LedgerEntryProblem::unknownType;
}

std::optional<Money> ledgerAmountOf(double amount) { return Money::tryFromReal(amount); }

QString ledgerReversalIdFor(const QString& id) { return QStringLiteral("rev-") + id; }

// A charge of 80 becomes an adjustment of 80, with a delta of -80; a payment of 80 becomes a
// payment of -80, with a delta of 80.
LedgerEntry ledgerReversalOf(const LedgerEntry& entry, const DateTime& date) {
  LedgerEntry reversal = entry;
  reversal.id = ledgerReversalIdFor(entry.id);
  if (entry.type == u"Charge") {
    reversal.type = QStringLiteral("Adjustment");
  } else {
    reversal.amount = -entry.amount;
  }
  reversal.date = date;
  reversal.createdBy = std::nullopt;
  return reversal;
}

}  // namespace qiv
