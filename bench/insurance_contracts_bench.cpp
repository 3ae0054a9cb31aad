// The insurance contracts page opened over 5,000 contracts (a tenth of them
// basic, every third with a default ceiling, every fifth asking for a
// referral, every seventh inactive): read through the contract store, sorted
// by kind and name, listed by its model and painted as cards in columns,
// against a plain read of the same rows. Goal: under 100 ms, every contract
// listed. Before the cards were painted by a delegate the page built a
// widget per contract.
#include "bench_record_lists.h"

#include "data/insurance/offline_payer_contract_repository.h"
#include "data/local/tables/payer_contracts_table.h"
#include "presentation/features/insurance/insurance_contracts_page.h"

#include <chrono>

namespace qiv::bench {
namespace {

constexpr int kContracts = 5000;

void insuranceContractsOpening() {
  RecordListBench bench;
  BenchDevice& device = bench.device;
  const DateTime now = DateTime::now();
  const QString clinic = bench.clinic();
  bench.write([now, clinic](Connection& t) {
    for (int i = 0; i < kContracts; ++i) {
      PayerContractsCompanion row = PayerContractsCompanion::insert(QStringLiteral("contract-%1").arg(i),
                                                                    QStringLiteral("custom:%1").arg(i), clinic, now);
      row.payerNameEn = QStringLiteral("Employees' fund %1").arg(i);
      row.payerNameFa = QStringLiteral("صندوق کارکنان %1").arg(i);
      row.kind = i % 10 == 0 ? QStringLiteral("basic") : QStringLiteral("supplementary");
      row.patientSharePercent = double(i % 40);
      if (i % 3 == 0) row.defaultAnnualCeiling = std::optional<double>(1000000.0 * (1 + i % 50));
      row.requiresReferral = i % 5 == 0;
      row.active = i % 7 != 0;
      t.insert(row);
    }
  });
  OfflinePayerContractRepository contracts(*device.db, *device.engine, device.session, *device.permissions);
  const qsizetype listed = runTask(contracts.getAll(), std::chrono::minutes(2)).size();
  bool steady = listed == kContracts;
  qint64 sink = 0;
  const Paired paired = interleaveSpans(
      9,
      [&] {
        return RecordListBench::secondsToPaintedPage<InsuranceContractsPage>(
            [&contracts] {
              InsuranceContractsDeps deps;
              deps.contracts = &contracts;
              deps.clinicName = [] { return QStringLiteral("Clinic"); };
              return std::make_unique<InsuranceContractsPage>(std::move(deps));
            },
            [](const InsuranceContractsPage& page) { return !page.loading(); },
            [&](const InsuranceContractsPage& page) { steady = steady && page.shownIds().size() == listed; });
      },
      [&] { sink += bench.plainRead(QStringLiteral("SELECT * FROM payer_contracts WHERE deleted = 0")); });
  report({QStringLiteral("insurance contracts page opened over 5,000 contracts (%1 listed)").arg(listed),
          millis(paired.subject), millis(paired.baseline), ratioText(paired.ratio),
          QStringLiteral("< 100 ms, every contract listed"), steady && sink > 0 && paired.subject.median < 0.1});
  bench.stop();
}
QIV_BENCH_GOAL(insuranceContractsOpening);

}  // namespace
}  // namespace qiv::bench
