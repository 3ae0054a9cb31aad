// What the front desk's read model makes a user wait for, over a seeded
// clinic of 20,000 patients, 250,000 appointments and 500,000 ledger entries,
// each against a plain read of the same rows interleaved in the same run:
// - the today board (the today page and the home screen read it), and the
//   longest the event loop waits while it reloads;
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

#include <QElapsedTimer>
#include <QTimer>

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

// One read a screen waits for, against the plain reads of what it reads.
struct OperationsCase {
  QString key;   // the goal check's name (--goal=<part of it>)
  QString name;  // what is timed
  int rounds;
  std::function<qsizetype(OperationsClinic&)> read;
  QList<QString> plainReads;
  std::optional<double> maxSeconds;  // the median's limit, where the goal names one
  double maxRatio;
};

const QList<OperationsCase>& operationsCases() {
  static const QList<OperationsCase> cases{
      // The today page and the home screen; its recall count reads the patients and visits whole.
      {QStringLiteral("todayBoard"),
       QStringLiteral("today board, 20,000 patients and 250,000 visits"),
       7,
       [](OperationsClinic& c) { return runTask(c.ops->today(c.now), 10min).appointments.size(); },
       {kPatientsRead, kVisitsRead},
       1.0,
       4},
      // Opening the patient list.
      {QStringLiteral("patientListStates"),
       QStringLiteral("patient list derived states, 20,000 patients"),
       7,
       [](OperationsClinic& c) { return runTask(c.ops->patientDerivedStates(c.now), 10min).newIds.size(); },
       {kPatientsRead, kVisitsRead, kPlansRead},
       0.5,
       2},
      {QStringLiteral("outstandingBalances"),
       QStringLiteral("outstanding balances, 500,000 ledger entries"),
       7,
       [](OperationsClinic& c) { return runTask(c.ops->overdueBalances(), 10min).size(); },
       {kLedgerRead},
       std::nullopt,
       2},
      {QStringLiteral("pastDueBalances"),
       QStringLiteral("past-due balances, 500,000 ledger entries"),
       7,
       [](OperationsClinic& c) { return runTask(c.ops->pastDueBalances(c.now), 10min).size(); },
       {kLedgerRead},
       std::nullopt,
       2},
      {QStringLiteral("reactivation"),
       QStringLiteral("reactivation candidates, 20,000 patients"),
       5,
       [](OperationsClinic& c) { return runTask(c.ops->reactivationCandidates(c.now), 10min).size(); },
       {kPatientsRead, kVisitsRead, kPlansRead, kItemsRead, kLedgerRead},
       std::nullopt,
       3},
  };
  return cases;
}

void runCase(const OperationsCase& k) {
  OperationsClinic& c = clinic();
  const Paired paired = interleave(
      k.rounds, [&] { benchmark::DoNotOptimize(k.read(c)); },
      [&] {
        int rows = 0;
        for (const QString& sql : k.plainReads) rows += c.device.plainRead(sql);
        benchmark::DoNotOptimize(rows);
      });
  const QString ratioGoal = QStringLiteral("< %1x the plain read").arg(k.maxRatio);
  const QString goal =
      k.maxSeconds ? QStringLiteral("< %1 ms and %2").arg(*k.maxSeconds * 1000).arg(ratioGoal) : ratioGoal;
  report({k.name, millis(paired.subject), millis(paired.baseline), ratioText(paired.ratio), goal,
          (!k.maxSeconds || paired.subject.median < *k.maxSeconds) && paired.ratio.median < k.maxRatio});
}

// The today board reloading (after a write to a table it reads) keeps the
// page's thread free: its reads and what is worked out of them run on the
// database thread. Goal: the loop's longest gap during a reload under 50 ms.
// The baseline, interleaved: the same gap while the plain reads run there.
void todayBoardGap() {
  OperationsClinic& c = clinic();
  std::vector<double> gaps, plainGaps;
  interleave(
      7,
      [&] { gaps.push_back(longestLoopGap([&] { benchmark::DoNotOptimize(runTask(c.ops->today(c.now), 10min)); })); },
      [&] {
        plainGaps.push_back(longestLoopGap(
            [&] { benchmark::DoNotOptimize(c.device.plainRead(kPatientsRead) + c.device.plainRead(kVisitsRead)); }));
      });
  // The first pair only warmed the caches.
  gaps.erase(gaps.begin());
  plainGaps.erase(plainGaps.begin());
  const Spread gap = spreadOf(gaps), plain = spreadOf(plainGaps);
  report({QStringLiteral("today board reload, 20,000 patients and 250,000 visits: the event loop's longest gap"),
          millis(gap), millis(plain),
          ratioText({gap.min / plain.median, gap.median / plain.median, gap.max / plain.median}),
          QStringLiteral("< 50 ms"), gap.median < 0.05});
}
QIV_BENCH_GOAL(todayBoardGap);

// One goal check for each case, under its own name.
const std::vector<GoalCheck> kOperationsGoals = [] {
  std::vector<GoalCheck> goals;
  for (const OperationsCase& k : operationsCases()) goals.emplace_back(k.key, [&k] { runCase(k); });
  return goals;
}();

}  // namespace
}  // namespace qiv::bench
