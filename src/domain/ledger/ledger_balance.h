#pragma once

// The money rules of a patient's account, over ledger entries as values:
// rounding, the balance, reversal pairs, what a correction of an entry may be,
// and the date and provider a new entry takes. Sums are exact (Money); only
// what is shown or compared with a cent is rounded.

#include "core/utils/date_time.h"
#include "core/utils/money.h"
#include "domain/entities/ledger_entry.h"
#include "domain/ledger/ledger_kind.h"
#include "domain/ledger/ledger_line.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <optional>

namespace qiv {

struct Appointment;

// Half a cent: an amount within it of zero counts as settled.
inline constexpr Money kHalfCent = Money::fromUnits(Money::kUnitsPerWhole / 200);

// Whole cents, half away from zero on the decimal value (1.005 gives 1.01).
Money roundMoney(Money amount);
// |amount| <= 0.005.
inline bool isSettled(Money amount) { return amount >= -kHalfCent && amount <= kHalfCent; }

// The signed effect of one entry on the balance: a "Charge" adds, every other type subtracts.
Money ledgerDelta(const LedgerEntry& entry);
Money ledgerDelta(const LedgerLine& line);
// The sum of the deltas, rounded to cents once. Positive: the patient owes.
Money ledgerBalance(const QList<LedgerEntry>& entries);

// The payment of a payment request ("pr-" id).
bool isRequestPaymentEntryId(QStringView id);
// The id with one leading "rev-" taken off.
QString ledgerOriginalId(const LedgerEntry& entry);
QString ledgerOriginalId(const QString& id);
// The ids that a reversing entry among the entries names.
QSet<QString> reversedLedgerIds(const QList<LedgerEntry>& entries);

// The ids of items that cancel out with their reversing item ("rev-" + id,
// the two deltas adding to 0.00). Reversals of reversals are paired first
// (longest ids first), so of X, its reversal R1 and R1's reversal R2, R1 and
// R2 pair and X stands. A later item of the same id replaces an earlier one.
template <typename Item, typename DeltaOf, typename IdOf>
QSet<QString> reversedPairIds(const QList<Item>& items, DeltaOf delta, IdOf idOf) {
  // Only reversals and the ids they name can pair: only those are looked up.
  QSet<QString> named;
  QStringList reversals;  // each once, in order of first appearance
  QSet<QString> seenReversals;
  for (const Item& item : items) {
    const QString id = idOf(item);
    if (!id.startsWith(u"rev-")) continue;
    if (!seenReversals.contains(id)) {
      seenReversals.insert(id);
      reversals.append(id);
    }
    named.insert(id);
    named.insert(id.mid(4));
  }
  QSet<QString> paired;
  if (reversals.isEmpty()) return paired;
  QHash<QString, const Item*> byId;
  byId.reserve(named.size());
  for (const Item& item : items) {
    const QString id = idOf(item);
    if (named.contains(id)) byId.insert(id, &item);
  }
  std::stable_sort(reversals.begin(), reversals.end(),
                   [](const QString& a, const QString& b) { return a.size() > b.size(); });
  for (const QString& r : reversals) {
    if (paired.contains(r)) continue;
    const QString o = r.mid(4);
    const auto original = byId.constFind(o);
    if (original == byId.constEnd() || paired.contains(o)) continue;
    if (!roundMoney(delta(**original) + delta(*byId.value(r))).isZero()) continue;
    paired.insert(r);
    paired.insert(o);
  }
  return paired;
}

// The entries less every entry that cancels out with its reversal, in the order given.
QList<LedgerEntry> withoutReversalPairs(const QList<LedgerEntry>& entries);
QList<LedgerLine> withoutReversalPairs(const QList<LedgerLine>& lines);

// What the ledger offers to take an entry off the account.
enum class LedgerCorrectionAction { voidEntry, reverse };
enum class LedgerCorrectionBlock { planCharge, claimPayment, paymentRequest, alreadyReversed, reversalNeedsAdmin };
// Exactly one of the two is set.
struct LedgerCorrection {
  std::optional<LedgerCorrectionAction> action;
  std::optional<LedgerCorrectionBlock> block;

  friend bool operator==(const LedgerCorrection&, const LedgerCorrection&) = default;
};
// `isAdmin`: owner or manager, or the clinic's owner. `requestEntryIds`: the
// entries the patient's payment requests link; `reversedIds`: reversedLedgerIds
// of the patient's entries.
LedgerCorrection ledgerCorrectionFor(const LedgerEntry& entry, bool isAdmin, const QSet<QString>& requestEntryIds,
                                     const QSet<QString>& reversedIds);

// The payment request (among `requestIds`, first match in order) whose payment
// or payment reversal the entry is; none for other entries.
std::optional<QString> requestIdOfPayment(const QString& entryId, const QStringList& requestIds);

// The date stored for an entry put on day `picked`: `now` itself on today's
// date, else 12:00 of the picked day. Both are the clinic's wall-clock times.
DateTime ledgerEntryDate(const DateTime& picked, const DateTime& now);
// The calendar day of `day` is after that of `today`.
bool isFutureLedgerDay(const DateTime& day, const DateTime& today);

// The provider proposed for a new entry: of today's arrived visit, else of
// the latest completed visit, else of today's visit still on; only
// appointments whose provider `isProvider` accepts count. `now` is the
// clinic's wall clock, and the appointments' starts are compared on it.
std::optional<QString> defaultLedgerProvider(const QList<Appointment>& appointments,
                                             const std::function<bool(const QString&)>& isProvider,
                                             const DateTime& now);

// The provider proposed for a charge taken at the desk: the visits' (as
// defaultLedgerProvider picks it), else the member's own when listed.
std::optional<QString> deskChargeProvider(const QList<Appointment>& appointments,
                                          const std::function<bool(const QString&)>& isProvider, const DateTime& now,
                                          const std::optional<QString>& ownProvider);

// The provider of the charge a new payment settles: payments and credits
// already on the account settle the oldest charges first, and the payment
// goes to the oldest charge still open. None when nothing is open or that
// charge names no provider (a payment then shows no provider line).
std::optional<QString> settledChargeProvider(const QList<LedgerEntry>& entries);

}  // namespace qiv
