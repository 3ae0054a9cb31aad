/*
 * Splits fees between insurer and patient and works out how much of an annual ceiling is still
 * free. A coverage is paired with an active contract, whose terms set the split. The free ceiling
 * comes from earlier claims matched to the coverage and dated in its policy year, and can be
 * passed to the split as a limit. Nothing is kept between calls, so the caller chains these steps.
 */
#include "domain/insurance/insurance_estimator.h"

#include "core/utils/calendar_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/digits.h"
#include "core/utils/jalali.h"
#include "core/utils/sync_date.h"
#include "domain/insurance/coverage_rules.h"
#include "domain/ledger/ledger_balance.h"

#include <QDate>
#include <QSet>
#include <algorithm>

namespace qiv {
namespace {

double clampPercent(double p) { return std::clamp(p, 0.0, 100.0); }

// The same month and day as `expiry`, `years` earlier, the day cut to the month's length.
QDate anniversary(const QDate& expiry, int years, PolicyCalendar calendar) {
  if (calendar == PolicyCalendar::gregorian) {
    const int y = expiry.year() - years;
    // 29 February 2024 one year earlier becomes 28 February 2023.
    const int last = QDate(y, expiry.month(), 1).daysInMonth();
    return QDate(y, expiry.month(), std::min(expiry.day(), last));
  }
  const JalaliDate e = JalaliDate::fromGregorian(expiry);
  JalaliDate a{e.year - years, e.month, 1};
  // The last Jalali month is longer in leap years, so the length is taken from the target year,
  // not the expiry's.
  a.day = std::min(e.day, a.monthLength());
  return a.toGregorian();
}

// Clinic midnight of a calendar date.
DateTime midnight(const QDate& d) { return ClinicClock::dayStart(DateTime::local(d.year(), d.month(), d.day())); }

}  // namespace

Money round2(double x) { return roundMoney(Money::fromReal(x)); }

ContractTerms ContractTerms::fromContract(const PayerContract& contract) {
  return {clampPercent(contract.patientSharePercent), CoverageRule::decode(contract.coverageRules)};
}

bool coverageInForce(const PatientCoverage& coverage, const DateTime& day) {
  return coverage.active && !CoverageExpiry::isExpired(coverage.expiryDate, day);
}

std::optional<PayerContract> resolveContract(const PatientCoverage& coverage, const QList<PayerContract>& contracts) {
  for (const PayerContract& c : contracts)
    if (c.active && c.payerId == coverage.payerId) return c;
  return std::nullopt;
}

QList<CoverageContractPair> contractedPairs(const QList<PatientCoverage>& coverages,
                                            const QList<PayerContract>& contracts, const DateTime& day) {
  QList<CoverageContractPair> out;
  for (const PatientCoverage& c : coverages) {
    if (!coverageInForce(c, day)) continue;
    if (auto contract = resolveContract(c, contracts)) out.append({c, std::move(*contract)});
  }
  return out;
}

std::optional<InsuranceEstimate> estimateClaim(const QList<EstimateLine>& lines, const ContractTerms& terms,
                                               std::optional<double> remainingCeiling,
                                               std::optional<double> referralCap) {
  // Contracts state the patient's share but rules the insurer's, so the figure is turned round: a
  // patient share of 30 gives a default insurer percent of 70.
  const double defaultPercent = clampPercent(100.0 - terms.patientSharePercent);
  // Outside amounts are read as Money::tryFromReal reads them, and every sum is checked.
  const auto limitOf = [](std::optional<double> amount, std::optional<Money>& out) {
    // A missing limit succeeds and leaves `out` empty, meaning unlimited; a negative one becomes
    // zero, so the insurer pays nothing.
    if (!amount) return true;
    const auto m = Money::tryFromReal(*amount);
    if (m) out = std::max(Money(), *m);
    return m.has_value();
  };
  std::optional<Money> ceilingLeft;
  std::optional<Money> approved;
  if (!limitOf(remainingCeiling, ceilingLeft) || !limitOf(referralCap, approved)) return std::nullopt;
  // Chooses the flag a cut will set; when both limits are equal, the ceiling is reported.
  const bool referralBinds = approved && (!ceilingLeft || *approved < *ceilingLeft);
  std::optional<Money> limit;
  if (ceilingLeft && approved) limit = std::min(*ceilingLeft, *approved);
  else if (ceilingLeft) limit = ceilingLeft;
  else if (approved) limit = approved;

  InsuranceEstimate out;
  out.lines.reserve(lines.size());
  for (const EstimateLine& line : lines) {
    const auto typed = Money::tryFromReal(line.fee);
    if (!typed) return std::nullopt;
    const Money fee = std::max(Money(), *typed);
    const CoverageRule* rule = nullptr;
    for (const CoverageRule& r : terms.rules)
      if (r.code == line.code) {
        rule = &r;
        break;
      }
    Money insurer;
    if (!rule || rule->covered) {
      // With a fee of 200, a cap of 150 and 70 percent, the insurer pays 105 and the patient 95,
      // which includes the part above the cap.
      double basis = fee.toReal();
      if (rule && rule->cap) basis = std::min(basis, std::max(0.0, *rule->cap));
      const double percent = clampPercent(rule && rule->percent ? *rule->percent : defaultPercent);
      // At most the fee; a fee at money's very top may come back from a double just past it.
      insurer = std::min(Money::tryFromReal(basis * percent / 100.0).value_or(fee), fee);
    }
    // A line that fits exactly sets no flag. Once the limit is zero, later lines with an insurer
    // part are cut to nothing.
    if (limit && insurer > *limit) {
      insurer = *limit;
      (referralBinds ? out.referralLimited : out.ceilingReached) = true;
    }
    const Money insurerLine = roundMoney(insurer);
    // Taken as the rest of the fee, not by the patient's percentage: 0.99 at 50 percent gives 0.50
    // and 0.49, where rounding both halves would add up to 1.00.
    const Money patientLine = roundMoney(fee - insurerLine);
    // Reduced by the rounded part, as the totals are: a limit of 100 gives two insurer parts of 70
    // as 70 and 30.
    if (limit) limit = std::max(Money(), roundMoney(*limit - insurerLine));
    out.lines.append({insurerLine, patientLine});
    const auto insurerTotal = Money::tryAdd(out.insurerTotal, insurerLine);
    const auto patientTotal = Money::tryAdd(out.patientTotal, patientLine);
    if (!insurerTotal || !patientTotal) return std::nullopt;
    out.insurerTotal = roundMoney(*insurerTotal);
    out.patientTotal = roundMoney(*patientTotal);
  }
  return out;
}

QString memberNumberKey(const std::optional<QString>& memberNumber) {
  const QString latin = latinDigits(memberNumber.value_or(QString()));
  QString out;
  out.reserve(latin.size());
  for (const QChar ch : latin) {
    // "AB-12/3 4" becomes "ab1234". A number made of separators alone gives an empty key, which
    // claimBilledUnder treats as missing.
    if (ch.isSpace() || ch == u'-' || ch == u'_' || ch == u'/' || ch == u'.') continue;
    out.append(ch);
  }
  return out.toLower();
}

bool claimBilledUnder(const InsuranceClaim& claim, const PatientCoverage& coverage, bool covered, bool soleOfInsurer) {
  if (!claim.payerId || *claim.payerId != coverage.payerId) return false;
  const QString a = memberNumberKey(claim.memberId);
  const QString b = memberNumberKey(coverage.memberId);
  if (a.isEmpty() || b.isEmpty()) return covered;
  if (a == b) return true;
  // Differing numbers are accepted only for the holder's own claim; `soleOfInsurer` is the
  // caller's word and is not checked here.
  return soleOfInsurer && claim.patientId == coverage.patientId;
}

std::optional<PatientCoverage> billedCoverageOf(const InsuranceClaim& claim, const QList<PatientCoverage>& coverages) {
  const PatientCoverage* remembered = nullptr;
  for (const PatientCoverage& c : coverages) {
    // A match by number returns at once, so an earlier coverage without a number, merely
    // remembered below, cannot win over a later one whose number agrees.
    if (claimBilledUnder(claim, c, false)) return c;
    if (!remembered && claimBilledUnder(claim, c)) remembered = &c;
  }
  if (remembered) return *remembered;
  if (!claim.payerId) return std::nullopt;
  // Last resort when the numbers differ: a single coverage with the payer is taken if the claim's
  // patient holds it. With two, nothing tells them apart, so the answer is none.
  const PatientCoverage* only = nullptr;
  int count = 0;
  for (const PatientCoverage& c : coverages)
    if (c.payerId == *claim.payerId) {
      ++count;
      only = &c;
    }
  if (count == 1 && only->patientId == claim.patientId) return *only;
  return std::nullopt;
}

CoverageYear coverageYearOf(const PatientCoverage& coverage, const DateTime& day, PolicyCalendar calendar) {
  const QDate d = calendarDate(ClinicClock::today(day));
  if (!coverage.expiryDate) {
    if (calendar == PolicyCalendar::gregorian)
      return {midnight(QDate(d.year(), 1, 1)), midnight(QDate(d.year() + 1, 1, 1))};
    const int y = JalaliDate::fromGregorian(d).year;
    return {midnight(JalaliDate{y, 1, 1}.toGregorian()), midnight(JalaliDate{y + 1, 1, 1}.toGregorian())};
  }
  const QDate e = calendarDate(SyncDate::nearestDay(*coverage.expiryDate));
  const int bound = std::max(0, e.year() - d.year()) + 2;
  // Counts whole years back from the expiry to the end of the wanted year. In the Gregorian
  // calendar, with expiry 20 March 2026 and day 1 May 2024, 20 March 2025 is not before the day
  // but 20 March 2024 is, so k is 1. A day past the expiry leaves k at 0 and gets the last year
  // before it.
  int k = 0;
  while (k < bound && !(anniversary(e, k + 1, calendar) < d)) ++k;
  // The expiry day still belongs to its year, so years begin the day after: the example runs from
  // 21 March 2024 up to, but not including, 21 March 2025.
  return {midnight(anniversary(e, k + 1, calendar).addDays(1)), midnight(anniversary(e, k, calendar).addDays(1))};
}

std::optional<Money> remainingCeiling(const DateTime& day, PolicyCalendar calendar, const QList<InsuranceClaim>& claims,
                                      const PatientCoverage& coverage, const QList<InsuranceClaim>& claimsByPayer,
                                      bool soleOfInsurer, const std::optional<QString>& excludeClaimId) {
  if (!coverage.annualCeiling) return std::nullopt;
  const CoverageYear year = coverageYearOf(coverage, day, calendar);
  std::optional<Money> used = Money();
  QSet<QString> seen;
  const auto consider = [&](const QList<InsuranceClaim>& list, bool covered) {
    for (const InsuranceClaim& claim : list) {
      if (seen.contains(claim.id)) continue;
      // Marked before the tests, so a claim in both lists is judged once, in `claims`, where
      // missing member numbers are accepted.
      seen.insert(claim.id);
      if (excludeClaimId && claim.id == *excludeClaimId) continue;
      if (!claimBilledUnder(claim, coverage, covered, soleOfInsurer)) continue;
      if (claim.statusKey() == u"denied") continue;
      // The negated comparison also skips a share that is NaN.
      if (!claim.insurerShare || !(*claim.insurerShare > 0)) continue;
      const auto share = Money::tryFromReal(*claim.insurerShare);
      if (!share || !year.contains(claim.dateOfService.value_or(claim.claimDate))) continue;
      // Shares past what money holds have used up any ceiling it can hold.
      used = Money::tryAdd(*used, *share);
      // An empty `used` marks the overflow: the second list is skipped and the answer is zero,
      // since none would mean no ceiling.
      if (!used) return;
    }
  };
  consider(claims, true);
  if (used) consider(claimsByPayer, false);
  if (!used) return Money();
  // A ceiling of 1000 with shares of 300 and 200 leaves 500; shares of 1200 in all leave zero, not
  // a negative amount.
  return std::max(Money(), roundMoney(Money::fromReal(*coverage.annualCeiling) - *used));
}

}  // namespace qiv
