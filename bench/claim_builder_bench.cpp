// The claim builder's load over a patient with 300 completed plan lines (300
// "tp-" charges over 60 service days) and 40 stored claims, half of them
// from before lines carried their charge: the billable sources, the older
// claims' lines found again, the service days, which claim already bills
// each charge, and the estimate of the selected day; against decoding the 40
// claims' lines once. Measured (release, cores 0-1, load about 23 on 15
// cores): 2.02 ms (1.38-2.20), 3.28x the decoding; the goal, < 6 ms and < 8x,
// is about 3 and 2.4 times that.

#include "bench_goal.h"

#include "core/utils/clinic_clock.h"
#include "domain/insurance/claim_builder.h"
#include "domain/insurance/insurance_estimator.h"
#include "domain/procedures/procedure_catalog.h"

namespace qiv::bench {
namespace {

const DateTime kFirstDay = DateTime::local(2024, 1, 6, 9);

struct Patient300 {
  QList<LedgerEntry> ledger;
  QList<TreatmentPlanItem> items;
  QList<InsuranceClaim> claims;
};

Patient300 seed() {
  const QList<DentalProcedure>& procedures = ProcedureCatalog::builtIn().procedures();
  Patient300 p;
  for (int i = 0; i < 300; ++i) {
    const DentalProcedure& proc = procedures[i % procedures.size()];
    TreatmentPlanItem item;
    item.id = QStringLiteral("line-%1").arg(i);
    item.procedureCode = proc.code;
    item.description = proc.nameEn;
    item.fee = Money::fromReal(500 + (i % 13) * 75);
    item.toothNumber = 11 + (i % 8);
    item.status = QStringLiteral("Completed");
    p.items.append(item);
    LedgerEntry charge;
    charge.id = QStringLiteral("tp-") + item.id;
    charge.patientId = QStringLiteral("p1");
    charge.type = QStringLiteral("Charge");
    charge.amount = item.fee;
    charge.date = kFirstDay.add(std::chrono::hours(24 * (i / 5) + i % 5));
    charge.description = proc.nameEn + QStringLiteral(" · #") + QString::number(*item.toothNumber);
    p.ledger.append(charge);
  }
  const ProcedureCatalog& catalog = ProcedureCatalog::builtIn();
  const QList<ClaimSource> sources = ClaimBuilder::billableSources(p.ledger, p.items);
  for (int k = 0; k < 40; ++k) {
    // Claim k bills the five charges of day k; the first twenty from before sources were stored.
    QList<ClaimLine> lines;
    for (int j = 0; j < 5; ++j) {
      ClaimLine line = ClaimBuilder::lineFor(sources[k * 5 + j], catalog);
      if (k < 20) line.source.reset();
      lines.append(line);
    }
    InsuranceClaim c;
    c.id = QStringLiteral("claim-%1").arg(k);
    c.patientId = QStringLiteral("p1");
    c.status = QStringLiteral("submitted");
    c.claimDate = sources[k * 5].charge.date;
    c.dateOfService = ClinicClock::dayOf(sources[k * 5].charge.date);
    c.proceduresList = ClaimBuilder::encodeLines(lines);
    c.payerId = QStringLiteral("dana");
    c.insurerShare = 100;
    p.claims.append(c);
  }
  return p;
}

void claimBuilderLoad() {
  const Patient300 p = seed();
  const ProcedureCatalog& catalog = ProcedureCatalog::builtIn();
  const ContractTerms terms{30, CoverageRule::decode(QStringLiteral(R"([{"code":"D1110","covered":false}])"))};
  const DateTime selected = ClinicClock::dayOf(kFirstDay.add(std::chrono::hours(24 * 50)));
  qsizetype seen = 0;
  // The subject's own result each round: the charges some claim bills, and
  // the selected day's estimate lines.
  MatchCounts loaded;
  const Paired paired = interleave(
      30,
      [&] {
        const QList<ClaimSource> sources = ClaimBuilder::billableSources(p.ledger, p.items);
        const QList<ClaimSourceDay> days = ClaimBuilder::byDay(sources, selected);
        const auto billing = ClaimBuilder::claimsBillingEach(p.claims, catalog, std::nullopt, sources);
        qsizetype billed = 0;
        for (const ClaimSource& s : sources) billed += billing.value(s.id()).isEmpty() ? 0 : 1;
        loaded.add(QStringLiteral("billed"), billed);
        QList<EstimateLine> lines;
        for (const ClaimSource& s : days.front().sources) {
          const ClaimLine line = ClaimBuilder::lineFor(s, catalog);
          lines.append({line.procedure.code, line.procedure.fee});
        }
        loaded.add(QStringLiteral("estimated"), estimateClaim(lines, terms, 5000)->lines.size());
      },
      [&] {
        for (const InsuranceClaim& c : p.claims) seen += ClaimBuilder::decodeLines(c.proceduresList).size();
      });
  // Every one of the 200 billed charges is found, the older claims' too.
  const auto billing = ClaimBuilder::claimsBillingEach(p.claims, catalog, std::nullopt,
                                                       ClaimBuilder::billableSources(p.ledger, p.items));
  if (billing.size() != 200) qFatal("the claims bill %lld charges, not 200", qlonglong(billing.size()));
  if (seen == 0) qFatal("nothing was decoded");
  const bool built =
      loaded.steady() && loaded.of(QStringLiteral("billed")) == 200 && loaded.of(QStringLiteral("estimated")) > 0;
  report({QStringLiteral("claim builder load: 300 charges, 60 days, 40 claims (20 without sources; %1)")
              .arg(loaded.text()),
          millis(paired.subject), millis(paired.baseline), ratioText(paired.ratio),
          QStringLiteral("< 6 ms and < 8x decoding the claims once, 200 charges billed"),
          paired.subject.median < 0.006 && paired.ratio.median < 8 && built});
}
QIV_BENCH_GOAL(claimBuilderLoad);

}  // namespace
}  // namespace qiv::bench
