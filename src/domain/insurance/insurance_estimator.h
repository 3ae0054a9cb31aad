#pragma once

// How much of a list of fees an insurer pays and how much is the patient's,
// and the policy-year bookkeeping behind it: which coverages are in force,
// which contract applies, how much of an annual ceiling earlier claims used,
// and whether a claim was billed under a coverage. Pure rules.

#include "core/utils/date_time.h"
#include "core/utils/money.h"
#include "domain/entities/ledger_entry.h"
#include "domain/insurance/coverage_rule.h"

#include <QList>
#include <QString>
#include <optional>

namespace qiv {

// One fee to split.
struct EstimateLine {
  EstimateLine() = default;
  EstimateLine(QString code, double fee, std::optional<QString> sourceId = std::nullopt)
      : code(std::move(code)), fee(fee), sourceId(std::move(sourceId)) {}

  QString code;
  double fee = 0;
  // The id of the charge that bills (or will bill) the fee, as claim lines record it.
  std::optional<QString> sourceId;
};

// The terms of one contract.
struct ContractTerms {
  double patientSharePercent = 0;  // 0..100
  QList<CoverageRule> rules;

  // The share clamped to 0..100, the rules decoded.
  static ContractTerms fromContract(const PayerContract& contract);
};

struct LineEstimate {
  Money insurer;
  Money patient;
  friend bool operator==(const LineEstimate&, const LineEstimate&) = default;
};

// A split: one line estimate per fee line in input order, and the totals
// (each line rounded to cents before it is added).
struct InsuranceEstimate {
  QList<LineEstimate> lines;
  Money insurerTotal;
  Money patientTotal;
  bool ceilingReached = false;   // the annual ceiling cut a line
  bool referralLimited = false;  // the referral letter's amount cut a line

  friend bool operator==(const InsuranceEstimate&, const InsuranceEstimate&) = default;
};

struct CoverageContractPair {
  PatientCoverage coverage;
  PayerContract contract;
  friend bool operator==(const CoverageContractPair&, const CoverageContractPair&) = default;
};

enum class PolicyCalendar { jalali, gregorian };

// One policy year, between two clinic midnights: `start` included, `end` excluded.
struct CoverageYear {
  DateTime start;
  DateTime end;
  bool contains(const DateTime& t) const { return !t.isBefore(start) && t.isBefore(end); }
  friend bool operator==(const CoverageYear&, const CoverageYear&) = default;
};

// Active and not expired on the day.
bool coverageInForce(const PatientCoverage& coverage, const DateTime& day);
// The first active contract with the coverage's payer id.
std::optional<PayerContract> resolveContract(const PatientCoverage& coverage, const QList<PayerContract>& contracts);
// The coverages in force on the day that have a contract, with it.
QList<CoverageContractPair> contractedPairs(const QList<PatientCoverage>& coverages,
                                            const QList<PayerContract>& contracts, const DateTime& day);

// The split of the lines. `remainingCeiling` is what the coverage's annual
// ceiling has left, `referralCap` the referral letter's approved amount; the
// smaller of the two limits all lines together, used up in line order. None
// when a fee, a limit or a total is beyond what money holds: several fees near
// its top add up past it, and no split of them can be told.
std::optional<InsuranceEstimate> estimateClaim(const QList<EstimateLine>& lines, const ContractTerms& terms,
                                               std::optional<double> remainingCeiling = std::nullopt,
                                               std::optional<double> referralCap = std::nullopt);

// A member or policy number as compared: Latin digits, no white space, "-",
// "_", "/" or ".", lower case.
QString memberNumberKey(const std::optional<QString>& memberNumber);

// Whether the claim was billed under the coverage: the same payer, and equal
// member numbers; a missing number on either side answers `covered`, and
// differing ones answer, with `soleOfInsurer`, whether the claim is the holder's.
bool claimBilledUnder(const InsuranceClaim& claim, const PatientCoverage& coverage, bool covered = true,
                      bool soleOfInsurer = false);
// The coverage a stored claim was billed under, or none.
std::optional<PatientCoverage> billedCoverageOf(const InsuranceClaim& claim, const QList<PatientCoverage>& coverages);

// The policy year that holds the clinic day of `day`: the calendar year
// without an expiry date, else the year that ends on an anniversary of it.
CoverageYear coverageYearOf(const PatientCoverage& coverage, const DateTime& day, PolicyCalendar calendar);

// What is left of the coverage's annual ceiling in the policy year of `day`
// (none without a ceiling). `claims` count without member numbers too,
// `claimsByPayer` only when billed under the coverage by number (or, with
// `soleOfInsurer`, when the claim is the holder's); a claim is counted once.
std::optional<Money> remainingCeiling(const DateTime& day, PolicyCalendar calendar, const QList<InsuranceClaim>& claims,
                                      const PatientCoverage& coverage, const QList<InsuranceClaim>& claimsByPayer,
                                      bool soleOfInsurer, const std::optional<QString>& excludeClaimId = std::nullopt);

// x in whole cents, half away from zero on its decimal value.
Money round2(double x);

}  // namespace qiv
