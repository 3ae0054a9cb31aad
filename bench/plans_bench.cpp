// Treatment plans: a pulled page of 500 plan lines applied while two plan
// pages follow the patient's plan changes, against the same pull with no one
// following; and the plans page's load of 20 plans of 30 lines through the
// plan state holder, against one plain read of the same rows.

#include "bench_goal.h"
#include "bench_patients.h"

#include "data/charting/permissions_chart_rights.h"
#include "data/local/connection.h"
#include "data/local/tables/treatment_plan_items_table.h"
#include "data/local/tables/treatment_plans_table.h"
#include "data/plans/offline_treatment_plan_repository.h"
#include "data/stock/offline_inventory_repository.h"
#include "data/stock/offline_inventory_transaction_repository.h"
#include "data/stock/offline_material_stock_service.h"
#include "data/stock/offline_treatment_material_repository.h"
#include "presentation/features/treatment_plan/treatment_plan_bloc.h"

namespace qiv::bench {
namespace {

const QString kPatient = QStringLiteral("plan-patient");

// The pulled page: every line of the patient's plans with a new fee and stamp.
std::vector<Json> pulledPage(int round, int plans, int lines) {
  std::vector<Json> rows;
  const QString stamp = DateTime::utc(2030, 1, 1).add(std::chrono::seconds(round)).toIso8601String();
  for (int p = 0; p < plans; ++p)
    for (int l = 0; l < lines; ++l)
      rows.push_back(Json{{"id", QStringLiteral("plan-%1-l%2").arg(p).arg(l).toStdString()},
                          {"plan_id", QStringLiteral("plan-%1").arg(p).toStdString()},
                          {"procedure_code", "D2391"},
                          {"description", "Composite filling — one surface"},
                          {"fee", 1000 + round},
                          {"sequence_order", l},
                          {"clinic_id", "clinic-bench"},
                          {"updated_at", stamp.toStdString()}});
  return rows;
}

void applyPage(BenchDevice& device, const std::vector<Json>& rows) {
  auto handler = device.engine->handlerFor(QStringLiteral("treatment_plan_items"));
  device.run([handler, rows](Connection& c) {
    c.transaction([&](Connection& t) {
      for (const Json& row : rows) handler->applyRow(t, row);
    });
    return 0;
  });
}

void pullWithPlanPagesOpen() {
  BenchDevice device;
  OfflineTreatmentPlanRepository plans(*device.db, *device.engine, device.session, *device.permissions);
  device.fillTreatmentPlans(kPatient, QStringLiteral("plan"), 10, 50);
  int round = 0;
  int rounds = 0;
  int pagesToldOnce = 0;  // over the rounds, the pages that had exactly one notice
  const Paired paired = interleave(
      15,
      [&] {
        // Two plan pages follow the patient; each tells one notice for the page.
        auto first = plans.watchPlanChanges(kPatient);
        auto second = plans.watchPlanChanges(kPatient);
        int gotFirst = 0, gotSecond = 0;
        QObject::connect(first.get(), &PlanChangeWatch::changed, [&] { ++gotFirst; });
        QObject::connect(second.get(), &PlanChangeWatch::changed, [&] { ++gotSecond; });
        // Their first look at the rows gives no notice.
        device.run([](Connection&) { return 0; });
        QCoreApplication::processEvents();
        applyPage(device, pulledPage(++round, 10, 50));
        if (!spinUntil([&] { return gotFirst >= 1 && gotSecond >= 1; })) qFatal("a plan page missed the pulled page");
        // A second notice of the same page would come from what is queued now.
        device.run([](Connection&) { return 0; });
        QCoreApplication::processEvents();
        ++rounds;
        pagesToldOnce += (gotFirst == 1 ? 1 : 0) + (gotSecond == 1 ? 1 : 0);
      },
      [&] { applyPage(device, pulledPage(++round, 10, 50)); });
  const bool oneEach = rounds > 0 && pagesToldOnce == 2 * rounds;
  if (!oneEach) qWarning("plan pages: %d of %d told once", pagesToldOnce, 2 * rounds);
  report({QStringLiteral("a pulled page of 500 plan lines with two plan pages open"), millis(paired.subject),
          millis(paired.baseline), ratioText(paired.ratio),
          QStringLiteral("one notice per page per pull, < 2x the pull alone"), oneEach && paired.ratio.median < 2});
}
QIV_BENCH_GOAL(pullWithPlanPagesOpen);

void plansPageLoad() {
  BenchDevice device;
  OfflineTreatmentPlanRepository plans(*device.db, *device.engine, device.session, *device.permissions);
  OfflineInventoryRepository items(*device.db, *device.engine, device.session);
  OfflineInventoryTransactionRepository moves(*device.db, *device.engine, device.session);
  OfflineTreatmentMaterialRepository materials(*device.db, *device.engine, device.session, {{}, &items});
  OfflineMaterialStockService stock(*device.db, *device.engine, device.session,
                                    [] { return ProcedureCatalog::builtIn(); });
  PermissionsChartRights rights(*device.db, *device.permissions);
  device.fillTreatmentPlans(kPatient, QStringLiteral("plan"), 20, 30);
  // Each load shows the 20 plans, the expanded one with its 30 lines.
  bool everyLoadWhole = true;
  qint64 plain = 0;
  const Paired paired = interleave(
      15,
      [&] {
        TreatmentPlanBloc bloc({plans, materials, stock, rights, nullptr, {}, {}});
        bloc.load(kPatient, QStringLiteral("plan-3"));
        if (!spinUntil([&] { return bloc.state().loaded(); })) qFatal("the plans page never loaded");
        Money total;
        for (const auto& [id, value] : bloc.state().planValues.asKeyValueRange()) total += value.total;
        everyLoadWhole = everyLoadWhole && bloc.state().plans.size() == 20u && bloc.state().items.size() == 30u &&
                         bloc.state().planValues.size() == 20 && !total.isZero();
      },
      [&] {
        plain = device.run([](Connection& c) {
          qint64 n = 0;
          c.query(QStringLiteral("SELECT p.id, i.id, i.fee, i.status, i.acceptance FROM treatment_plans p JOIN "
                                 "treatment_plan_items i ON i.plan_id = p.id WHERE p.patient_id = ? AND p.deleted = 0 "
                                 "AND i.deleted = 0"),
                  {kPatient}, [&n](const ResultRow&) { ++n; });
          return n;
        });
      });
  if (!everyLoadWhole) qFatal("a load of the plans page missed plans or lines");
  if (plain != 20 * 30) qFatal("the plain read missed rows");
  report({QStringLiteral("plans page load, 20 plans of 30 lines"), millis(paired.subject), millis(paired.baseline),
          ratioText(paired.ratio), QStringLiteral("< 50 ms and < 25x one plain read of the rows"),
          paired.subject.median < 0.050 && paired.ratio.median < 25});
}
QIV_BENCH_GOAL(plansPageLoad);

}  // namespace
}  // namespace qiv::bench
