// The plans page: opening it for a patient with 20 plans of 30 lines and a
// chart history of 2,000 records, through the page the router builds (its
// state holder, the list of plan cards), against a plain read of the same
// plan rows and chart records in the same run; and the plan body's redraw
// after a line write (the new state drawn and painted), against painting the
// same body unchanged: one frame at most.

#include "bench_goal.h"
#include "bench_patients.h"

#include "data/charting/offline_clinical_record_repository.h"
#include "data/charting/permissions_chart_rights.h"
#include "data/local/connection.h"
#include "data/local/tables/clinical_records_table.h"
#include "data/local/tables/treatment_plan_items_table.h"
#include "data/local/tables/treatment_plans_table.h"
#include "data/plans/offline_treatment_plan_repository.h"
#include "data/stock/offline_inventory_repository.h"
#include "data/stock/offline_inventory_transaction_repository.h"
#include "data/stock/offline_material_stock_service.h"
#include "data/stock/offline_treatment_material_repository.h"
#include "presentation/features/treatment_plan/plan_detail_body.h"
#include "presentation/features/treatment_plan/treatment_plan_page.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QScrollArea>
#include <QTimer>

namespace qiv::bench {
namespace {

// Both benchmarks seed, query and open pages under this one id, so the counts below hold only
// while nothing else is stored for it.
const QString kPagePatient = QStringLiteral("plans-page-patient");

// The benchmarks look rows up by the ids made from the "page-plan" prefix, such as page-plan-19 or
// page-plan-4-l1, so a change of prefix here must be carried to those lookups. The clinic id is
// copied out first, and the closure passed to the store then carries its own values.
void seedPlansPage(BenchDevice& device, int plans, int lines, int chartRecords) {
  device.fillTreatmentPlans(kPagePatient, QStringLiteral("page-plan"), plans, lines, true);
  const QString clinic = device.session.clinicId;
  device.run([=](Connection& c) {
    c.transaction([&](Connection& t) {
      const DateTime day = DateTime::utc(2024, 1, 1);
      static const char* const conditions[] = {"CARIES", "FILLING", "CROWN", "ROOT_CANAL", "MISSING"};
      static const int teeth[] = {11, 12, 13, 14, 15, 16, 17, 18, 21, 22, 23, 24, 25, 26, 27, 28,
                                  31, 32, 33, 34, 35, 36, 37, 38, 41, 42, 43, 44, 45, 46, 47, 48};
      // The three remainders spread the records. Record 0 is tooth 11, CARIES, PLANNED; record 32
      // is tooth 11 again, but CROWN and COMPLETED. As 32 and 5 share no factor, a tooth and
      // condition pair comes back only after 160 records. Each record is dated an hour after the
      // one before.
      for (int r = 0; r < chartRecords; ++r) {
        ClinicalRecordsCompanion record = ClinicalRecordsCompanion::insert(
            QStringLiteral("page-chart-%1").arg(r), kPagePatient, teeth[r % 32], QStringLiteral("O"),
            QString::fromLatin1(conditions[r % 5]), day.add(std::chrono::hours(r)), clinic, day);
        record.status = r % 3 == 0 ? QStringLiteral("PLANNED") : QStringLiteral("COMPLETED");
        t.insert(record);
      }
    });
    return 0;
  });
}

// Runs a real event loop and tests the condition on each zero-interval tick, so queued results and
// paints are delivered while it waits. A condition that already holds returns without entering the
// loop. There is no timeout: one that never comes true blocks here for good.
void spinPageUntil(const std::function<bool()>& done) {
  QEventLoop loop;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  tick.start(0);
  if (!done()) loop.exec();
}

// Member order matters: the repositories are built on the device's database, engine and session,
// and materials also takes the address of items, so both must be declared earlier. Destruction
// runs in reverse, which leaves the device until last.
struct PlansPageRig {
  BenchDevice device;
  OfflineTreatmentPlanRepository plans{*device.db, *device.engine, device.session, *device.permissions};
  OfflineInventoryRepository items{*device.db, *device.engine, device.session};
  OfflineInventoryTransactionRepository moves{*device.db, *device.engine, device.session};
  OfflineTreatmentMaterialRepository materials{*device.db, *device.engine, device.session, {{}, &items}};
  OfflineMaterialStockService stock{*device.db, *device.engine, device.session,
                                    [] { return ProcedureCatalog::builtIn(); }};
  OfflineClinicalRecordRepository records{*device.db, *device.engine, device.session, *device.permissions};
  PermissionsChartRights rights{*device.db, *device.permissions};

  // Hands out bare pointers to the rig's own members, so the rig must outlive each page, state
  // holder and body built from the result.
  PlanScreenDeps deps() {
    PlanScreenDeps d;
    d.plans = &plans;
    d.materials = &materials;
    d.stock = &stock;
    d.rights = &rights;
    d.records = &records;
    d.inventory = &items;
    d.catalog = [] { return ProcedureCatalog::builtIn(); };
    return d;
  }
};

void plansPageOpen() {
  // The app's texts are English and Persian; a bare process starts in "C".
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  PlansPageRig rig;
  seedPlansPage(rig.device, 20, 30, 2000);
  int shownCards = 0;
  qint64 plain = 0;
  const Paired paired = interleave(
      15,
      [&] {
        // Built and destroyed inside the measured step, so each round opens a new page and loads
        // its rows again.
        TreatmentPlanPage page(kPagePatient, rig.deps());
        page.resize(1100, 860);
        page.show();
        // Leaving the loading layout does not yet mean success, hence the check for the list that
        // follows.
        spinPageUntil([&] { return page.layoutShown() != TreatmentPlanPage::Layout::loading; });
        if (page.layoutShown() != TreatmentPlanPage::Layout::list) {
          // The state keeps its error as an exception pointer, whose text can be read only by
          // throwing it again. Without an error the block does nothing and the plain message below
          // ends the run.
          try {
            if (page.bloc().state().error) std::rethrow_exception(page.bloc().state().error);
          } catch (const std::exception& e) {
            qFatal("the plans page shows no list: %s", e.what());
          }
          qFatal("the plans page shows no list");
        }
        // Laid out and painted once, as the first frame shows it.
        page.grab();
        // Plans are numbered from 0, so page-plan-19 is the last of the 20, and its card stands
        // for the list. The value left after the rounds is that of the last one.
        shownCards = page.planCard(QStringLiteral("page-plan-19")) ? 20 : 0;
      },
      [&] {
        // Adds up over the rounds: 20 × 30 joined plan lines and 2,000 chart records make 2,600
        // rows a round.
        plain += rig.device.run([](Connection& c) {
          qint64 n = 0;
          c.query(QStringLiteral("SELECT p.id, i.id, i.fee, i.status, i.acceptance, i.visit_number FROM "
                                 "treatment_plans p JOIN treatment_plan_items i ON i.plan_id = p.id WHERE "
                                 "p.patient_id = ? AND p.deleted = 0 AND i.deleted = 0"),
                  {kPagePatient}, [&n](const ResultRow&) { ++n; });
          c.query(QStringLiteral("SELECT id, tooth_number, condition_code, status FROM clinical_records WHERE "
                                 "patient_id = ?"),
                  {kPagePatient}, [&n](const ResultRow&) { ++n; });
          return n;
        });
      });
  // Stops before the report, so a page without its cards cannot pass as a fast one.
  if (shownCards != 20 || plain == 0) qFatal("the page showed nothing");
  report({QStringLiteral("plans page opened, 20 plans of 30 lines, 2,000 chart records"), millis(paired.subject),
          millis(paired.baseline), ratioText(paired.ratio),
          QStringLiteral("< 150 ms, laid out and painted, against a plain read of the rows"),
          paired.subject.median < 0.150});
}
QIV_BENCH_GOAL(plansPageOpen);

void planRedrawAfterLineWrite() {
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  PlansPageRig rig;
  seedPlansPage(rig.device, 20, 30, 2000);
  const PlanScreenDeps deps = rig.deps();
  TreatmentPlanBloc bloc(deps.blocDeps());
  // The redraw is timed from the state's arrival to the body painted.
  QElapsedTimer clock;
  std::vector<double> redraws;
  int states = 0;
  // Connected before the body exists: Qt calls directly connected slots in connection order, so
  // the clock starts ahead of anything the body does with the same state.
  QObject::connect(&bloc, &TreatmentPlanBloc::stateChanged, [&] { clock.start(); });
  bloc.load(kPagePatient, QStringLiteral("page-plan-4"));
  spinPageUntil([&] { return bloc.state().loaded() && bloc.state().items.size() == 30; });
  TreatmentPlan plan;
  for (const TreatmentPlan& p : bloc.state().plans)
    if (p.id == u"page-plan-4") plan = p;
  // In a window's worth of scrolled view, as the plan page shows it.
  QScrollArea view;
  view.setWidgetResizable(true);
  // The scroll area takes ownership of the body in setWidget, so the reference stays good as long
  // as the view lives. The view is declared after the state holder and is therefore destroyed
  // before it.
  auto* shown = new PlanDetailBody(deps, bloc, kPagePatient, plan);
  PlanDetailBody& body = *shown;
  view.setWidget(shown);
  view.resize(680, 860);
  view.show();
  // Connected after the body was built, so slots the body connected while being built run first
  // and the grab paints their result. grab() renders at once instead of waiting for a paint event,
  // which puts the painting inside the measured time. The first load came before this connection
  // and is not among the redraws.
  QObject::connect(&bloc, &TreatmentPlanBloc::stateChanged, [&] {
    view.viewport()->grab();
    redraws.push_back(double(clock.nsecsElapsed()) / 1e9);
    ++states;
  });
  spinPageUntil([&] { return body.shownLineIds().size() == 30; });
  int round = 0;
  const Paired paired = interleave(
      15,
      [&] {
        // Noted before the write, since its state may arrive at any point after the call.
        const int before = states;
        PlanWriteDone done;
        // Odd rounds write Declined and even rounds Undecided, so no write repeats the value of
        // the round before.
        bloc.updateItemAcceptance(QStringLiteral("page-plan-4-l1"), QStringLiteral("page-plan-4"),
                                  ++round % 2 ? QStringLiteral("Declined") : QStringLiteral("Undecided"), done);
        // Waits for both the finished write and at least one drawn state, as either may come
        // first. A write that brings several states adds a redraw for each.
        spinPageUntil([&] { return done.isCompleted() && states > before; });
      },
      [&] { view.viewport()->grab(); });
  // The figure is the redraw of each state the writes brought, not the writes themselves.
  const bool drawn = body.tileTexts(QStringLiteral("page-plan-4-l1")).size() > 1 && !redraws.empty();
  // The paired subject covers the whole round, write and waiting included, so the spread and the
  // ratio are worked out from the redraws alone: 6 ms against a 4 ms baseline gives 1.5x. The
  // floor of 1e-9 keeps a zero baseline from dividing by zero.
  const Spread redraw = spreadOf(redraws);
  report({QStringLiteral("plan body redraw after a line write, 30 lines"), millis(redraw), millis(paired.baseline),
          QStringLiteral("%1x").arg(redraw.median / std::max(paired.baseline.median, 1e-9), 0, 'f', 1),
          QStringLiteral("the redraw < 16 ms (one frame)"), drawn && redraw.median < 0.016});
}
QIV_BENCH_GOAL(planRedrawAfterLineWrite);

}  // namespace
}  // namespace qiv::bench
