#pragma once

#include "domain/entities/ledger_entry.h"
#include "domain/insurance/insurance_estimator.h"
#include "domain/insurance/payer_estimate.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QWidget>
#include <optional>

class QVBoxLayout;

namespace qiv {

class ClaimRepository;
class Database;
class FamilyRepository;
class LedgerRepository;
class LiveTables;
class PatientCoverageRepository;
class PatientRepository;
class PayerContractRepository;
class ThemedLabel;

// Where the basis is read from; a build without coverages or contracts has no estimate to give.
struct PlanInsuranceSources {
  PatientCoverageRepository* coverages = nullptr;
  PayerContractRepository* contracts = nullptr;
  ClaimRepository* claims = nullptr;
  PatientRepository* patients = nullptr;
  FamilyRepository* families = nullptr;
  // The patient's standing charges: a claim line counts as billing a plan
  // line only while the charge it names stands (none: every claim line counts).
  LedgerRepository* ledger = nullptr;
  // Its changes of what the basis is read from (a pull, another window) read
  // the shown estimate's basis again; none: it is read once.
  Database* db = nullptr;
};

// What the estimates of one patient's plan stand on, read once.
struct PlanInsuranceBasis {
  QList<CoverageContractPair> pairs;
  QList<InsuranceClaim> householdClaims;
  QList<InsuranceClaim> patientClaims;
  QString patientId;
  std::optional<QString> familyHeadId;
  std::optional<QList<PatientCoverage>> activeCoverages;
  QHash<QString, QList<InsuranceClaim>> payerClaims;
  // The ids of the patient's charges that stand; none when not read.
  std::optional<QSet<QString>> standingCharges;
  DateTime asOf;
  PolicyCalendar calendar = PolicyCalendar::gregorian;

  // One estimate per contracted coverage, in order; empty without lines; none
  // when the lines' fees are beyond what an estimate can add up (estimateClaim).
  std::optional<QList<PayerEstimate>> payerEstimates(const QList<EstimateLine>& lines, bool fa) const;
  std::optional<Money> ceilingLeft(const PatientCoverage& coverage, const DateTime& asOf) const;
  const QList<InsuranceClaim>& claimsFor(const PatientCoverage& coverage) const;
  bool soleOfInsurer(const PatientCoverage& coverage) const;
  bool sharedWithHousehold(const PatientCoverage& coverage) const;

 private:
  std::optional<PayerEstimate> payerEstimate(const CoverageContractPair& pair, const QList<EstimateLine>& lines,
                                             bool fa) const;
};

// Reads the basis, one read after another; fails with the first failed read
// but the household head's, which is logged and left out.
QCoro::Task<PlanInsuranceBasis> loadPlanInsuranceBasis(PlanInsuranceSources sources, QString patientId);

// The line a plan shows, and its document prints, when the estimate could not be read.
QString insuranceEstimateUnavailableText(bool fa);

// "For the treatment still to do": one estimate card per contracted coverage
// of the patient. The coverages and claims are read when first shown and
// again when they change in the store; the lines are taken anew at every
// drawing. A failed read says the estimate
// is unavailable instead of falling silent, which would read as "no
// contracted coverage".
class PlanInsuranceEstimate : public QWidget {
  Q_OBJECT
 public:
  PlanInsuranceEstimate(PlanInsuranceSources sources, QString patientId, QWidget* parent = nullptr);
  ~PlanInsuranceEstimate() override;

  void setLines(QList<EstimateLine> lines);
  bool loaded() const { return basis_.has_value() || failed_; }
  bool failed() const { return failed_; }
  const QList<PayerEstimate>& shown() const { return shown_; }
  // The texts shown, top to bottom (caption, each card's texts), or the unavailable line.
  QStringList shownTexts() const;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  QCoro::Task<> load();
  void render();

  PlanInsuranceSources sources_;
  QString patientId_;
  QList<EstimateLine> lines_;
  LiveTables* live_;
  std::optional<PlanInsuranceBasis> basis_;
  int loads_ = 0;
  bool started_ = false;
  bool failed_ = false;
  QList<PayerEstimate> shown_;
  QVBoxLayout* column_;
  ThemedLabel* caption_;
  ThemedLabel* unavailable_;
  QWidget* cards_;
  QVBoxLayout* cardsColumn_;
};

}  // namespace qiv
