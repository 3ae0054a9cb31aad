/*
 * Checks how a patient's coverages, payer contracts and earlier claims become one insurance
 * estimate per payer for the open lines of a treatment plan, and how the section widget shows
 * them. In-memory repositories stand in for storage: a test fills their rows, EstimateRig hands
 * out pointers to them, and loadPlanInsuranceBasis reads them through a task. The basis it gives
 * is then asked for estimates on the lines in kLines. The last test puts the same sources behind a
 * real PlanInsuranceEstimate and waits for its load before looking at texts and visibility.
 */
#include "presentation/features/treatment_plan/plan_insurance_estimate.h"

#include "domain/charting/plan_ports.h"
#include "domain/insurance/claim_builder.h"
#include "domain/insurance/insurance_repositories.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QTest>
#include <stdexcept>

namespace qiv {
namespace {

class EstimateCoverages final : public PatientCoverageRepository {
 public:
  QCoro::Task<QList<PatientCoverage>> getForPatient(QString) override { co_return QList<PatientCoverage>(rows); }
  QCoro::Task<QList<PatientCoverage>> getEffectiveForPatient(QString) override {
    // The function is a coroutine, so the throw is kept in the task and comes out where the task
    // is awaited, not at the call. getForPatient has no such switch: a failure set here shows up
    // through the effective coverages alone.
    if (fail) throw std::runtime_error("coverages unreadable");
    co_return QList<PatientCoverage>(rows);
  }
  QCoro::Task<> upsert(PatientCoverage) override { co_return; }
  QCoro::Task<> softDelete(QString) override { co_return; }
  QCoro::Task<bool> restore(QString) override { co_return false; }
  QList<PatientCoverage> rows;
  bool fail = false;
};

class EstimateContracts final : public PayerContractRepository {
 public:
  QCoro::Task<QList<PayerContract>> getAll() override { co_return QList<PayerContract>(rows); }
  QCoro::Task<> upsert(PayerContract) override { co_return; }
  QCoro::Task<> softDelete(QString) override { co_return; }
  QList<PayerContract> rows;
};

class EstimateClaims final : public ClaimRepository {
 public:
  QCoro::Task<QList<InsuranceClaim>> getClaimsForPatient(QString) override {
    if (fail) throw std::runtime_error("claims unreadable");
    co_return QList<InsuranceClaim>(rows);
  }
  std::unique_ptr<ValueWatch<QList<InsuranceClaim>>> watchClaimsForPatient(QString) override { return nullptr; }
  QCoro::Task<QList<InsuranceClaim>> getClaimsWithPayer() override { co_return {}; }
  QCoro::Task<QList<InsuranceClaim>> getClaimsForPayer(QString payer) override {
    // Records who was asked about, so a test can tell which payers had their claims read across
    // patients. The answer stays empty, so these reads add nothing to the amounts.
    payerReads << payer;
    co_return {};
  }
  QCoro::Task<> saveClaim(InsuranceClaim) override { co_return; }
  QCoro::Task<bool> updateClaimStatus(QString, QString, ClaimLedgerChange) override { co_return false; }
  QCoro::Task<> deleteClaim(QString, ClaimLedgerChange) override { co_return; }
  QCoro::Task<bool> restoreClaim(QString) override { co_return false; }
  QList<InsuranceClaim> rows;
  QStringList payerReads;
  bool fail = false;
};

// The share is the patient's part in percent: with 30, fees of 1500 leave the patient 450. No
// annual ceiling is set here, which the first test relies on when it expects no ceilingLeft. The
// name is the payer id in capitals, so payer "a" is expected as "A".
PayerContract estimateContract(const char* payer, double patientShare) {
  PayerContract c;
  c.id = QStringLiteral("k-") + QString::fromLatin1(payer);
  c.payerId = QString::fromLatin1(payer);
  c.payerNameEn = QString::fromLatin1(payer).toUpper();
  c.patientSharePercent = patientShare;
  return c;
}

// The payer id has to equal that of an estimateContract row for the two to be paired. Without a
// member number the coverage still gets an estimate, but no payer-wide claims read.
PatientCoverage estimateCoverage(const char* payer, std::optional<QString> member = std::nullopt) {
  PatientCoverage c;
  c.id = QStringLiteral("c-") + QString::fromLatin1(payer);
  c.patientId = QStringLiteral("p1");
  c.payerId = QString::fromLatin1(payer);
  c.payerNameEn = QString::fromLatin1(payer).toUpper();
  c.memberId = std::move(member);
  return c;
}

// A claim to the payer billing the plan line's charge.
InsuranceClaim claimOf(const char* payer, const char* status, const QString& source) {
  InsuranceClaim c;
  c.id = QStringLiteral("claim-") + QString::fromLatin1(payer);
  c.patientId = QStringLiteral("p1");
  c.payerId = QString::fromLatin1(payer);
  c.status = QString::fromLatin1(status);
  // The source id is what ties the claim line to a plan line. Both lines of the plan have ids of
  // their own, so a claim naming "tp-l1" leaves "tp-l2" in the estimate.
  c.proceduresList = ClaimBuilder::encodeLines({ClaimLine{ClaimProcedure{"D2391", "Filling", 1000, 36}, source}});
  return c;
}

// The patient's standing charges, as the ledger lists them (voided ones left out).
class EstimateLedger final : public LedgerRepository {
 public:
  QCoro::Task<std::vector<LedgerEntry>> getLedgerForPatient(QString) override {
    std::vector<LedgerEntry> out;
    // Each entry carries an id and nothing more, as these tests turn on whether a charge still
    // stands and not on its amount.
    for (const QString& id : standing) {
      LedgerEntry e;
      e.id = id;
      out.push_back(e);
    }
    co_return out;
  }
  std::unique_ptr<ValueWatch<QList<LedgerEntry>>> watchLedgerForPatient(QString) override { return nullptr; }
  QCoro::Task<Money> getPatientBalance(QString) override { co_return Money(); }
  QCoro::Task<> addLedgerEntry(LedgerEntry) override { co_return; }
  QCoro::Task<> deleteLedgerEntry(QString) override { co_return; }
  QCoro::Task<> restoreLedgerEntry(QString) override { co_return; }
  QCoro::Task<QSet<QString>> entryIdsInUse() override { co_return QSet<QString>(); }
  QStringList standing;
};

// Holds the repositories by value and gives out their addresses, so a rig must outlive whatever
// was built from its sources. The ledger is null unless a test sets it; the first test shows that
// a submitted claim then still takes its line out.
struct EstimateRig {
  EstimateCoverages coverages;
  EstimateContracts contracts;
  EstimateClaims claims;
  EstimateLedger* ledger = nullptr;
  PlanInsuranceSources sources() { return {&coverages, &contracts, &claims, nullptr, nullptr, ledger}; }
};

// The fees add up to 1500. With "tp-l1" claimed, 500 is left, so a 30 percent share falls from 450
// to 150.
const QList<EstimateLine> kLines{{QStringLiteral("D2391"), 1000, QStringLiteral("tp-l1")},
                                 {QStringLiteral("D1110"), 500, QStringLiteral("tp-l2")}};

TEST(PlanInsuranceEstimateTest, ALineOnAClaimToOnePayerIsLeftOutOfItsEstimateOnlyUntilTheClaimIsDenied) {
  for (const char* status : {"Submitted", "Denied"}) {
    EstimateRig rig;
    rig.contracts.rows = {estimateContract("a", 30), estimateContract("b", 50)};
    rig.coverages.rows = {estimateCoverage("a", QStringLiteral("12-34")), estimateCoverage("b")};
    rig.claims.rows = {claimOf("a", status, QStringLiteral("tp-l1"))};
    const PlanInsuranceBasis basis = test::runTask(loadPlanInsuranceBasis(rig.sources(), QStringLiteral("p1")));
    // Payer-wide claims are read only for a coverage with a member number.
    EXPECT_EQ(rig.claims.payerReads, QStringList{QStringLiteral("a")});
    const QList<PayerEstimate> estimates = basis.payerEstimates(kLines, false).value();
    // Stops the test here if the count is off, since the checks below index into the list.
    ASSERT_EQ(estimates.size(), 2);
    const bool denied = QString::fromLatin1(status) == u"Denied";
    EXPECT_EQ(estimates[0].payerName, u"A");
    EXPECT_EQ(estimates[0].alreadyClaimedLines, denied ? 0 : 1) << status;
    EXPECT_EQ(estimates[0].estimate.patientTotal, Money::fromReal(denied ? 450 : 150)) << status;
    EXPECT_EQ(estimates[1].alreadyClaimedLines, 0);
    // The claim went to payer "a", so "b" still counts both lines whatever the claim's status: 50
    // percent of 1500 is 750.
    EXPECT_EQ(estimates[1].estimate.patientTotal, Money::fromReal(750));
    // Two contracted coverages: each holds only if billed to that insurer alone.
    EXPECT_TRUE(estimates[0].billedAlone);
    EXPECT_TRUE(estimates[1].billedAlone);
    EXPECT_FALSE(estimates[0].ceilingLeft.has_value()) << "no annual ceiling";
  }
}

TEST(PlanInsuranceEstimateTest, AClaimedChargeVoidedSinceLeavesItsOpenLineInTheEstimate) {
  // (charges standing, lines left out): the undo voided "tp-l1" the claim names.
  const struct {
    QStringList standing;
    // A claimed line counts as claimed while its own charge stands. An empty ledger, or one
    // holding just "tp-l2", puts "tp-l1" back and the patient's part returns from 150 to 450.
    int claimed;
  } cases[] = {{{QStringLiteral("tp-l1")}, 1}, {{}, 0}, {{QStringLiteral("tp-l2")}, 0}};
  for (const auto& c : cases) {
    EstimateLedger ledger;
    ledger.standing = c.standing;
    EstimateRig rig;
    rig.ledger = &ledger;
    rig.contracts.rows = {estimateContract("a", 30)};
    rig.coverages.rows = {estimateCoverage("a")};
    rig.claims.rows = {claimOf("a", "Submitted", QStringLiteral("tp-l1"))};
    const PlanInsuranceBasis basis = test::runTask(loadPlanInsuranceBasis(rig.sources(), QStringLiteral("p1")));
    const QList<PayerEstimate> estimates = basis.payerEstimates(kLines, false).value();
    ASSERT_EQ(estimates.size(), 1);
    EXPECT_EQ(estimates[0].alreadyClaimedLines, c.claimed) << c.standing.join(u',').toStdString();
    EXPECT_EQ(estimates[0].estimate.patientTotal, Money::fromReal(c.claimed ? 150 : 450));
  }
}

TEST(PlanInsuranceEstimateTest, WithoutAContractedCoverageNothingElseIsReadAndNoEstimateIsMade) {
  EstimateRig rig;
  // A coverage without a contract row for its payer makes no pair, so loading has to stop before
  // it reaches the claims.
  rig.coverages.rows = {estimateCoverage("a")};
  rig.claims.fail = true;  // would fail if read
  const PlanInsuranceBasis basis = test::runTask(loadPlanInsuranceBasis(rig.sources(), QStringLiteral("p1")));
  EXPECT_TRUE(basis.pairs.isEmpty());
  // The result must hold a value that is an empty list: having no payer to estimate for is not the
  // same as having no answer.
  EXPECT_TRUE(basis.payerEstimates(kLines, false)->isEmpty());
}

// A read that fails says the estimate is unavailable, and so do open lines
// whose fees add up past what money holds (before, the sum threw out of the
// section's drawing); a patient without contracted coverage shows nothing; an
// estimate shows its caption and card.
TEST(PlanInsuranceEstimateTest, TheSectionSaysAFailedReadAndStaysEmptyWithoutCoverage) {
  struct Case {
    const char* what;
    bool contracted;
    bool fail;
    QStringList first;
    // Cases that name no lines get the usual two; the last case replaces them.
    QList<EstimateLine> lines = kLines;
  };
  const QList<EstimateLine> nearTheTop{{QStringLiteral("D2740"), 5e14, QStringLiteral("tp-l1")},
                                       {QStringLiteral("D2740"), 5e14, QStringLiteral("tp-l2")},
                                       {QStringLiteral("D2740"), 5e14, QStringLiteral("tp-l3")}};
  const QList<Case> cases{
      {"a failed read", true, true, {QStringLiteral("Insurance estimate unavailable")}},
      {"no contracted coverage", false, false, {}},
      {"a contracted coverage", true, false, {QStringLiteral("For the treatment still to do")}},
      {"fees past what money holds", true, false, {QStringLiteral("Insurance estimate unavailable")}, nearTheTop},
  };
  for (const Case& c : cases) {
    EstimateRig rig;
    if (c.contracted) rig.contracts.rows = {estimateContract("a", 30)};
    rig.coverages.rows = {estimateCoverage("a")};
    rig.coverages.fail = c.fail;
    // Declared after the rig, so it is destroyed first and its pointers into the rig stay valid
    // for its whole life.
    PlanInsuranceEstimate section(rig.sources(), QStringLiteral("p1"));
    section.setLocale(QLocale(QLocale::English));
    section.resize(600, 400);
    section.show();
    section.setLines(c.lines);
    ASSERT_TRUE(test::waitUntil([&] { return section.loaded(); })) << c.what;
    // This flag follows the read alone. In the case of fees past what money holds it stays false,
    // though the section shows the same "unavailable" text.
    EXPECT_EQ(section.failed(), c.fail) << c.what;
    // Taking a slice instead of the first element lets an empty section compare equal to an empty
    // list without indexing past its end.
    EXPECT_EQ(section.shownTexts().mid(0, 1), c.first) << c.what;
    EXPECT_EQ(section.isVisible(), !c.first.isEmpty()) << c.what;
    // No open line left: no section at all, whatever was read.
    section.setLines({});
    EXPECT_FALSE(section.isVisible()) << c.what;
  }
}

}  // namespace
}  // namespace qiv
