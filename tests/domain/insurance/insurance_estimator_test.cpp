// The share split, member numbers, policy years and the ceiling left.

#include "domain/insurance/insurance_estimator.h"
#include "core/utils/jalali.h"
#include "domain/insurance/payer_catalog.h"
#include "support/money_literals.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// With no rules given, every line falls to the default split: a patient share of 30 leaves the
// insurer 70 percent.
ContractTerms terms(double patientShare, QList<CoverageRule> rules = {}) { return {patientShare, std::move(rules)}; }

TEST(EstimateClaimTest, SplitsLinesUnderTermsCeilingAndReferral) {
  struct Case {
    const char* name;
    ContractTerms terms;
    QList<EstimateLine> lines;
    std::optional<double> ceiling;
    std::optional<double> referral;
    // One amount for each input line, in input order, so a row shows where a limit cut in as well
    // as the total.
    QList<Money> insurerLines;
    Money insurer;
    Money patient;
    // No row sets both flags. The smaller limit is the one reported, and the ceiling is named when
    // the two are equal.
    bool ceilingReached;
    bool referralLimited;
  };
  // The cap limits the fee before the percent is taken: 1000 is cut to 600, and 50 percent of that
  // is 300. Capping the payment instead would give 500.
  const CoverageRule capped{"D2740", true, 50, 600};
  // Not being covered outweighs the generous percent and cap on the same rule, so the insurer pays
  // 0 and the patient the full 1000.
  const CoverageRule excluded{"D2740", false, 90, 5000};
  // Limits are used up in line order: with a ceiling of 1000, line A takes its 700 and line B gets
  // the 300 left, not its own 700. A negative ceiling acts as 0 and counts as reached, and a
  // negative fee gives 0 to both sides. In the rounding row, half of 0.01 rounds up to 0.01 on
  // each line, so the insurer's total is 0.03 and nothing remains for the patient; adding the
  // halves first would give 0.015.
  const Case cases[] = {
      {"default split", terms(30), {{"D2740", 1000}}, {}, {}, {700_money}, 700_money, 300_money, false, false},
      {"rule percent and cap",
       terms(30, {capped}),
       {{"D2740", 1000}},
       {},
       {},
       {300_money},
       300_money,
       700_money,
       false,
       false},
      {"not covered", terms(30, {excluded}), {{"D2740", 1000}}, {}, {}, {0_money}, 0_money, 1000_money, false, false},
      {"a rule in another case does not apply",
       terms(30, {{"d2740", false, {}, {}}}),
       {{"D2740", 1000}},
       {},
       {},
       {700_money},
       700_money,
       300_money,
       false,
       false},
      {"negative fee", terms(30), {{"X", -50}}, {}, {}, {0_money}, 0_money, 0_money, false, false},
      {"ceiling used line by line",
       terms(30),
       {{"A", 1000}, {"B", 1000}},
       1000,
       {},
       {700_money, 300_money},
       1000_money,
       1000_money,
       true,
       false},
      {"referral smaller than ceiling",
       terms(30),
       {{"A", 1000}, {"B", 1000}},
       1000,
       500,
       {500_money, 0_money},
       500_money,
       1500_money,
       false,
       true},
      {"ceiling smaller than referral",
       terms(30),
       {{"A", 1000}},
       500,
       1000,
       {500_money},
       500_money,
       500_money,
       true,
       false},
      {"equal limits: the ceiling", terms(30), {{"A", 1000}}, 500, 500, {500_money}, 500_money, 500_money, true, false},
      {"referral without ceiling", terms(30), {{"A", 1000}}, {}, 200, {200_money}, 200_money, 800_money, false, true},
      {"negative ceiling", terms(30), {{"A", 1000}}, -5, {}, {0_money}, 0_money, 1000_money, true, false},
      {"each line rounded before adding",
       terms(50),
       {{"A", 0.01}, {"B", 0.01}, {"C", 0.01}},
       {},
       {},
       {0.01_money, 0.01_money, 0.01_money},
       0.03_money,
       0_money,
       false,
       false},
      {"no lines", terms(30), {}, 100, 50, {}, 0_money, 0_money, false, false},
  };
  for (const Case& c : cases) {
    // The optional is dereferenced unchecked, so each row in this table must be one that yields an
    // estimate. Rows that expect a refusal belong in the table of the test on fees past what money
    // holds.
    const InsuranceEstimate e = *estimateClaim(c.lines, c.terms, c.ceiling, c.referral);
    QList<Money> insurerLines;
    for (const LineEstimate& l : e.lines) insurerLines.append(l.insurer);
    EXPECT_EQ(insurerLines, c.insurerLines) << c.name;
    EXPECT_EQ(e.insurerTotal, c.insurer) << c.name;
    EXPECT_EQ(e.patientTotal, c.patient) << c.name;
    EXPECT_EQ(e.ceilingReached, c.ceilingReached) << c.name;
    EXPECT_EQ(e.referralLimited, c.referralLimited) << c.name;
  }
}

TEST(EstimateClaimTest, ContractTermsClampAndDecode) {
  PayerContract k;
  // A share above 100 is clamped, so the insurer's default share becomes 0 and not minus 40
  // percent.
  k.patientSharePercent = 140;
  k.coverageRules = QStringLiteral(R"([{"code":"D1110","percent":80}])");
  const ContractTerms t = ContractTerms::fromContract(k);
  EXPECT_EQ(t.patientSharePercent, 100);
  ASSERT_EQ(t.rules.size(), 1);
  // The rule still pays its own percent when the default split pays nothing.
  EXPECT_EQ(estimateClaim({{"D1110", 100}, {"D2140", 100}}, t)->insurerTotal, 80_money);
}

// Fees each of which money holds, near its top: one is estimated; several add
// up past it, and the estimate is refused rather than thrown out of the
// screen that asked for it (the plan's estimate section, the claim builder).
TEST(EstimateClaimTest, FeesThatAddUpPastWhatMoneyHoldsGiveNoEstimate) {
  const double top = 922337203685477;  // the largest whole amount money holds
  struct Case {
    const char* name;
    QList<EstimateLine> lines;
    double patientShare;
    std::optional<double> ceiling;
    bool estimated;
  };
  // The limit applies to each side's total, not to the sum of the fees. Three fees of 4e14 add up
  // to 1.2e15, past the top, yet the shares of 8.4e14 and 3.6e14 both fit. Three fees of 5e14 give
  // the insurer 1.05e15, which does not. A ceiling that is itself past money is refused even when
  // the fee is just 100.
  const Case cases[] = {
      {"one fee at the top", {{"A", top}}, 30, {}, true},
      {"two halves", {{"A", top / 2}, {"B", top / 2}}, 30, {}, true},
      {"two fees past the top, the insurer's share past it", {{"A", top}, {"B", top}}, 0, {}, false},
      {"two fees past the top, the patient's share past it", {{"A", top}, {"B", top}}, 100, {}, false},
      {"three fees near the top", {{"A", 5e14}, {"B", 5e14}, {"C", 5e14}}, 30, {}, false},
      {"three fees whose shares each fit", {{"A", 4e14}, {"B", 4e14}, {"C", 4e14}}, 30, {}, true},
      {"a ceiling keeps the insurer's share, the patient's goes past", {{"A", top}, {"B", top}}, 0, 1000, false},
      {"a fee past money", {{"A", 1e16}}, 30, {}, false},
      {"a ceiling past money", {{"A", 100}}, 30, 1e16, false},
  };
  for (const Case& c : cases) {
    const auto e = estimateClaim(c.lines, terms(c.patientShare), c.ceiling);
    EXPECT_EQ(e.has_value(), c.estimated) << c.name;
  }
  // At the very top of the range the two shares must still add back to the exact fee, with nothing
  // lost to rounding.
  const auto one = estimateClaim({{"A", top}}, terms(30));
  ASSERT_TRUE(one);
  EXPECT_EQ(one->insurerTotal + one->patientTotal, Money::fromReal(top));
}

TEST(MemberNumberTest, KeysIgnoreDigitsScriptSeparatorsAndCase) {
  // The key folds Persian digits to ASCII, drops the hyphen, space, slash, dot and underscore, and
  // lowers the letters. Numbers written in different ways can then be compared as plain strings.
  EXPECT_EQ(memberNumberKey(QStringLiteral("۱۲-۳۴ ۵/۶.۷_8AB")), QStringLiteral("12345678ab"));
  EXPECT_EQ(memberNumberKey(std::nullopt), QString());
  InsuranceClaim claim;
  claim.patientId = QStringLiteral("p1");
  claim.payerId = QStringLiteral("dana");
  claim.memberId = QStringLiteral("12-34");
  PatientCoverage cover;
  cover.patientId = QStringLiteral("p1");
  cover.payerId = QStringLiteral("dana");
  // The claim has a number and the coverage has none. The third argument decides whether that
  // counts as a match, and it does unless false is passed.
  EXPECT_TRUE(claimBilledUnder(claim, cover)) << "a coverage without a number counts by default";
  EXPECT_FALSE(claimBilledUnder(claim, cover, false));
  // The same number as the claim's 12-34, in Persian digits and without the hyphen, so it matches
  // even with the third argument false.
  cover.memberId = QStringLiteral("۱۲۳۴");
  EXPECT_TRUE(claimBilledUnder(claim, cover, false));
  cover.memberId = QStringLiteral("999");
  EXPECT_FALSE(claimBilledUnder(claim, cover));
  EXPECT_TRUE(claimBilledUnder(claim, cover, true, true)) << "the holder's own claim under the sole coverage";
  // The fourth argument excuses a differing member number but not a differing payer.
  cover.payerId = QStringLiteral("asia");
  EXPECT_FALSE(claimBilledUnder(claim, cover, true, true));
}

TEST(MemberNumberTest, BilledCoverageOfPrefersEqualNumbers) {
  InsuranceClaim claim;
  claim.patientId = QStringLiteral("p1");
  claim.payerId = QStringLiteral("dana");
  claim.memberId = QStringLiteral("77");
  PatientCoverage open{
      .id = QStringLiteral("c-open"), .patientId = QStringLiteral("p1"), .payerId = QStringLiteral("dana")};
  PatientCoverage numbered = open;
  numbered.id = QStringLiteral("c-77");
  numbered.memberId = QStringLiteral("7-7");
  // The coverage without a number comes first in the list and would match by default, yet the one
  // whose key equals 77 is chosen. List order does not decide here.
  EXPECT_EQ(billedCoverageOf(claim, {open, numbered})->id, QStringLiteral("c-77"));
  EXPECT_EQ(billedCoverageOf(claim, {open})->id, QStringLiteral("c-open"));
  PatientCoverage other = numbered;
  other.memberId = QStringLiteral("88");
  EXPECT_EQ(billedCoverageOf(claim, {other})->id, QStringLiteral("c-77")) << "the one coverage of that payer";
  // The fallback to the one coverage of that payer stays within the claim's patient, so a coverage
  // held by p2 gives no result.
  other.patientId = QStringLiteral("p2");
  EXPECT_FALSE(billedCoverageOf(claim, {other}));
}

DateTime jalali(int y, int m, int d) { return JalaliDate{y, m, d}.toDateTime(); }

// A coverage year is half-open: its second date is the first day of the next year. Without an
// expiry date it is the plain calendar year, so 15 Mehr 1403 falls in 1 Farvardin 1403 up to, but
// not including, 1 Farvardin 1404.
TEST(CoverageYearTest, JalaliYearsAndAnniversaries) {
  PatientCoverage noExpiry;
  EXPECT_EQ(coverageYearOf(noExpiry, jalali(1403, 7, 15).add(std::chrono::hours(10)), PolicyCalendar::jalali),
            (CoverageYear{jalali(1403, 1, 1), jalali(1404, 1, 1)}));
  PatientCoverage expiring;
  expiring.expiryDate = jalali(1404, 1, 1);
  // The expiry day is still covered, so years begin on the day after its anniversary. With expiry
  // on 1 Farvardin, the day 1 Farvardin 1403 closes one year and 2 Farvardin opens the next, as
  // this check and the following one show.
  EXPECT_EQ(coverageYearOf(expiring, jalali(1403, 1, 1), PolicyCalendar::jalali),
            (CoverageYear{jalali(1402, 1, 2), jalali(1403, 1, 2)}));
  EXPECT_EQ(coverageYearOf(expiring, jalali(1403, 1, 2), PolicyCalendar::jalali),
            (CoverageYear{jalali(1403, 1, 2), jalali(1404, 1, 2)}));
  // A day after the expiry stays in the last year, the one ending on it.
  EXPECT_EQ(coverageYearOf(expiring, jalali(1405, 3, 3), PolicyCalendar::jalali),
            (CoverageYear{jalali(1403, 1, 2), jalali(1404, 1, 2)}));
  // 30 Esfand of the leap year 1403: common years end on 29 Esfand.
  ASSERT_TRUE(jalaliIsLeapYear(1403));
  PatientCoverage leap;
  leap.expiryDate = jalali(1403, 12, 30);
  EXPECT_EQ(coverageYearOf(leap, jalali(1403, 6, 1), PolicyCalendar::jalali),
            (CoverageYear{jalali(1403, 1, 1), jalali(1404, 1, 1)}))
      << "the year after 29 Esfand 1402 up to 30 Esfand 1403";
  PatientCoverage gregorian;
  // 2023 has no 29 February, so the earlier anniversary falls on the 28th and the year starts the
  // day after, on 1 March 2023.
  gregorian.expiryDate = DateTime::local(2024, 2, 29);
  EXPECT_EQ(coverageYearOf(gregorian, DateTime::local(2023, 6, 1), PolicyCalendar::gregorian),
            (CoverageYear{DateTime::local(2023, 3, 1), DateTime::local(2024, 3, 1)}))
      << "28 February in a common year";
}

// Patient and payer are fixed to those of the coverage in the ceiling test, so a claim built here
// is left out for its day, share, status, number or id and not for belonging to someone else.
InsuranceClaim claimOn(const QString& id, const DateTime& day, double share, const QString& status = "submitted",
                       std::optional<QString> member = std::nullopt) {
  InsuranceClaim c;
  c.id = id;
  c.patientId = QStringLiteral("p1");
  c.payerId = QStringLiteral("dana");
  c.memberId = member;
  c.claimDate = day;
  c.status = status;
  c.insurerShare = share;
  return c;
}

TEST(RemainingCeilingTest, CountsEachBilledClaimOfTheYearOnce) {
  PatientCoverage cover{
      .id = QStringLiteral("c"), .patientId = QStringLiteral("p1"), .payerId = QStringLiteral("dana")};
  const DateTime day = jalali(1403, 5, 1);
  // Having no ceiling gives an empty result, which callers must tell apart from a ceiling with 0
  // left.
  EXPECT_FALSE(remainingCeiling(day, PolicyCalendar::jalali, {}, cover, {}, false)) << "no ceiling";
  cover.annualCeiling = 1000;
  InsuranceClaim outside = claimOn("old", jalali(1402, 12, 1), 500);
  InsuranceClaim denied = claimOn("denied", day, 500, "denied");
  InsuranceClaim noShare = claimOn("none", day, 0);
  InsuranceClaim edited = claimOn("edited", day, 500);
  InsuranceClaim counted = claimOn("a", day, 300);
  // The claim date lies in 1402 but the date of service set below lies in 1403. The service date
  // decides the year, so this 100 is counted.
  InsuranceClaim serviceInYear = claimOn("b", jalali(1402, 11, 1), 100);
  serviceInYear.dateOfService = jalali(1403, 2, 1);
  // 1000 less 300 and 100 leaves 600. The claim "a" appears in both lists and is subtracted once;
  // twice would leave 300. The last argument names the claim being edited, whose own 500 must not
  // reduce what it may still use. The others drop out for an earlier year, a denied status and a
  // share of 0.
  EXPECT_EQ(remainingCeiling(day, PolicyCalendar::jalali, {outside, denied, noShare, edited, counted, serviceInYear},
                             cover, {counted}, false, QStringLiteral("edited")),
            600_money);
  // Another member's claim to the same payer counts only with equal numbers.
  InsuranceClaim byNumber = claimOn("m", day, 200, "submitted", QStringLiteral("55"));
  EXPECT_EQ(remainingCeiling(day, PolicyCalendar::jalali, {}, cover, {byNumber}, false), 1000_money);
  // "5-5" and "55" reduce to the same key, so the 200 now counts and 800 is left.
  cover.memberId = QStringLiteral("5-5");
  EXPECT_EQ(remainingCeiling(day, PolicyCalendar::jalali, {}, cover, {byNumber}, false), 800_money);
  // A billed 300 against a ceiling of 100 gives 0, not minus 200. The claim carries no member
  // number, yet it still counts against a coverage that now has one.
  cover.annualCeiling = 100;
  EXPECT_EQ(remainingCeiling(day, PolicyCalendar::jalali, {counted}, cover, {}, false), 0_money) << "never below 0";
  // Shares that add up past what money holds have used any ceiling up.
  EXPECT_EQ(remainingCeiling(day, PolicyCalendar::jalali, {claimOn("x", day, 5e14), claimOn("y", day, 5e14)}, cover,
                             {claimOn("z", day, 5e14)}, false),
            0_money);
}

TEST(CoverageInForceTest, ExpiryAndActiveFlag) {
  // The time is mid-afternoon, so the first check shows that days are compared, not instants: a
  // coverage expiring today stays in force until the day is over.
  const DateTime today = DateTime::local(2024, 5, 10, 15);
  PatientCoverage c;
  c.expiryDate = DateTime::local(2024, 5, 10);
  EXPECT_TRUE(coverageInForce(c, today));
  c.expiryDate = DateTime::local(2024, 5, 9);
  EXPECT_FALSE(coverageInForce(c, today));
  // Clearing the expiry leaves the inactive flag as the sole reason for the coverage not being in
  // force.
  c.expiryDate.reset();
  c.active = false;
  EXPECT_FALSE(coverageInForce(c, today));
  c.active = true;
  c.payerId = QStringLiteral("dana");
  PayerContract off{.payerId = QStringLiteral("dana"), .active = false};
  PayerContract on{.id = QStringLiteral("on"), .payerId = QStringLiteral("dana")};
  // The inactive contract comes first for the same payer, so picking the first match by payer
  // alone would return the wrong one.
  EXPECT_EQ(resolveContract(c, {off, on})->id, QStringLiteral("on"));
  // An inactive contract forms no pair, even though the coverage itself is in force.
  EXPECT_EQ(contractedPairs({c}, {off}, today).size(), 0);
  EXPECT_EQ(contractedPairs({c}, {on}, today).size(), 1);
}

TEST(PayerCatalogTest, CatalogLookupsAndNames) {
  // Adding or removing a payer changes this count, and also the basic list or the supplementary
  // count below if it is offered under that kind.
  EXPECT_EQ(PayerCatalog::all().size(), 20);
  // Ids are matched exactly, with neither case folding nor trimming, so stored ids must be written
  // just as the catalog has them. Kinds are case-sensitive too, as "Basic" shows.
  EXPECT_FALSE(PayerCatalog::byId(QStringLiteral("Tamin")));
  EXPECT_FALSE(PayerCatalog::byId(QStringLiteral(" tamin")));
  EXPECT_EQ(PayerCatalog::byId(QStringLiteral("sos"))->nameFa, QStringLiteral("کمک\u200cرسان ایران (SOS)"));
  EXPECT_TRUE(PayerCatalog::offered(QStringLiteral("Basic")).isEmpty());
  QStringList basic;
  for (const PayerInfo& p : PayerCatalog::offered(QStringLiteral("basic"))) basic << p.id;
  EXPECT_EQ(basic, (QStringList{"tamin", "salamat", "armed_forces"}));
  EXPECT_EQ(PayerCatalog::offered(QStringLiteral("supplementary")).size(), 17);
  // The prefix alone makes a payer custom, even with nothing after the colon, and it must be in
  // lower case.
  EXPECT_TRUE(PayerCatalog::isCustom(QStringLiteral("custom:")));
  EXPECT_FALSE(PayerCatalog::isCustom(QStringLiteral("Custom:x")));
  QStringList english;
  // The same three payers are sorted again by the name the reader sees, so the order depends on
  // the language and differs from the order offered() gives.
  for (const PayerInfo& p : PayerCatalog::inReaderOrder(PayerCatalog::offered(QStringLiteral("basic")), false))
    english << p.id;
  EXPECT_EQ(english, (QStringList{"armed_forces", "tamin", "salamat"})) << "Armed, Social, Voze";
  QStringList persian;
  for (const PayerInfo& p : PayerCatalog::inReaderOrder(PayerCatalog::offered(QStringLiteral("basic")), true))
    persian << p.id;
  // "بیمه سلامت" and "بیمه نیروهای مسلح" before "تأمین‌اجتماعی"; س before ن.
  EXPECT_EQ(persian, (QStringList{"salamat", "armed_forces", "tamin"}));

  InsuranceClaim claim;
  // For an id in the catalog, the catalog's name is used and the name stored on the claim is
  // ignored.
  claim.payerId = QStringLiteral("dana");
  claim.payerName = QStringLiteral("whatever");
  EXPECT_EQ(claimPayerName(claim, false), QStringLiteral("Dana Insurance"));
  EXPECT_EQ(claimPayerName(claim, true), QStringLiteral("بیمه دانا"));
  // A custom payer has no catalog entry, so the claim's own name is shown, trimmed.
  claim.payerId = QStringLiteral("custom:1");
  claim.payerName = QStringLiteral("  Local Fund ");
  EXPECT_EQ(claimPayerName(claim, false), QStringLiteral("Local Fund"));
  claim.payerId.reset();
  claim.payerName.reset();
  // Qt treats null and empty strings as equal, so this checks that there is no name, not which of
  // the two comes back.
  EXPECT_EQ(claimPayerName(claim, true), QString());
}

TEST(CoverageRuleTest, DecodeIsAllOrNothingAndEncodeWritesReals) {
  // In the last text the percent is a string. That one wrong type voids the whole list, including
  // the entry for B, which is valid by itself.
  for (const char* text : {"", "   ", "{}", "null", "not json", R"([{"code":"A","percent":"50"},{"code":"B"}])"})
    EXPECT_TRUE(CoverageRule::decode(QString::fromUtf8(text)).isEmpty()) << text;
  // Entries that are not objects, or that have a missing or empty code, are skipped one by one,
  // and the good entry "A" survives. This differs from a wrong type in a field, which discards
  // everything.
  const auto rules = CoverageRule::decode(QStringLiteral(R"([{"code":"A"}, 5, "x", {"code":""}, {"percent":3}])"));
  ASSERT_EQ(rules.size(), 1);
  EXPECT_TRUE(rules[0].covered);
  // Defaults are left out when writing: covered appears just when false, and an unset percent or
  // cap is absent and not null.
  EXPECT_EQ(CoverageRule::encode(rules), QStringLiteral(R"([{"code":"A"}])"));
  EXPECT_EQ(CoverageRule::encode({{"B", false, {}, {}}, {"C", true, 70, 1200}}),
            QStringLiteral(R"([{"code":"B","covered":false},{"code":"C","percent":70.0,"cap":1200.0}])"));
}

}  // namespace
}  // namespace qiv
