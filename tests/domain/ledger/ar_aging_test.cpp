/*
 * Ages what patients still owe. A patient's credits pay the oldest charges first, and the unpaid
 * rests, called residues, fall into four buckets by whole days before a fixed date. Clinic totals,
 * rows per patient and overdue sums are all built on these residues, and the tests ask for them
 * both from raw entries and from residues worked out once. The rule behind the cases is that the
 * buckets add up to the balance, apart from rests of half a cent or less, which count as settled.
 */
#include "domain/ledger/ar_aging.h"
#include "domain/entities/ledger_entry.h"
#include "domain/ledger/ledger_balance.h"
#include "support/money_literals.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// A fixed instant in UTC, so ages depend neither on the day of the run nor on the device's zone.
const DateTime kAgedAt = DateTime::utc(2026, 6, 1, 12);

// One line of a case: who, what, how much, and how long before the aging
// date (whole days, then hours; negative: after it).
struct AgingLine {
  const char* patient;
  const char* type;
  Money amount;
  qint64 daysBefore = 0;
  qint64 hoursBefore = 0;
};

// Days and hours are added up before they are subtracted, so 31 days and 1 hour is 745 hours and
// has to age as 31 whole days. Negative values put the entry after the aging date. The given order
// is kept, because the order of patients in the results depends on it.
QList<ArLedgerEntry> agingLines(const std::vector<AgingLine>& lines) {
  QList<ArLedgerEntry> out;
  for (const AgingLine& l : lines)
    out.append({.patientId = QString::fromLatin1(l.patient),
                .type = QString::fromLatin1(l.type),
                .amount = l.amount,
                .date = kAgedAt.subtract(std::chrono::hours(l.daysBefore * 24 + l.hoursBefore))});
  return out;
}

struct ResidueCase {
  // This becomes part of the test's name, so it may hold just letters and digits and must be
  // unique in the suite.
  const char* name;
  std::vector<AgingLine> lines;
  std::vector<ArResidue> residues;
  // Expected clinic-wide sums; buckets a case leaves out stay zero.
  ArBuckets clinic;
  std::vector<ArPatientAging> patients;     // per patient, in order of first kept residue
  std::vector<ArPatientOverdue> overdue30;  // older than 30 whole days
};

class ArResiduesTest : public ::testing::TestWithParam<ResidueCase> {};

TEST_P(ArResiduesTest, OldestChargesArePaidFirstAndTheRestIsAged) {
  const ResidueCase& c = GetParam();
  const QList<ArLedgerEntry> entries = agingLines(c.lines);
  const QList<ArResidue> residues = arResidues(entries, kAgedAt);
  EXPECT_EQ(std::vector<ArResidue>(residues.begin(), residues.end()), c.residues);
  const ArAging aging = ageReceivables(kAgedAt, entries);
  EXPECT_EQ(aging.buckets, c.clinic);
  EXPECT_EQ(aging.total, c.clinic.total());
  EXPECT_TRUE(aging.aged);
  // From the entries or from residues worked out once, the same answers.
  EXPECT_EQ(ageReceivables(residues).buckets, c.clinic);
  using Patients = std::vector<ArPatientAging>;
  using Overdue = std::vector<ArPatientOverdue>;
  // The overload for raw entries and the one for residues have to agree, rows and order included.
  for (const QList<ArPatientAging>& byPatient :
       {ageReceivablesByPatient(entries, kAgedAt), ageReceivablesByPatient(residues)})
    EXPECT_EQ(Patients(byPatient.begin(), byPatient.end()), c.patients);
  // The limit itself is not overdue: a residue of exactly 30 days stays out, one of 31 days
  // counts.
  for (const QList<ArPatientOverdue>& overdue :
       {overdueByPatient(entries, kAgedAt, 30), overdueByPatient(residues, 30)})
    EXPECT_EQ(Overdue(overdue.begin(), overdue.end()), c.overdue30);
}

const auto P = [](const char* p) { return QString::fromLatin1(p); };

// In the first case the 120 paid covers the 100 of day 70 and 20 of the next 50, which leaves 30
// at age 30. The refund of 20 cuts a credit of 50 to 30, so 70 stays owed. BucketBounds uses
// powers of two, so a sum shows which charges are in it: 17 is 1 and 16, and the overdue 55 is
// everything but the 8 at exactly 30 days. Patient "b" comes first in its case through a payment
// alone, before its charge appears.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArResiduesTest,
    ::testing::Values(
        ResidueCase{"LaterChargeKeepsTheRest",
                    {{"a", "Charge", 100_money, 70}, {"a", "Charge", 50_money, 30}, {"a", "Payment", 120_money, 5}},
                    {{P("a"), 30_money, 30}},
                    {.current = 30_money},
                    {{P("a"), {.current = 30_money}}},
                    {}},
        ResidueCase{"RefundTakesBackCredit",
                    {{"a", "Charge", 100_money, 10}, {"a", "Payment", -20_money, 5}, {"a", "Payment", 50_money, 5}},
                    {{P("a"), 70_money, 10}},
                    {.current = 70_money},
                    {{P("a"), {.current = 70_money}}},
                    {}},
        ResidueCase{"CreditBeyondChargesLeavesNothing",
                    {{"a", "Charge", 100_money, 10}, {"a", "Payment", 150_money, 5}},
                    {},
                    {},
                    {},
                    {}},
        ResidueCase{"HalfACentIsSettledAndMoreIsNot",
                    {{"a", "Charge", 0.005_money, 1}, {"b", "Charge", 0.006_money, 1}},
                    {{P("b"), 0.006_money, 1}},
                    {.current = 0.006_money},
                    {{P("b"), {.current = 0.006_money}}},
                    {}},
        ResidueCase{"ChargesAheadAreCurrentTruncatedTowardZero",
                    {{"a", "Charge", 10_money, 0, -3}, {"a", "Charge", 20_money, -2}},
                    {{P("a"), 10_money, 0}, {P("a"), 20_money, -2}},
                    {.current = 30_money},
                    {{P("a"), {.current = 30_money}}},
                    {}},
        ResidueCase{"BucketBounds",
                    {{"a", "Charge", 1_money, 31, 1},
                     {"a", "Charge", 2_money, 90},
                     {"a", "Charge", 4_money, 91},
                     {"a", "Charge", 8_money, 30},
                     {"a", "Charge", 16_money, 60},
                     {"a", "Charge", 32_money, 61}},
                    {{P("a"), 4_money, 91},
                     {P("a"), 2_money, 90},
                     {P("a"), 32_money, 61},
                     {P("a"), 16_money, 60},
                     {P("a"), 1_money, 31},
                     {P("a"), 8_money, 30}},
                    {.current = 8_money, .days31to60 = 17_money, .days61to90 = 34_money, .over90 = 4_money},
                    {{P("a"), {.current = 8_money, .days31to60 = 17_money, .days61to90 = 34_money, .over90 = 4_money}}},
                    {{P("a"), 55_money}}},
        ResidueCase{"PatientsInOrderOfFirstAppearance",
                    {{"b", "Payment", 10_money, 1}, {"a", "Charge", 5_money, 40}, {"b", "Charge", 25_money, 100}},
                    {{P("b"), 15_money, 100}, {P("a"), 5_money, 40}},
                    {.days31to60 = 5_money, .over90 = 15_money},
                    {{P("b"), {.over90 = 15_money}}, {P("a"), {.days31to60 = 5_money}}},
                    {{P("b"), 15_money}, {P("a"), 5_money}}},
        ResidueCase{"NegativeChargeIsCredit",
                    {{"a", "Charge", 100_money, 10}, {"a", "Charge", -40_money, 5}},
                    {{P("a"), 60_money, 10}},
                    {.current = 60_money},
                    {{P("a"), {.current = 60_money}}},
                    {}},
        // A refund beyond the payments and a debit adjustment are owed too,
        // dated at the entries that took the credit away, so the buckets add
        // up to the balance (100 + 80 - 50 + 30 = 160).
        ResidueCase{"CreditBelowZeroIsAgedAtItsEntries",
                    {{"a", "Charge", 100_money, 100},
                     {"a", "Payment", 50_money, 80},
                     {"a", "Payment", -80_money, 45},
                     {"a", "Adjustment", -30_money, 10}},
                    {{P("a"), 100_money, 100}, {P("a"), 30_money, 45}, {P("a"), 30_money, 10}},
                    {.current = 30_money, .days31to60 = 30_money, .over90 = 100_money},
                    {{P("a"), {.current = 30_money, .days31to60 = 30_money, .over90 = 100_money}}},
                    {{P("a"), 130_money}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ArAgingTest, BucketsAddUpToTheBalanceExactly) {
  // Ten-thousandths of a Rial over a clinic: a running double drifts, the sum
  // does not. Each payment settles two whole charges, so no residue is small
  // enough to be dropped as settled.
  QList<ArLedgerEntry> entries;
  QList<LedgerEntry> ledger;
  // Each of the 50 patients gets 400 charges and 57 or 58 payments. These settle at most 116
  // charges, so no credit is left over and the total has to equal the plain balance.
  for (int i = 0; i < 20000; ++i) {
    const QString patient = QStringLiteral("p%1").arg(i % 50);
    entries.append({.patientId = patient,
                    .type = QStringLiteral("Charge"),
                    .amount = 0.1001_money,
                    .date = kAgedAt.subtract(std::chrono::hours(24 * (i % 120)))});
    if (i % 7 == 0) entries.append({patient, QStringLiteral("Payment"), 0.2002_money, kAgedAt});
  }
  Money balance;
  // Whatever is not a charge counts as credit here, which holds because this feed has payments and
  // charges alone.
  for (const ArLedgerEntry& e : entries) balance += e.type == u"Charge" ? e.amount : -e.amount;
  const ArAging aging = ageReceivables(kAgedAt, entries);
  EXPECT_EQ(aging.total, balance);
  EXPECT_EQ(aging.buckets.total(), balance);
  // The same balance worked out by hand in ten-thousandths: 1001 units for each charge, and 2858
  // payments of 2002, one for each multiple of 7 below 20000.
  EXPECT_EQ(balance, Money::fromUnits(20000 * 1001 - 2858 * 2002));
}

TEST(ArAgingTest, PerPatientOverdueAndUnaged) {
  const QList<ArLedgerEntry> entries = agingLines({{"a", "Charge", 100_money, 60},
                                                   {"a", "Charge", 100_money, 61},
                                                   {"b", "Charge", 100_money, 200},
                                                   {"b", "Charge", 100_money, 1},
                                                   {"b", "Payment", 100_money, 0},
                                                   {"c", "Charge", 40_money, 30},
                                                   {"c", "Charge", 0.004_money, 95}});
  // Past 60 days: a's 61-day charge only; b's old charge was paid first.
  EXPECT_EQ(overdueByPatient(entries, kAgedAt, 60), (QList<ArPatientOverdue>{{P("a"), 100_money}}));
  // Past 30 days: c's charge of exactly 30 days stays out, and its tiny old one is settled.
  EXPECT_EQ(overdueByPatient(entries, kAgedAt, 30), (QList<ArPatientOverdue>{{P("a"), 200_money}}));
  // With a limit of zero, b's one-day charge counts too; its 200-day charge was already paid by
  // the 100.
  EXPECT_EQ(overdueByPatient(entries, kAgedAt, 0),
            (QList<ArPatientOverdue>{{P("a"), 200_money}, {P("b"), 100_money}, {P("c"), 40_money}}));
  const QList<ArPatientAging> byPatient = ageReceivablesByPatient(entries, kAgedAt);
  ASSERT_EQ(byPatient.size(), 3);
  // The two charges of "a" are one day apart, 60 and 61, and fall on different sides of a bucket
  // bound.
  EXPECT_EQ(byPatient[0].buckets, (ArBuckets{.days31to60 = 100_money, .days61to90 = 100_money}));
  EXPECT_EQ(byPatient[1].buckets, (ArBuckets{.current = 100_money}));
  EXPECT_EQ(byPatient[2].buckets, (ArBuckets{.current = 40_money}));
  // A patient whose whole debt counts as settled gets no row, not a row of zeros.
  EXPECT_TRUE(ageReceivablesByPatient(agingLines({{"z", "Charge", 0.003_money, 5}}), kAgedAt).isEmpty());

  // An unaged result puts the whole sum under current and says so in its flag. The comparison with
  // a real aging of 250 at one day shows why: buckets and total are the same there, and the flag
  // alone tells the two apart.
  const ArAging unaged = ArAging::unaged(250_money);
  EXPECT_EQ(unaged.buckets, (ArBuckets{.current = 250_money}));
  EXPECT_EQ(unaged.total, 250_money);
  EXPECT_FALSE(unaged.aged);
  EXPECT_NE(unaged, ageReceivables(kAgedAt, agingLines({{"z", "Charge", 250_money, 1}})));
  // Equal values must hash alike, or they would be lost as keys of a QHash or QSet.
  EXPECT_EQ(qHash(unaged), qHash(ArAging::unaged(250_money)));
}

TEST(ArAgingTest, PatientsTakenInTurnKeepOneRowEach) {
  // Entries and residues of patients in turn: each patient's row is found again, never added twice.
  const QList<ArLedgerEntry> entries = agingLines({{"a", "Charge", 100_money, 70},
                                                   {"b", "Charge", 50_money, 70},
                                                   {"a", "Charge", 30_money, 65},
                                                   {"b", "Payment", 20_money, 1},
                                                   {"a", "Charge", 5_money, 2}});
  // Past 60 days "a" owes 100 and 30, while its 5 of two days ago stays out. The payment of 20
  // leaves "b" with 30.
  EXPECT_EQ(overdueByPatient(entries, kAgedAt, 60), (QList<ArPatientOverdue>{{P("a"), 130_money}, {P("b"), 30_money}}));
  // Residues are taken as already paid down, so nothing is settled again and "b" keeps its full 50
  // here.
  const QList<ArResidue> residues{{P("a"), 100_money, 70}, {P("b"), 50_money, 70}, {P("a"), 30_money, 65}};
  EXPECT_EQ(overdueByPatient(residues, 60), (QList<ArPatientOverdue>{{P("a"), 130_money}, {P("b"), 50_money}}));
  const QList<ArPatientAging> byPatient = ageReceivablesByPatient(residues);
  ASSERT_EQ(byPatient.size(), 2);
  EXPECT_EQ(byPatient[0].buckets, (ArBuckets{.days61to90 = 130_money}));
  EXPECT_EQ(byPatient[1].buckets, (ArBuckets{.days61to90 = 50_money}));
}

TEST(ArAgingTest, ReversalPairsLeaveTheFeed) {
  // The rows as stored, pairs taken out first: 100.004 pairs with 100.00, 99.99 does not.
  const DateTime at = kAgedAt.subtract(std::chrono::hours(24 * 40));
  // A line "rev-x" reverses the line "x" if their amounts are close enough: 0.004 apart still
  // pairs, 0.01 apart does not.
  const QList<LedgerLine> lines{
      {100.004_money, at, P("x"), P("a"), P("Charge")},
      {100_money, at, P("rev-x"), P("a"), P("Adjustment")},
      {100_money, at, P("y"), P("b"), P("Charge")},
      {99.99_money, at, P("rev-y"), P("b"), P("Adjustment")},
  };
  QList<ArLedgerEntry> feed;
  for (const LedgerLine& l : withoutReversalPairs(lines)) feed.append(ArLedgerEntry::of(l));
  // The size is what proves that the pair of "a" is gone. Left in the feed, it would leave a rest
  // of 0.004, which is dropped as settled, and the residues below would look the same.
  ASSERT_EQ(feed.size(), 2);
  EXPECT_EQ(arResidues(feed, kAgedAt), (QList<ArResidue>{{P("b"), 0.01_money, 40}}));
}

const DateTime kAgingAsOf = DateTime::utc(2026, 12, 18, 12);

// Takes a plain double and converts it through Money::fromReal. A negative number of days dates
// the entry after the aging date.
ArLedgerEntry arEntry(const QString& patient, const QString& type, double amount, int daysAgo) {
  return {patient, type, Money::fromReal(amount), kAgingAsOf.subtract(std::chrono::hours(24 * daysAgo))};
}

TEST(ArAgingTest, ResiduesFallIntoTheirBuckets) {
  struct Case {
    const char* name;
    int daysAgo;
    int bucket;  // 0: 0-30, 1: 31-60, 2: 61-90, 3: over 90
  };
  const Case cases[] = {{"dated ahead", -3, 0}, {"30 days", 30, 0}, {"31 days", 31, 1}, {"60 days", 60, 1},
                        {"61 days", 61, 2},     {"90 days", 90, 2}, {"91 days", 91, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto aged = ageReceivablesByPatient({arEntry("p", "Charge", 10, c.daysAgo)}, kAgingAsOf);
    ASSERT_EQ(aged.size(), 1);
    // The buckets are put in an array in order of age, so that a case can name its bucket by
    // index.
    const Money buckets[] = {aged[0].buckets.current, aged[0].buckets.days31to60, aged[0].buckets.days61to90,
                             aged[0].buckets.over90};
    // The other three buckets are checked to be zero as well, so a charge counted twice would
    // fail.
    for (int b = 0; b < 4; ++b) EXPECT_EQ(buckets[b], b == c.bucket ? Money::fromReal(10) : Money()) << b;
  }
}

// The 10-day charge of "p" is listed before the 100-day one, yet the 150 pays the older first: 100
// there, then 50 of the newer, which leaves 50 at age 10. The charge of "q" is exactly half a cent
// and is dropped. For "r" the credit of 20 leaves 30 of the 50, still aged 70 days by the charge
// and not by the credit.
TEST(ArAgingTest, CreditsPayTheOldestChargesFirst) {
  const QList<ArLedgerEntry> entries{arEntry("p", "Charge", 100, 10), arEntry("p", "Charge", 100, 100),
                                     arEntry("p", "Payment", 150, 5), arEntry("q", "Charge", 0.005, 100),
                                     arEntry("r", "Charge", -20, 50), arEntry("r", "Charge", 50, 70)};
  const auto residues = arResidues(entries, kAgingAsOf);
  ASSERT_EQ(residues.size(), 2);
  EXPECT_EQ(residues[0], (ArResidue{"p", Money::fromReal(50), 10}));
  EXPECT_EQ(residues[1], (ArResidue{"r", Money::fromReal(30), 70}));  // a negative charge is a credit
  // Paying the oldest first also decides who is overdue: "p" had a 100-day charge, but what is
  // left is 10 days old, so "r" stands here alone.
  const auto overdue = overdueByPatient(entries, kAgingAsOf, 60);
  ASSERT_EQ(overdue.size(), 1);
  EXPECT_EQ(overdue[0], (ArPatientOverdue{"r", Money::fromReal(30)}));
}

}  // namespace
}  // namespace qiv
