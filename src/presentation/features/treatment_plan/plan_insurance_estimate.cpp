/*
 * Estimates what each contracted insurer would pay for the open lines of a plan, and shows one
 * card per coverage. loadPlanInsuranceBasis() gathers coverages, contracts and claims into a
 * basis, whose methods then compute the estimates without further reads. The widget starts the
 * first load when it is given lines and loads again when a watched table changes. render() works
 * from the lines, the basis and the failed flag together, so it can run after a change to any of
 * them.
 */
#include "presentation/features/treatment_plan/plan_insurance_estimate.h"

#include "core/errors/app_exception.h"
#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "data/local/database.h"
#include "data/sync/live_tables.h"
#include "domain/insurance/claim_builder.h"
#include "domain/insurance/insurance_codes.h"
#include "domain/insurance/insurance_repositories.h"
#include "domain/patients/patient_records.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/insurance/insurance_estimate_card.h"
#include "uikit/components/themed_label.h"

#include <QEvent>
#include <QPointer>
#include <QSet>
#include <QVBoxLayout>
#include <stdexcept>

namespace qiv {

namespace {

const QString kPlanInsuranceEstimateTag = QStringLiteral("PlanInsurance");

}  // namespace

QString insuranceEstimateUnavailableText(bool fa) {
  return fa ? QStringLiteral("برآورد بیمه در دسترس نیست") : QStringLiteral("Insurance estimate unavailable");
}

// The parameters are taken by value because the coroutine still uses them after it has been
// suspended. The missing-source error reaches the caller at its co_await, where load() turns it
// into the unavailable text.
QCoro::Task<PlanInsuranceBasis> loadPlanInsuranceBasis(PlanInsuranceSources src, QString patientId) {
  if (!src.coverages || !src.contracts || !src.claims)
    throw std::runtime_error("the insurance records are not in this build");
  PlanInsuranceBasis b;
  b.patientId = patientId;
  b.asOf = DateTime::now();
  const QList<PatientCoverage> coverages = co_await src.coverages->getEffectiveForPatient(patientId);
  const QList<PayerContract> contracts = co_await src.contracts->getAll();
  b.pairs = contractedPairs(coverages, contracts, b.asOf);
  // With no contracted coverage there is nothing to estimate, so the claim, ledger and family
  // reads are skipped and those fields keep their defaults.
  if (b.pairs.isEmpty()) co_return b;
  b.patientClaims = co_await src.claims->getClaimsForPatient(patientId);
  if (src.ledger) {
    QSet<QString> standing;
    for (const LedgerEntry& e : co_await src.ledger->getLedgerForPatient(patientId)) standing.insert(e.id);
    b.standingCharges = std::move(standing);
  }
  // Starts with the patient's own claims, so the loop below skips the patient to avoid counting
  // them twice. With 2 own claims and 3 of another member the list holds 5. Without a family
  // coverage or a household it stays at the patient's own.
  b.householdClaims = b.patientClaims;
  const bool family = std::any_of(b.pairs.begin(), b.pairs.end(),
                                  [](const CoverageContractPair& p) { return p.coverage.coversFamily; });
  if (family && src.patients) {
    const std::optional<Patient> patient = co_await src.patients->getPatientById(patientId);
    const std::optional<QString> household = patient ? patient->familyId : std::nullopt;
    if (household && !household->isEmpty()) {
      for (const Patient& member : co_await src.patients->getPatientsByFamily(*household))
        if (member.id != patientId) b.householdClaims += co_await src.claims->getClaimsForPatient(member.id);
      if (src.families) {
        try {
          const std::optional<Family> f = co_await src.families->getFamily(*household);
          if (f) b.familyHeadId = f->headOfHouseholdPatientId;
        } catch (const std::exception& e) {
          AppLogger::warning(kPlanInsuranceEstimateTag, QStringLiteral("family head read failed: ") + errorLogText(e));
        }
      }
    }
  }
  // Two coverages of the same payer need only one read, hence the contains() check. A coverage
  // whose member number gives an empty key is passed over, and payerClaims.value() later yields an
  // empty list for a payer not read.
  for (const CoverageContractPair& pair : b.pairs) {
    const QString payer = pair.coverage.payerId;
    if (memberNumberKey(pair.coverage.memberId).isEmpty() || b.payerClaims.contains(payer)) continue;
    b.payerClaims.insert(payer, co_await src.claims->getClaimsForPayer(payer));
  }
  QList<PatientCoverage> active;
  for (const PatientCoverage& c : coverages)
    if (c.active) active.append(c);
  b.activeCoverages = active;
  b.calendar = clinicPolicyCalendar();
  co_return b;
}

// No lines gives an empty list, which is not the same as none: a single coverage that cannot be
// estimated makes the whole result none, so a partial set is never returned.
std::optional<QList<PayerEstimate>> PlanInsuranceBasis::payerEstimates(const QList<EstimateLine>& lines,
                                                                       bool fa) const {
  QList<PayerEstimate> out;
  if (lines.isEmpty()) return out;
  for (const CoverageContractPair& pair : pairs) {
    auto e = payerEstimate(pair, lines, fa);
    if (!e) return std::nullopt;
    out.append(std::move(*e));
  }
  return out;
}

// Lines already billed to this payer are left out first. If 1 of 3 lines is named by a claim that
// was not denied, 2 are estimated and alreadyClaimedLines is 1. A line without a source id cannot
// be matched and is kept. Claims to other payers do not count here.
std::optional<PayerEstimate> PlanInsuranceBasis::payerEstimate(const CoverageContractPair& pair,
                                                               const QList<EstimateLine>& lines, bool fa) const {
  QSet<QString> claimed;
  for (const InsuranceClaim& claim : patientClaims)
    if (claim.payerId == pair.coverage.payerId && ClaimStatus::normalize(claim.status) != u"denied")
      claimed.unite(ClaimBuilder::sourceIdsOf(claim));
  // A voided charge bills nothing: its line, open again, is estimated anew.
  if (standingCharges) claimed.intersect(*standingCharges);
  QList<EstimateLine> kept;
  for (const EstimateLine& line : lines)
    if (!line.sourceId || !claimed.contains(*line.sourceId)) kept.append(line);
  PayerEstimate e;
  e.payerName = pair.coverage.nameFor(fa);
  e.ceilingLeft = ceilingLeft(pair.coverage, asOf);
  const auto estimate = estimateClaim(kept, ContractTerms::fromContract(pair.contract),
                                      e.ceilingLeft ? std::optional<double>(e.ceilingLeft->toReal()) : std::nullopt);
  if (!estimate) return std::nullopt;
  e.estimate = *estimate;
  e.alreadyClaimedLines = int(lines.size() - kept.size());
  e.billedAlone = pairs.size() > 1;
  return e;
}

// None means the coverage has no annual ceiling, not that nothing is left of it.
std::optional<Money> PlanInsuranceBasis::ceilingLeft(const PatientCoverage& coverage, const DateTime& at) const {
  if (!coverage.annualCeiling) return std::nullopt;
  return remainingCeiling(at, calendar, claimsFor(coverage), coverage, payerClaims.value(coverage.payerId),
                          soleOfInsurer(coverage));
}

const QList<InsuranceClaim>& PlanInsuranceBasis::claimsFor(const PatientCoverage& coverage) const {
  return sharedWithHousehold(coverage) ? householdClaims : patientClaims;
}

// Decides whose claims use up the ceiling. A family coverage held by another patient is shared by
// that fact alone; one held by this patient depends on who heads the household.
bool PlanInsuranceBasis::sharedWithHousehold(const PatientCoverage& coverage) const {
  if (!coverage.coversFamily) return false;
  if (coverage.patientId == patientId) return familyPolicyReachesHousehold(familyHeadId, patientId);
  return true;
}

// Exactly one active coverage of the payer must be found: two give false, and so does zero. The
// contracted pairs are counted only when the list of active coverages is unset or empty.
bool PlanInsuranceBasis::soleOfInsurer(const PatientCoverage& coverage) const {
  if (coverage.patientId != patientId) return false;
  int count = 0;
  if (activeCoverages && !activeCoverages->isEmpty()) {
    for (const PatientCoverage& c : *activeCoverages)
      if (c.active && c.payerId == coverage.payerId) ++count;
  } else {
    for (const CoverageContractPair& p : pairs)
      if (p.coverage.active && p.coverage.payerId == coverage.payerId) ++count;
  }
  return count == 1;
}

PlanInsuranceEstimate::PlanInsuranceEstimate(PlanInsuranceSources sources, QString patientId, QWidget* parent)
    : QWidget(parent), sources_(sources), patientId_(std::move(patientId)) {
  setObjectName(QStringLiteral("plan-estimate"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(8);
  caption_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted, this);
  caption_->setObjectName(QStringLiteral("plan-estimate:caption"));
  column_->addWidget(caption_);
  unavailable_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted, this);
  unavailable_->setObjectName(QStringLiteral("plan-estimate:unavailable"));
  column_->addWidget(unavailable_);
  cards_ = new QWidget(this);
  cardsColumn_ = new QVBoxLayout(cards_);
  cardsColumn_->setContentsMargins(0, 0, 0, 0);
  cardsColumn_->setSpacing(12);
  column_->addWidget(cards_);
  // Tables are watched only when a database is given; otherwise the basis is read once, at the
  // first setLines().
  live_ = new LiveTables(this);
  if (sources_.db)
    live_->watchTables(
        sources_.db,
        [](Database&) {
          return QStringList{QStringLiteral("patient_coverages"), QStringLiteral("payer_contracts"),
                             QStringLiteral("insurance_claims"),  QStringLiteral("patients"),
                             QStringLiteral("families"),          QStringLiteral("ledger_entries")};
        },
        [this] {
          // Nothing is shown before the first lines came.
          if (started_) startDetached(load(), kPlanInsuranceEstimateTag, QStringLiteral("read the changed basis"));
        });
  hide();
}

// live_ is a child object that Qt would delete only after this class's members are gone, so it is
// stopped here while they still exist.
PlanInsuranceEstimate::~PlanInsuranceEstimate() { live_->dispose(); }

// Only the first call starts a read; later ones redraw from the basis already held. Until that
// read ends, render() finds no basis and keeps the widget hidden.
void PlanInsuranceEstimate::setLines(QList<EstimateLine> lines) {
  lines_ = std::move(lines);
  if (!started_) {
    started_ = true;
    startDetached(load(), kPlanInsuranceEstimateTag, QStringLiteral("read the insurance basis"));
  }
  render();
}

// A newer load makes older ones void. If load 1 is still waiting when a table change starts load
// 2, loads_ is 2 and load 1 returns without storing its result or its failure. self is tested
// first, since the widget may be gone after the wait. A later success clears failed_, so the cards
// come back.
QCoro::Task<> PlanInsuranceEstimate::load() {
  QPointer<PlanInsuranceEstimate> self(this);
  const int mine = ++loads_;
  try {
    PlanInsuranceBasis basis = co_await loadPlanInsuranceBasis(sources_, patientId_);
    if (!self || mine != loads_) co_return;
    basis_ = std::move(basis);
    failed_ = false;
  } catch (const std::exception& e) {
    if (!self || mine != loads_) co_return;
    AppLogger::warning(kPlanInsuranceEstimateTag, QStringLiteral("insurance estimate unread: ") + errorLogText(e));
    failed_ = true;
  }
  render();
}

void PlanInsuranceEstimate::render() {
  const bool fa = AppDate::isFa(this);
  shown_.clear();
  // none covers a basis not read yet, no contracted coverage and no lines; it also guards the use
  // of basis_ in the next statement.
  const bool none = !basis_ || basis_->pairs.isEmpty() || lines_.isEmpty();
  const auto estimates = failed_ || none ? std::optional<QList<PayerEstimate>>() : basis_->payerEstimates(lines_, fa);
  // A failed read, or fees that add up past what money holds, leave no split to show.
  if (failed_ || (!none && !estimates)) {
    caption_->hide();
    cards_->hide();
    unavailable_->setText(insuranceEstimateUnavailableText(fa));
    unavailable_->show();
    // Without lines there is nothing to estimate, so even a failure stays hidden.
    setVisible(!lines_.isEmpty());
    return;
  }
  unavailable_->hide();
  if (none) {
    hide();
    return;
  }
  shown_ = *estimates;
  caption_->setText(fa ? QStringLiteral("برای درمان‌هایی که هنوز انجام نشده‌اند")
                       : QStringLiteral("For the treatment still to do"));
  caption_->show();
  while (cardsColumn_->count() < shown_.size()) cardsColumn_->addWidget(new InsuranceEstimateCard(cards_));
  // Cards are reused, and only the surplus at the end is removed. takeAt() hands over the layout
  // item but not its widget, so each is freed on its own. The layout must hold nothing but
  // estimate cards, as the casts here and in shownTexts() rely on it.
  while (cardsColumn_->count() > shown_.size()) {
    QLayoutItem* item = cardsColumn_->takeAt(cardsColumn_->count() - 1);
    item->widget()->deleteLater();
    delete item;
  }
  for (int i = 0; i < shown_.size(); ++i) {
    PayerEstimate e = shown_[i];
    e.billedAlone = e.billedAlone || shown_.size() > 1;
    static_cast<InsuranceEstimateCard*>(cardsColumn_->itemAt(i)->widget())->setEstimate(e);
  }
  cards_->show();
  show();
}

// isHidden() asks whether the widget itself was hidden, so the texts are also given while the page
// around it is not on screen.
QStringList PlanInsuranceEstimate::shownTexts() const {
  QStringList out;
  if (isHidden()) return out;
  if (!unavailable_->isHidden()) return {unavailable_->text()};
  out << caption_->text();
  for (int i = 0; i < cardsColumn_->count(); ++i)
    out += static_cast<InsuranceEstimateCard*>(cardsColumn_->itemAt(i)->widget())->shownTexts();
  return out;
}

// The estimates are computed again, not just the labels, because payer names are chosen by
// language.
void PlanInsuranceEstimate::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange) render();
}

}  // namespace qiv
