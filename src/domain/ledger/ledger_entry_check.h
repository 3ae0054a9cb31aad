#pragma once

// What the ledger refuses to write, and the entry that undoes another.

#include "core/errors/app_exception.h"
#include "core/utils/code_enum.h"
#include "domain/entities/ledger_entry.h"

#include <optional>

namespace qiv {

enum class LedgerEntryProblem {
  notFinite,           // the amount is no number of money (a typed or computed amount)
  negativeCharge,      // a "Charge" below zero
  negativeAdjustment,  // a debit "Adjustment" that reverses nothing
  unknownType,         // neither "Charge", "Payment" nor "Adjustment"
};

template <>
struct EnumCodes<LedgerEntryProblem> {
  using E = LedgerEntryProblem;
  static constexpr std::string_view type = "LedgerEntryProblem";
  static constexpr CodeEntry<E> entries[] = {
      QIV_CODE(notFinite, "notFinite"), QIV_CODE(negativeCharge, "negativeCharge"),
      QIV_CODE(negativeAdjustment, "negativeAdjustment"), QIV_CODE(unknownType, "unknownType")};
};

// An entry the ledger refuses; nothing was written. "InvalidLedgerEntry: <id> (<problem>)".
class InvalidLedgerEntry : public AppException, public KnownFailure {
 public:
  InvalidLedgerEntry(QString id, LedgerEntryProblem problem);
  const QString& id() const { return id_; }
  LedgerEntryProblem problem() const { return problem_; }
  std::optional<ExpectedFailure> expectedFailure() const override { return ExpectedFailure::badInput; }

 private:
  QString id_;
  LedgerEntryProblem problem_;
};

// A void asked for by a member who is neither owner nor manager (nor the
// clinic's owner); the entry is untouched. "LedgerVoidNeedsAdmin: <id>".
class LedgerVoidNeedsAdmin : public AppException, public KnownFailure {
 public:
  explicit LedgerVoidNeedsAdmin(QString id);
  const QString& id() const { return id_; }
  std::optional<ExpectedFailure> expectedFailure() const override { return ExpectedFailure::refused; }

 private:
  QString id_;
};

// A write of a stored entry or request under another patient: an id never
// moves money from one patient's account to another's; nothing was written.
class LedgerPatientMismatch : public AppException, public KnownFailure {
 public:
  explicit LedgerPatientMismatch(QString id);
  std::optional<ExpectedFailure> expectedFailure() const override { return ExpectedFailure::refused; }
};

// Why the entry may not be written as it stands; none when it may.
std::optional<LedgerEntryProblem> ledgerEntryProblem(const LedgerEntry& entry);
// The amount of a ledger entry from a number (typed, computed): none for
// NaN, an infinity or an amount beyond what the ledger holds (notFinite).
std::optional<Money> ledgerAmountOf(double amount);

// "rev-" + id.
QString ledgerReversalIdFor(const QString& id);
// The entry that cancels `entry` in the balance, dated `date`: a "Charge" is
// reversed by an "Adjustment" of the same amount, any other type by its own
// type with the amount negated; no author.
LedgerEntry ledgerReversalOf(const LedgerEntry& entry, const DateTime& date);

}  // namespace qiv
