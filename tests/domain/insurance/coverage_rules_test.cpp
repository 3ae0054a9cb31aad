/*
 * Checks three coverage decisions on small hand-built records: which coverage earns the badge,
 * which coverages apply to a patient, and when an expiry date has passed. The two builders fill in
 * the fields the rules are tested on, and the tests then compare ids rather than whole records, so
 * ids must differ within a case. List order matters, because the tie row and the expected id lists
 * depend on it.
 */
#include "domain/insurance/coverage_rules.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

PatientCoverage cover(const QString& id, const QString& patient, const QString& payer, const QString& kind,
                      bool active = true, bool family = false) {
  PatientCoverage c;
  c.id = id;
  c.patientId = patient;
  c.payerId = payer;
  c.kind = kind;
  c.active = active;
  c.coversFamily = family;
  return c;
}

// The contract id is derived from the payer, "k-y" for "y", so two contracts built for one payer
// would share an id.
PayerContract contract(const QString& payer, bool active = true) {
  PayerContract k;
  k.id = "k-" + payer;
  k.payerId = payer;
  k.active = active;
  return k;
}

TEST(CoverageBadgeTest, TheBestActiveCoverageWins) {
  struct Case {
    const char* name;
    QList<PatientCoverage> coverages;
    QList<PayerContract> contracts;
    std::optional<QString> badge;
    bool hasContract;
  };
  const Case cases[] = {
      {"none active", {cover("c1", "p", "x", "basic", false)}, {}, {}, false},
      {"supplementary beats basic",
       {cover("c1", "p", "x", "basic"), cover("c2", "p", "y", "supplementary")},
       {},
       "c2",
       false},
      {"a contract beats supplementary",
       {cover("c1", "p", "x", "supplementary"), cover("c2", "p", "y", "basic")},
       {contract("y")},
       "c2",
       true},
      {"an inactive contract counts nothing",
       {cover("c1", "p", "x", "supplementary"), cover("c2", "p", "y", "basic")},
       {contract("y", false)},
       "c1",
       false},
      {"the first wins a tie", {cover("c1", "p", "x", "basic"), cover("c2", "p", "y", "basic")}, {}, "c1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto badge = coverageBadgeFor(c.coverages, c.contracts);
    // A mismatch here ends the whole test, so the rows after it do not run.
    ASSERT_EQ(badge.has_value(), c.badge.has_value());
    // Both sides are empty at this point, and reading the badge below would dereference an empty
    // optional.
    if (!badge) continue;
    EXPECT_EQ(badge->coverage.id, *c.badge);
    EXPECT_EQ(badge->hasContract, c.hasContract);
  }
}

TEST(EffectiveCoveragesTest, OwnCoveragesAndTheHouseholdHeadsFamilyCover) {
  const QList<PatientCoverage> all{cover("own", "kid", "x", "basic"), cover("head", "mum", "y", "basic", true, true),
                                   cover("notHead", "dad", "z", "basic", true, true),
                                   cover("single", "mum", "w", "basic", true, false)};
  // Only "mum" heads a family, so the family flag on dad's coverage does not bring it to the kid.
  const HeadFamilyOf heads = [](const QString& holder) -> std::optional<QString> {
    if (holder == "mum") return QStringLiteral("fam1");
    return std::nullopt;
  };
  QStringList ids;
  for (const PatientCoverage& c : effectiveCoverages(all, QStringLiteral("fam1"), heads, "kid")) ids.append(c.id);
  // "head" qualifies because its holder heads fam1 and it covers the family; "single" has the same
  // holder but lacks the family flag.
  EXPECT_EQ(ids, (QStringList{"own", "head"}));
  ids.clear();
  // Without a family id there is no head to match, which leaves the kid's own coverage.
  for (const PatientCoverage& c : effectiveCoverages(all, std::nullopt, heads, "kid")) ids.append(c.id);
  EXPECT_EQ(ids, (QStringList{"own"}));
}

TEST(CoverageExpiryTest, ExpiredOnlyBeforeTheDay) {
  const DateTime day = DateTime::local(2026, 12, 18);
  EXPECT_FALSE(CoverageExpiry::isExpired(std::nullopt, day));
  EXPECT_FALSE(CoverageExpiry::isExpired(DateTime::local(2026, 12, 18), day));
  EXPECT_TRUE(CoverageExpiry::isExpired(DateTime::local(2026, 12, 17), day));
  EXPECT_FALSE(CoverageExpiry::isExpired(DateTime::local(2026, 12, 19), day));
}

}  // namespace
}  // namespace qiv
