// What the front desk's read model makes a user wait for, over a seeded
// clinic of 20,000 patients, 250,000 appointments and 500,000 ledger entries,
// each against a plain read of the same rows interleaved in the same run:
// - the today board (the today page and the home screen read it);
// - the derived states of the whole patient list (opening the patient list);
// - the outstanding and past-due balances;
// - the reactivation list.
#include "core/utils/clinic_clock.h"
#include "data/analytics/local_operations_service.h"
#include "data/local/connection.h"
#include "support/operations_seed.h"

#include "bench_goal.h"
#include "bench_patients.h"

#include <benchmark/benchmark.h>

namespace qiv::bench {
namespace {

using namespace std::chrono_literals;

struct OperationsClinic {
  BenchDevice device;
  std::unique_ptr<LocalOperationsService> ops;
  const DateTime now = DateTime::now();

  OperationsClinic() {
    device.run([this](Connection& c) { test::seedClinic(c, {}, now); });
    OperationsDeps deps;
    deps.settings = [] { return OperationsSettings{}; };
    deps.viewer = [] {
      OperationsViewer viewer;
      viewer.canSignVisits = true;
      return viewer;
    };
    ops = std::make_unique<LocalOperationsService>(*device.db, std::move(deps));
  }

  // A plain read of the columns of a table's live rows, each value taken out.
  int plainRead(const QString& sql) {
    return device.run([sql](Connection& c) {
      int n = 0;
      c.query(sql, {}, [&n](const ResultRow& r) {
        for (int i = 0; i < r.columnCount(); ++i) benchmark::DoNotOptimize(r.value(i));
        ++n;
      });
      return n;
    });
  }
};

OperationsClinic& clinic() {
  static OperationsClinic instance;
  return instance;
}

const QString kPatientsRead = QStringLiteral(
    "SELECT id, first_name, last_name, status, created_at FROM patients "
    "WHERE deleted = 0");
const QString kVisitsRead = QStringLiteral(
    "SELECT patient_id, start_time, status, visit_status, confirmation_status "
    "FROM appointments WHERE deleted = 0");
const QString kLedgerRead =
    QStringLiteral("SELECT id, patient_id, type, amount, date FROM ledger_entries WHERE deleted = 0");
const QString kPlansRead = QStringLiteral("SELECT id, patient_id, status FROM treatment_plans WHERE deleted = 0");
const QString kItemsRead = QStringLiteral(
    "SELECT plan_id, fee, acceptance, visit_number FROM treatment_plan_items "
    "WHERE deleted = 0");

// Goal: the board within a second, at most four times a plain read of the
// patients and the appointments (which its recall count reads whole).
void todayBoard() {
  OperationsClinic& c = clinic();
  const Paired paired = interleave(
      7, [&] { benchmark::DoNotOptimize(runTask(c.ops->today(c.now), 10min).appointments.size()); },
      [&] { benchmark::DoNotOptimize(c.plainRead(kPatientsRead) + c.plainRead(kVisitsRead)); });
  report({QStringLiteral("today board, 20,000 patients and 250,000 visits"), millis(paired.subject),
          millis(paired.baseline), ratioText(paired.ratio), QStringLiteral("< 1 s and < 4x the plain read"),
          paired.subject.median < 1.0 && paired.ratio.median < 4});
}
QIV_BENCH_GOAL(todayBoard);

// Goal: opening the patient list waits at most half a second for the derived
// states, at most twice a plain read of the patients, visits and plans.
void patientListStates() {
  OperationsClinic& c = clinic();
  const Paired paired = interleave(
      7, [&] { benchmark::DoNotOptimize(runTask(c.ops->patientDerivedStates(c.now), 10min).newIds.size()); },
      [&] {
        benchmark::DoNotOptimize(c.plainRead(kPatientsRead) + c.plainRead(kVisitsRead) + c.plainRead(kPlansRead));
      });
  report({QStringLiteral("patient list derived states, 20,000 patients"), millis(paired.subject),
          millis(paired.baseline), ratioText(paired.ratio), QStringLiteral("< 500 ms and < 2x the plain read"),
          paired.subject.median < 0.5 && paired.ratio.median < 2});
}
QIV_BENCH_GOAL(patientListStates);

// Goal: each balance list at most twice a plain read of the live ledger.
void balances() {
  OperationsClinic& c = clinic();
  const Paired outstanding = interleave(
      7, [&] { benchmark::DoNotOptimize(runTask(c.ops->overdueBalances(), 10min).size()); },
      [&] { benchmark::DoNotOptimize(c.plainRead(kLedgerRead)); });
  report({QStringLiteral("outstanding balances, 500,000 ledger entries"), millis(outstanding.subject),
          millis(outstanding.baseline), ratioText(outstanding.ratio), QStringLiteral("< 2x the plain read"),
          outstanding.ratio.median < 2});
  const Paired pastDue = interleave(
      7, [&] { benchmark::DoNotOptimize(runTask(c.ops->pastDueBalances(c.now), 10min).size()); },
      [&] { benchmark::DoNotOptimize(c.plainRead(kLedgerRead)); });
  report({QStringLiteral("past-due balances, 500,000 ledger entries"), millis(pastDue.subject),
          millis(pastDue.baseline), ratioText(pastDue.ratio), QStringLiteral("< 2x the plain read"),
          pastDue.ratio.median < 2});
}
QIV_BENCH_GOAL(balances);

// Goal: the reactivation list at most three times a plain read of what it
// reads (patients, visits, plans and their lines, the ledger).
void reactivation() {
  OperationsClinic& c = clinic();
  const Paired paired = interleave(
      5, [&] { benchmark::DoNotOptimize(runTask(c.ops->reactivationCandidates(c.now), 10min).size()); },
      [&] {
        benchmark::DoNotOptimize(c.plainRead(kPatientsRead) + c.plainRead(kVisitsRead) + c.plainRead(kPlansRead) +
                                 c.plainRead(kItemsRead) + c.plainRead(kLedgerRead));
      });
  report({QStringLiteral("reactivation candidates, 20,000 patients"), millis(paired.subject), millis(paired.baseline),
          ratioText(paired.ratio), QStringLiteral("< 3x the plain read"), paired.ratio.median < 3});
}
QIV_BENCH_GOAL(reactivation);

}  // namespace
}  // namespace qiv::bench
