#include "domain/ledger/ar_aging.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

const DateTime kAgingAsOf = DateTime::utc(2026, 12, 18, 12);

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
    const Money buckets[] = {aged[0].current, aged[0].days31to60, aged[0].days61to90, aged[0].over90};
    for (int b = 0; b < 4; ++b) EXPECT_EQ(buckets[b], b == c.bucket ? Money::fromReal(10) : Money()) << b;
  }
}

TEST(ArAgingTest, CreditsPayTheOldestChargesFirst) {
  const QList<ArLedgerEntry> entries{arEntry("p", "Charge", 100, 10), arEntry("p", "Charge", 100, 100),
                                     arEntry("p", "Payment", 150, 5), arEntry("q", "Charge", 0.005, 100),
                                     arEntry("r", "Charge", -20, 50), arEntry("r", "Charge", 50, 70)};
  const auto residues = arResidues(entries, kAgingAsOf);
  ASSERT_EQ(residues.size(), 2);
  EXPECT_EQ(residues[0], (ArResidue{"p", Money::fromReal(50), 10}));
  EXPECT_EQ(residues[1], (ArResidue{"r", Money::fromReal(30), 70}));  // a negative charge is a credit
  const auto overdue = overdueByPatient(entries, kAgingAsOf, 60);
  ASSERT_EQ(overdue.size(), 1);
  EXPECT_EQ(overdue[0], (ArPatientOverdue{"r", Money::fromReal(30)}));
}

}  // namespace
}  // namespace qiv
