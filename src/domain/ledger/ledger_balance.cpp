/*
 * Works out what an account owes, which entries cancel out, how an entry may be taken off, and
 * which provider and date a new entry gets. The sign rule sits in deltaOf; the balance, the
 * pairing and the settling of charges reach it through ledgerDelta. An entry's origin is read from
 * its id: "rev-" marks a reversal, and "pr-", "tp-" and "claim-" mark entries that
 * ledgerCorrectionFor treats apart. The functions keep no state between calls.
 */
#include "domain/ledger/ledger_balance.h"

#include "core/utils/calendar_date.h"
#include "core/utils/clinic_clock.h"
#include "domain/entities/appointment.h"
#include "domain/entities/status_codes.h"

#include <QDate>
#include <algorithm>

namespace qiv {
namespace {

constexpr qint64 kUnitsPerCent = Money::kUnitsPerWhole / 100;

// Filters by id, so each item sharing a paired id goes. A paired id stands for at least one item,
// so the reserved size can't be negative.
template <typename Item>
QList<Item> withoutPairs(const QList<Item>& items) {
  const QSet<QString> pairs = reversedPairIds(
      items, [](const Item& i) { return ledgerDelta(i); }, [](const Item& i) { return i.id; });
  if (pairs.isEmpty()) return items;
  QList<Item> kept;
  kept.reserve(items.size() - pairs.size());
  for (const Item& i : items)
    if (!pairs.contains(i.id)) kept.append(i);
  return kept;
}

Money deltaOf(const QString& type, Money amount) { return type == u"Charge" ? amount : -amount; }

}  // namespace

// Division and remainder both go toward zero and the remainder keeps the sign, so each sign has
// its own test: -2.345 gives -234 cents and a rest of minus half a cent, then -235.
Money roundMoney(Money amount) {
  const qint64 units = amount.units();
  qint64 cents = units / kUnitsPerCent;  // toward zero
  const qint64 rest = units % kUnitsPerCent;
  if (rest >= kUnitsPerCent / 2) ++cents;
  if (rest <= -kUnitsPerCent / 2) --cents;
  return Money::fromUnits(cents * kUnitsPerCent);
}

Money ledgerDelta(const LedgerEntry& entry) { return deltaOf(entry.type, entry.amount); }
Money ledgerDelta(const LedgerLine& line) { return deltaOf(line.type, line.amount); }

Money ledgerBalance(const QList<LedgerEntry>& entries) {
  Money sum;
  // Summed exactly before rounding: two charges of 0.005 make 0.01, where rounding each first
  // would make 0.02.
  for (const LedgerEntry& e : entries) sum += ledgerDelta(e);
  return roundMoney(sum);
}

bool isRequestPaymentEntryId(QStringView id) { return id.startsWith(u"pr-"); }

QString ledgerOriginalId(const QString& id) { return id.startsWith(u"rev-") ? id.mid(4) : id; }
QString ledgerOriginalId(const LedgerEntry& entry) { return ledgerOriginalId(entry.id); }

QSet<QString> reversedLedgerIds(const QList<LedgerEntry>& entries) {
  QSet<QString> ids;
  for (const LedgerEntry& e : entries)
    if (isLedgerReversal(e)) ids.insert(e.id.mid(4));
  return ids;
}

QList<LedgerEntry> withoutReversalPairs(const QList<LedgerEntry>& entries) { return withoutPairs(entries); }
QList<LedgerLine> withoutReversalPairs(const QList<LedgerLine>& lines) { return withoutPairs(lines); }

// The first rule that matches decides, so their order matters. Origin is tested on the id without
// its "rev-", so the reversal "rev-tp-7" is blocked as a plan charge just like "tp-7".
LedgerCorrection ledgerCorrectionFor(const LedgerEntry& entry, bool isAdmin, const QSet<QString>& requestEntryIds,
                                     const QSet<QString>& reversedIds) {
  using A = LedgerCorrectionAction;
  using B = LedgerCorrectionBlock;
  const QString original = ledgerOriginalId(entry);
  const auto block = [](B b) { return LedgerCorrection{.action = std::nullopt, .block = b}; };
  const auto action = [](A a) { return LedgerCorrection{.action = a, .block = std::nullopt}; };
  if (original.startsWith(u"tp-")) return block(B::planCharge);
  if (original.startsWith(u"claim-")) return block(B::claimPayment);
  if (requestEntryIds.contains(original)) return block(B::paymentRequest);
  if (isRequestPaymentEntryId(original))
    return block(reversedIds.contains(entry.id) ? B::alreadyReversed : B::paymentRequest);
  // Must come before the two rules below, or an entry already reversed would be offered another
  // correction.
  if (reversedIds.contains(entry.id)) return block(B::alreadyReversed);
  if (isLedgerReversal(entry)) return isAdmin ? action(A::voidEntry) : block(B::reversalNeedsAdmin);
  return action(isAdmin ? A::voidEntry : A::reverse);
}

std::optional<QString> requestIdOfPayment(const QString& entryId, const QStringList& requestIds) {
  const QString rest = ledgerOriginalId(entryId);
  if (!isRequestPaymentEntryId(rest)) return std::nullopt;
  for (const QString& r : requestIds) {
    // The '-' keeps ids apart: "pr-12" doesn't belong to request "1", while "pr-12" and "pr-12-3"
    // both belong to "12".
    const QString own = QStringLiteral("pr-") + r;
    if (rest == own || rest.startsWith(own + u'-')) return r;
  }
  return std::nullopt;
}

DateTime ledgerEntryDate(const DateTime& picked, const DateTime& now) {
  const QDate day = calendarDate(picked);
  if (day == calendarDate(ClinicClock::wall(now))) return now;
  // Noon of the clinic's day, whatever the zone of the device.
  return ClinicClock::instant(DateTime::local(day.year(), day.month(), day.day(), 12));
}

bool isFutureLedgerDay(const DateTime& day, const DateTime& today) { return calendarDate(day) > calendarDate(today); }

std::optional<QString> defaultLedgerProvider(const QList<Appointment>& appointments,
                                             const std::function<bool(const QString&)>& isProvider,
                                             const DateTime& now) {
  const QDate today = calendarDate(ClinicClock::wall(now));
  QList<const Appointment*> candidates;
  for (const Appointment& a : appointments)
    if (a.providerId && !a.providerId->isEmpty() && isProvider(*a.providerId)) candidates.append(&a);
  const auto onToday = [&](const Appointment& a) { return calendarDate(ClinicClock::wall(a.startTime)) == today; };
  // In order of preference: a later pass is reached only when no candidate met the earlier ones.
  // The second isn't bound to today, so it has its own check against visits that start after now.
  const std::function<bool(const Appointment&)> passes[] = {
      [&](const Appointment& a) { return onToday(a) && VisitStatus::hasArrived(a.visitStatusKey()); },
      [&](const Appointment& a) {
        return VisitStatus::countsAsCompleted(a.visitStatusKey()) && !a.startTime.isAfter(now);
      },
      [&](const Appointment& a) {
        const QString status = a.visitStatusKey();
        return onToday(a) && status != VisitStatus::cancelled && status != VisitStatus::noShow;
      },
  };
  for (const auto& pass : passes) {
    const Appointment* best = nullptr;
    for (const Appointment* a : candidates)
      if (pass(*a) && (!best || a->startTime.isAfter(best->startTime))) best = a;
    if (best) return best->providerId;
  }
  return std::nullopt;
}

std::optional<QString> deskChargeProvider(const QList<Appointment>& appointments,
                                          const std::function<bool(const QString&)>& isProvider, const DateTime& now,
                                          const std::optional<QString>& ownProvider) {
  if (auto visit = defaultLedgerProvider(appointments, isProvider, now)) return visit;
  if (ownProvider && isProvider(*ownProvider)) return ownProvider;
  return std::nullopt;
}

std::optional<QString> settledChargeProvider(const QList<LedgerEntry>& entries) {
  // A reversed entry and its reversal weigh nothing.
  const QList<LedgerEntry> standing = withoutReversalPairs(entries);
  Money credit;
  QList<const LedgerEntry*> charges;
  for (const LedgerEntry& e : standing) {
    // A refund or debit adjustment has a positive delta and so stands among the charges here,
    // unlike in ArPatientBook, where it lowers the credit.
    const Money delta = ledgerDelta(e);
    if (delta > Money()) charges.append(&e);
    else credit -= delta;
  }
  std::stable_sort(charges.begin(), charges.end(),
                   [](const LedgerEntry* a, const LedgerEntry* b) { return a->date.isBefore(b->date); });
  // With charges of 100 and 60 and a credit of 120, the first is passed and the 20 left doesn't
  // cover the second, whose provider is returned. A charge covered exactly is passed too.
  for (const LedgerEntry* charge : charges) {
    const Money owed = ledgerDelta(*charge);
    if (credit >= owed) {
      credit -= owed;
      continue;
    }
    // A blank provider ends the search with none; it doesn't move on to the next charge.
    const QString provider = charge->providerId.value_or(QString()).trimmed();
    return provider.isEmpty() ? std::nullopt : std::optional<QString>(provider);
  }
  return std::nullopt;
}

}  // namespace qiv
