/*
 * Turns plain claim and ledger lists into two results: what each insurer owes, and the claims that
 * carry no payer id. Both start from the same map of payments in force by claim id, then let each
 * claim's status key decide where it counts. A blank or missing payer id sends a claim to the
 * second result, so no claim lands in both. No state is kept between calls: the age buckets depend
 * on `now` and the paid sums on `window`.
 */
#include "domain/insurance/insurance_receivables.h"

#include "core/utils/clinic_clock.h"
#include "domain/insurance/insurance_codes.h"
#include "domain/insurance/payer_catalog.h"
#include "domain/ledger/ledger_balance.h"

#include <algorithm>

namespace qiv {
namespace {

constexpr qint64 kDayUs = 86'400'000'000LL;

// Payments count by their own entry day, not by the claim's date, and are ignored while the claim
// stands in another status than paid. A claim without payments adds zero.
Money paidIn(const InsuranceClaim& claim, const QHash<QString, QList<LedgerEntry>>& payments,
             const StatementWindow& window) {
  if (claim.statusKey() != u"paid") return {};
  Money sum;
  for (const LedgerEntry& e : payments.value(claim.id))
    if (window.contains(ClinicClock::dayOf(e.date))) sum += e.amount;
  return sum;
}

// A payer id of spaces alone counts as none, which makes the claim an unfiled one.
bool hasPayer(const InsuranceClaim& claim) { return claim.payerId && !claim.payerId->trimmed().isEmpty(); }

// Ageing and the unfiled order both rest on this day; the claim date stands in when no service
// date is stored.
DateTime serviceDay(const InsuranceClaim& c) { return c.dateOfService.value_or(c.claimDate); }

}  // namespace

QString PayerReceivable::nameFor(bool fa) const {
  if (fa) return nameFa.trimmed().isEmpty() ? nameEn : nameFa;
  return nameEn.trimmed().isEmpty() ? nameFa : nameEn;
}

// A total that does not convert to Money is left out of the sum, though its claim stays in the
// list. Rounding is done once, on the sum.
Money UnfiledReceivables::billed() const {
  Money sum;
  for (const InsuranceClaim& c : claims)
    if (const auto m = Money::tryFromReal(c.totalAmount)) sum += *m;
  return roundMoney(sum);
}

// Reads the claim id back out of a payment's entry id: "claim-abc" and "claim-abc~2" both give
// "abc". The tail is cut only when it is a number, so "claim-a~b" gives "a~b". Nothing is returned
// for another prefix or for a bare "claim-".
std::optional<QString> claimIdOfPayment(const QString& entryId) {
  if (!entryId.startsWith(u"claim-")) return std::nullopt;
  QString rest = entryId.mid(6);
  const qsizetype tilde = rest.lastIndexOf(u'~');
  if (tilde > 0) {
    bool number = false;
    rest.mid(tilde + 1).toLongLong(&number);
    if (number) rest.truncate(tilde);
  }
  if (rest.isEmpty()) return std::nullopt;
  return rest;
}

QHash<QString, QList<LedgerEntry>> claimPaymentsInForce(const QList<LedgerEntry>& ledger) {
  const QSet<QString> reversed = reversedLedgerIds(ledger);
  QHash<QString, QList<LedgerEntry>> out;
  for (const LedgerEntry& e : ledger) {
    // Both halves of a reversal go, the reversing entry and the one it reverses, so a taken-back
    // payment adds nothing to the paid sums.
    if (e.id.startsWith(u"rev-") || reversed.contains(e.id)) continue;
    if (const auto claim = claimIdOfPayment(e.id)) out[*claim].append(e);
  }
  return out;
}

QList<PayerReceivable> insuranceReceivables(const QList<InsuranceClaim>& claims, const QList<LedgerEntry>& ledger,
                                            const StatementWindow& window, const DateTime& now) {
  const auto payments = claimPaymentsInForce(ledger);
  QList<QString> order;
  // The groups point into the caller's `claims`, which must stay unchanged until the function
  // returns. `order` keeps the insurers as first met, since a QHash has no dependable order.
  QHash<QString, QList<const InsuranceClaim*>> groups;
  for (const InsuranceClaim& c : claims) {
    if (!hasPayer(c)) continue;
    if (!groups.contains(*c.payerId)) order.append(*c.payerId);
    groups[*c.payerId].append(&c);
  }
  QList<PayerReceivable> out;
  for (const QString& payerId : order) {
    PayerReceivable r;
    Money paid;
    const InsuranceClaim* newest = nullptr;
    for (const InsuranceClaim* c : groups.value(payerId)) {
      if (!newest || c->claimDate.isAfter(newest->claimDate)) newest = c;
      const QString status = c->statusKey();
      if (status == u"submitted") {
        const auto share = c->insurerShare ? Money::tryFromReal(*c->insurerShare) : std::nullopt;
        // An unpriced claim is counted apart and skipped here, so it adds neither to
        // submittedCount nor to a bucket.
        if (!share) {
          ++r.unpriced;
          continue;
        }
        ++r.submittedCount;
        r.outstanding += *share;
        // Whole elapsed days, the fraction cut: 30 days and 23 hours is 30 and stays in the first
        // bucket, 31 days goes to the second, 61 to the last. A service day in the future also
        // falls in the first.
        const qint64 days = (now.microsecondsSinceEpoch() - serviceDay(*c).microsecondsSinceEpoch()) / kDayUs;
        (days <= 30 ? r.aged0to30 : days <= 60 ? r.aged31to60 : r.agedOver60) += *share;
      } else if (status == u"draft") {
        ++r.drafts;
      } else if (status == u"paid") {
        paid += paidIn(*c, payments, window);
      }
    }
    // Drops an insurer with nothing to show, such as one whose claims were all paid outside the
    // window.
    if (r.submittedCount == 0 && r.drafts == 0 && r.unpriced == 0 && paid.isZero()) continue;
    if (const auto p = PayerCatalog::byId(payerId)) {
      r.nameEn = p->nameEn;
      r.nameFa = p->nameFa;
    }
    // An insurer outside the catalog takes the name on its newest claim, or its id when that has
    // none. `newest` is set here because a group exists only once a claim was put in it.
    if (r.nameEn.isEmpty() && r.nameFa.isEmpty()) r.nameEn = r.nameFa = newest->payerName.value_or(payerId);
    r.outstanding = roundMoney(r.outstanding);
    r.aged0to30 = roundMoney(r.aged0to30);
    r.aged31to60 = roundMoney(r.aged31to60);
    r.agedOver60 = roundMoney(r.agedOver60);
    r.paidInWindow = roundMoney(paid);
    out.append(std::move(r));
  }
  // Being stable, the sort leaves insurers with equal sums in the order their first claims came.
  std::stable_sort(out.begin(), out.end(),
                   [](const PayerReceivable& a, const PayerReceivable& b) { return a.outstanding > b.outstanding; });
  return out;
}

UnfiledReceivables unfiledReceivables(const QList<InsuranceClaim>& claims, const QList<LedgerEntry>& ledger,
                                      const StatementWindow& window) {
  const auto payments = claimPaymentsInForce(ledger);
  UnfiledReceivables out;
  Money paid;
  for (const InsuranceClaim& c : claims) {
    if (hasPayer(c)) continue;
    const QString status = c.statusKey();
    if (status == u"submitted") out.claims.append(c);
    else if (status == u"paid") paid += paidIn(c, payments, window);
  }
  // The claim id breaks ties between equal service days, so the order does not depend on that of
  // the input.
  std::stable_sort(out.claims.begin(), out.claims.end(), [](const InsuranceClaim& a, const InsuranceClaim& b) {
    const DateTime da = serviceDay(a), db = serviceDay(b);
    if (da.isBefore(db)) return true;
    if (db.isBefore(da)) return false;
    return a.id < b.id;
  });
  out.paidInWindow = roundMoney(paid);
  return out;
}

}  // namespace qiv
