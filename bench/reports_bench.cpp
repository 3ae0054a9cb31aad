// What the report pages make a user wait for, over a year of a five-chair
// clinic (20,000 patients, 60,000 visits, 200,000 ledger entries, 25,000
// recall reminders), each
// against a plain read of the rows it reads (the ledger, the appointments or
// the plans and their lines) interleaved in the same run: a year's
// production by provider and by procedure, a day's production sheet, the
// A/R aging report, a year's appointment outcomes, a day's appointments by
// provider, a year's recall effectiveness, case acceptance and referral
// sources. Goal: under 250 ms and 3x the plain read.
#include "data/local/connection.h"
#include "data/reports/reports_service.h"
#include "support/operations_seed.h"

#include "bench_goal.h"
#include "bench_patients.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace qiv::bench {
namespace {

using namespace std::chrono_literals;

struct ReportsClinic {
  BenchDevice device;
  std::unique_ptr<ReportsService> reports;
  const DateTime now = DateTime::now();
  const DateTime yearAgo = now.subtract(std::chrono::hours(24 * 365));

  ReportsClinic() {
    device.run([this](Connection& c) { test::seedClinic(c, {20'000, 60'000, 200'000, 25'000}, now); });
    reports = std::make_unique<ReportsService>(*device.db);
  }
};

ReportsClinic& clinic() {
  static ReportsClinic instance;
  return instance;
}

const QString kLedger = QStringLiteral(
    "SELECT id, patient_id, type, amount, date, description, provider_id FROM ledger_entries WHERE deleted = 0");
const QString kAppointments = QStringLiteral(
    "SELECT id, patient_id, provider_id, start_time, status, visit_status FROM appointments WHERE deleted = 0");
const QString kPlans = QStringLiteral(
    "SELECT i.id, i.fee, i.status, i.acceptance, p.plan_date FROM treatment_plan_items i JOIN treatment_plans p ON "
    "p.id = i.plan_id WHERE i.deleted = 0");

struct ReportsCase {
  QString key;
  QString name;
  std::function<qsizetype(ReportsClinic&)> read;
  QString baseline = kLedger;
  QString rows = QStringLiteral("200,000 ledger entries");
};

const QList<ReportsCase>& reportsCases() {
  static const QList<ReportsCase> cases{
      {QStringLiteral("providerProduction"), QStringLiteral("a year's production by provider"),
       [](ReportsClinic& c) { return runTask(c.reports->providerProduction(c.yearAgo, c.now), 10min).size(); }},
      {QStringLiteral("productionByProcedure"), QStringLiteral("a year's production by procedure"),
       [](ReportsClinic& c) { return runTask(c.reports->productionByProcedure(c.yearAgo, c.now), 10min).size(); }},
      {QStringLiteral("dailyProduction"), QStringLiteral("a day's production sheet"),
       [](ReportsClinic& c) {
         return qsizetype(runTask(c.reports->dailyProduction(c.now, c.now.subtract(24h), c.now), 10min).visits);
       }},
      {QStringLiteral("arAgingReport"), QStringLiteral("the A/R aging report"),
       [](ReportsClinic& c) { return runTask(c.reports->arAging(c.now), 10min).rows.size(); }},
      {QStringLiteral("appointmentOutcomes"), QStringLiteral("a year's appointment outcomes"),
       [](ReportsClinic& c) {
         return qsizetype(runTask(c.reports->appointmentOutcomes(c.yearAgo, c.now, c.now), 10min).booked);
       },
       kAppointments, QStringLiteral("60,000 appointments")},
      {QStringLiteral("providerUtilization"), QStringLiteral("a day's appointments by provider"),
       [](ReportsClinic& c) {
         return runTask(c.reports->providerUtilizationRange(c.now.subtract(24h), c.now, c.now), 10min).size();
       },
       kAppointments, QStringLiteral("60,000 appointments")},
      {QStringLiteral("recallEffectiveness"), QStringLiteral("a year's recall effectiveness"),
       [](ReportsClinic& c) {
         return qsizetype(runTask(c.reports->recallEffectiveness(c.yearAgo, c.now), 10min).recalls);
       },
       kAppointments, QStringLiteral("60,000 appointments")},
      {QStringLiteral("caseAcceptance"), QStringLiteral("a year's case acceptance"),
       [](ReportsClinic& c) { return qsizetype(runTask(c.reports->caseAcceptance(c.yearAgo, c.now), 10min).plans); },
       kPlans, QStringLiteral("30,000 plan lines")},
      {QStringLiteral("referralSources"), QStringLiteral("a year's referral sources"),
       [](ReportsClinic& c) { return runTask(c.reports->referralSources(c.yearAgo, c.now), 10min).size(); },
       kAppointments, QStringLiteral("60,000 appointments")},
  };
  return cases;
}

void runCase(const ReportsCase& k) {
  ReportsClinic& c = clinic();
  const Paired paired = interleave(
      7, [&] { benchmark::DoNotOptimize(k.read(c)); },
      [&] { benchmark::DoNotOptimize(c.device.plainRead(k.baseline)); });
  report({k.name + QStringLiteral(", ") + k.rows, millis(paired.subject), millis(paired.baseline),
          ratioText(paired.ratio), QStringLiteral("< 250 ms and < 3x the plain read"),
          paired.subject.median < 0.25 && paired.ratio.median < 3});
}

const std::vector<GoalCheck> kReportsGoals = [] {
  std::vector<GoalCheck> goals;
  for (const ReportsCase& k : reportsCases()) goals.emplace_back(k.key, [&k] { runCase(k); });
  return goals;
}();

}  // namespace
}  // namespace qiv::bench
