// The claim builder page's refresh after a keystroke, for a patient with 300
// charged plan lines over 60 service days and 40 stored claims (half from
// before lines carried their charge), with a contracted coverage selected
// and one day's five charges on the claim: the payer entries, the estimate,
// the lines and the 360 rows of charged work worked out again and laid into
// the page. Against a plain pass over the patient's lines (each charge's
// claim line, name and amount text once). Goal: under 2 ms, about three
// times the 0.72 ms of the pinned release run it was set from.

#include "bench_goal.h"

#include "core/utils/clinic_clock.h"
#include "data/session/clinic_config.h"
#include "domain/insurance/claim_builder.h"
#include "presentation/features/claim/claim_builder_page.h"

#include <QApplication>

namespace qiv::bench {
namespace {

const DateTime kPageFirstDay = DateTime::local(2024, 1, 6, 9);

ClaimBuilderLoaded pagePatient() {
  const QList<DentalProcedure>& procedures = ProcedureCatalog::builtIn().procedures();
  QList<LedgerEntry> ledger;
  QList<TreatmentPlanItem> items;
  for (int i = 0; i < 300; ++i) {
    const DentalProcedure& proc = procedures[i % procedures.size()];
    TreatmentPlanItem item;
    item.id = QStringLiteral("line-%1").arg(i);
    item.procedureCode = proc.code;
    item.description = proc.nameEn;
    item.fee = Money::fromReal(500 + (i % 13) * 75);
    item.toothNumber = 11 + (i % 8);
    item.status = QStringLiteral("Completed");
    items.append(item);
    LedgerEntry charge;
    charge.id = QStringLiteral("tp-") + item.id;
    charge.patientId = QStringLiteral("p1");
    charge.type = QStringLiteral("Charge");
    charge.amount = item.fee;
    charge.date = kPageFirstDay.add(std::chrono::hours(24 * (i / 5) + i % 5));
    charge.description = proc.nameEn + QStringLiteral(" · #") + QString::number(*item.toothNumber);
    ledger.append(charge);
  }
  ClaimBuilderLoaded l;
  l.sources = ClaimBuilder::billableSources(ledger, items);
  const ProcedureCatalog& catalog = ProcedureCatalog::builtIn();
  for (int k = 0; k < 40; ++k) {
    QList<ClaimLine> lines;
    for (int j = 0; j < 5; ++j) {
      ClaimLine line = ClaimBuilder::lineFor(l.sources[k * 5 + j], catalog);
      if (k < 20) line.source.reset();
      lines.append(line);
    }
    InsuranceClaim c;
    c.id = QStringLiteral("claim-%1").arg(k);
    c.patientId = QStringLiteral("p1");
    c.status = QStringLiteral("submitted");
    c.claimDate = l.sources[k * 5].charge.date;
    c.dateOfService = ClinicClock::dayOf(l.sources[k * 5].charge.date);
    c.proceduresList = ClaimBuilder::encodeLines(lines);
    c.payerId = QStringLiteral("tamin");
    c.memberId = QStringLiteral("12-34");
    c.insurerShare = 100;
    l.patientClaims.append(c);
  }
  l.householdClaims = l.patientClaims;
  PatientCoverage coverage;
  coverage.id = QStringLiteral("cov-1");
  coverage.patientId = QStringLiteral("p1");
  coverage.payerId = QStringLiteral("tamin");
  coverage.payerNameEn = QStringLiteral("Social Security");
  coverage.memberId = QStringLiteral("12-34");
  coverage.annualCeiling = 50000;
  l.coverages = {coverage};
  l.claimsByPayer.insert(QStringLiteral("tamin"), l.patientClaims);
  PayerContract contract;
  contract.id = QStringLiteral("k-1");
  contract.payerId = QStringLiteral("tamin");
  contract.patientSharePercent = 30;
  contract.coverageRules = QStringLiteral(R"([{"code":"D1110","covered":false}])");
  l.contracts = {contract};
  return l;
}

void claimBuilderPageRefresh() {
  const ClaimBuilderLoaded loaded = pagePatient();
  ClaimBuilderDeps deps;
  deps.catalog = ProcedureCatalog::builtIn();
  deps.load = [loaded](QString, std::optional<InsuranceClaim>) -> QCoro::Task<ClaimBuilderLoaded> {
    co_return ClaimBuilderLoaded(loaded);
  };
  deps.finish = [](QWidget*, std::optional<InsuranceClaim>) {};
  ClaimBuilderPage page(QStringLiteral("p1"), std::nullopt, deps);
  page.resize(1100, 900);
  page.show();
  while (page.form().loading()) QApplication::processEvents();
  page.choosePayer(QStringLiteral("cov:cov-1"));
  for (int j = 0; j < 5; ++j) page.addSource(loaded.sources[250 + j].id());
  QApplication::processEvents();
  if (page.form().lines().size() != 5 || !page.form().estimate() || page.sourceModel()->rowCount() != 360)
    qFatal("the page is not set up: %lld lines, %d rows", qlonglong(page.form().lines().size()),
           page.sourceModel()->rowCount());

  const ProcedureCatalog& catalog = ProcedureCatalog::builtIn();
  const ClinicConfig& config = ClinicConfig::instance();
  int typed = 0;
  qsizetype seen = 0;
  const Paired paired = interleave(
      40,
      [&] {
        // One keystroke in the approved amount: what the field's change runs.
        page.form().referralCap = QString::number(1000 + (typed++ % 9) * 100);
        page.refresh();
        seen += page.sourceModel()->rowCount();
      },
      [&] {
        for (const ClaimSource& s : loaded.sources) {
          const ClaimLine line = ClaimBuilder::lineFor(s, catalog);
          seen += catalog.displayName(line.procedure.code, false, line.procedure.description).size();
          seen += config.money(false, s.charge.amount.toReal()).size();
        }
      });
  if (seen == 0) qFatal("nothing was built");
  if (!page.form().estimate() || !page.form().estimate()->referralLimited)
    qFatal("the approved amount did not reach the estimate");
  report({QStringLiteral("claim builder page refresh: 300 charges, 60 days, 40 claims, 5 lines on the claim"),
          millis(paired.subject), millis(paired.baseline), ratioText(paired.ratio), QStringLiteral("< 2 ms"),
          paired.subject.median < 0.002});
}
QIV_BENCH_GOAL(claimBuilderPageRefresh);

}  // namespace
}  // namespace qiv::bench
