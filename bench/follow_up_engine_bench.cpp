// The follow-up engine's pass over a large clinic: 20,000 patients, 100,000
// visits over the two and a half years behind today and a month ahead,
// 10,000 treatment plans of four lines each (40,000 lines) and 2,000 signed
// wrap-ups in the encrypted store. Two goals, each against a plain read of
// the same rows the pass reads, interleaved in the same run:
// - the first pass, which raises every follow-up (thousands of inserts, each
//   queued);
// - a steady pass over the unchanged clinic, which must write nothing.
#include "data/follow_ups/follow_up_pass.h"
#include "data/follow_ups/offline_follow_up_repository.h"
#include "data/local/connection.h"
#include "data/local/tables/appointments_table.h"
#include "data/local/tables/follow_ups_table.h"
#include "data/local/tables/patients_table.h"
#include "data/local/tables/treatment_plan_items_table.h"
#include "data/local/tables/treatment_plans_table.h"
#include "data/local/tables/visit_records_table.h"

#include "bench_goal.h"
#include "bench_patients.h"

#include <benchmark/benchmark.h>

namespace qiv::bench {
namespace {

using namespace std::chrono_literals;

constexpr int kPatients = 20000;
constexpr int kVisits = 100000;
constexpr int kPlans = 10000;
constexpr int kLinesPerPlan = 4;
constexpr int kWrapups = 2000;
constexpr int kDaysBack = 900;
constexpr int kDaysAhead = 30;

struct FollowUpClinic {
  BenchDevice device;
  DateTime now = DateTime::now().truncatedToSeconds();
  std::unique_ptr<OfflineFollowUpRepository> followUps;

  FollowUpClinic() {
    device.fillRoster(kPatients);
    const QString clinic = device.session.clinicId;
    const DateTime first = now.subtract(std::chrono::hours(24 * kDaysBack));
    const qint64 spanMinutes = qint64(kDaysBack + kDaysAhead) * 24 * 60;
    std::vector<AppointmentsCompanion> visits;
    visits.reserve(kVisits);
    // Spread evenly over the span; past visits mostly completed, one in 20
    // missed, one in 25 cancelled, one in 40 left open; every tenth a plan visit.
    for (int i = 0; i < kVisits; ++i) {
      const DateTime start = first.add(std::chrono::minutes(spanMinutes * i / kVisits));
      auto row = AppointmentsCompanion::insert(QStringLiteral("v%1").arg(i), QStringLiteral("r-%1").arg(i % kPatients),
                                               start, start.add(45min), QStringLiteral("Chair %1").arg(i % 10 + 1),
                                               clinic, start, start);
      row.providerId = QStringLiteral("d%1").arg(i % 4);
      const bool past = start.isBefore(now);
      QString status = QStringLiteral("scheduled");
      if (past) {
        status = i % 20 == 0   ? QStringLiteral("no_show")
                 : i % 25 == 0 ? QStringLiteral("cancelled")
                 : i % 40 == 0 ? QStringLiteral("arrived")
                               : QStringLiteral("completed");
      }
      row.visitStatus = status;
      if (i % 10 == 0) {
        row.planId = QStringLiteral("pl%1").arg((i / 10) % kPlans);
        row.visitNumber = qint64(1 + (i / 10) % 3);
      }
      visits.push_back(row);
    }
    std::vector<TreatmentPlansCompanion> plans;
    std::vector<TreatmentPlanItemsCompanion> lines;
    const QString codes[] = {QStringLiteral("D2391"), QStringLiteral("D4210"), QStringLiteral("D3310"),
                             QStringLiteral("D2740")};
    for (int p = 0; p < kPlans; ++p) {
      const DateTime created = now.subtract(std::chrono::hours(24 * (p % 700)));
      auto plan = TreatmentPlansCompanion::insert(QStringLiteral("pl%1").arg(p), QStringLiteral("r-%1").arg(p * 2),
                                                  created, created, clinic, created);
      plans.push_back(plan);
      for (int l = 0; l < kLinesPerPlan; ++l) {
        const int n = p * kLinesPerPlan + l;
        auto line =
            TreatmentPlanItemsCompanion::insert(QStringLiteral("pl%1-l%2").arg(p).arg(l), QStringLiteral("pl%1").arg(p),
                                                codes[n % 4], QStringLiteral("Work %1").arg(n), clinic, created);
        line.fee = 100.0 + n % 300;
        line.visitNumber = qint64(1 + l % 3);
        line.acceptance = n % 3 == 0 ? QStringLiteral("Undecided") : QStringLiteral("Accepted");
        line.acceptedAt = created.add(24h);
        if (n % 5 == 0) {
          line.status = QStringLiteral("Completed");
          line.completedAt = created.add(72h);
        } else if (n % 7 == 0) {
          line.status = QStringLiteral("In-Progress");
        }
        lines.push_back(line);
      }
    }
    std::vector<VisitRecordsCompanion> wrapups;
    for (int w = 0; w < kWrapups; ++w) {
      const DateTime at = now.subtract(std::chrono::hours(24 * (w % 60)));
      auto record = VisitRecordsCompanion::insert(QStringLiteral("w%1").arg(w),
                                                  QStringLiteral("r-%1").arg(w * 7 % kPatients), at, at, clinic, at);
      record.appointmentId = QStringLiteral("v%1").arg(w * 31 % kVisits);
      record.status = QStringLiteral("signed");
      record.signedAt = at;
      record.postOpCheck = w % 3 == 0 ? QStringLiteral("on") : QStringLiteral("auto");
      if (w % 4 == 0) record.recallMonths = qint64(3 + w % 9);
      wrapups.push_back(record);
    }
    device.run([&](Connection& c) {
      c.transaction([&](Connection& t) {
        for (const auto& r : visits) t.insert(r);
        for (const auto& r : plans) t.insert(r);
        for (const auto& r : lines) t.insert(r);
        for (const auto& r : wrapups) t.insert(r);
      });
      return 0;
    });
    followUps = std::make_unique<OfflineFollowUpRepository>(*device.db, *device.engine, device.session);
  }

  void forgetFollowUps() {
    device.run([](Connection& c) {
      c.executeScript(QStringLiteral("DELETE FROM follow_ups; DELETE FROM outbox_entries;"));
      return 0;
    });
  }
  int followUpCount() {
    return int(device.run(
        [](Connection& c) { return c.scalar(QStringLiteral("SELECT COUNT(*) FROM follow_ups")).toInteger(); }));
  }
  int queuedCount() {
    return int(device.run(
        [](Connection& c) { return c.scalar(QStringLiteral("SELECT COUNT(*) FROM outbox_entries")).toInteger(); }));
  }

  // The rows a pass reads, read plainly into the store's row records: what a
  // pass cannot do without.
  void plainRead() {
    const QString clinic = device.session.clinicId;
    const qint64 from = now.secondsSinceEpoch() - qint64(kDaysBack + 1) * 86400;
    benchmark::DoNotOptimize(device.run([clinic, from](Connection& c) {
      qint64 n = 0;
      n += qint64(c.selectRows<PatientsTable>(QStringLiteral("WHERE deleted = 0 AND clinic_id = ?"), {clinic}).size());
      n += qint64(
          c.selectRows<AppointmentsTable>(
               QStringLiteral("WHERE deleted = 0 AND clinic_id = ? AND (start_time >= ? OR plan_id IS NOT NULL)"),
               {clinic, from})
              .size());
      n += qint64(
          c.selectRows<TreatmentPlansTable>(QStringLiteral("WHERE deleted = 0 AND clinic_id = ?"), {clinic}).size());
      n += qint64(c.selectRows<TreatmentPlanItemsTable>(QStringLiteral("WHERE deleted = 0 AND clinic_id = ?"), {clinic})
                      .size());
      n += qint64(c.selectRows<VisitRecordsTable>(
                       QStringLiteral("WHERE deleted = 0 AND clinic_id = ? AND status = 'signed'"), {clinic})
                      .size());
      n += qint64(c.selectRows<FollowUpsTable>(QStringLiteral("WHERE deleted = 0 AND clinic_id = ?"), {clinic}).size());
      return n;
    }));
  }
  void pass() {
    runTask(runFollowUpPass(*device.db, *followUps, device.session.clinicId, now, FollowUpSettings::current()),
            std::chrono::minutes(10));
  }
};

FollowUpClinic& clinic() {
  static FollowUpClinic c;
  return c;
}

// The pass after sign-in on a device with no follow-ups yet: every
// follow-up raised and queued, in chunks of 500. Goal: under 3 s on two cores
// and follow-ups raised.
void firstPass() {
  FollowUpClinic& c = clinic();
  const Paired paired = interleaveSpans(
      5,
      [&] {
        c.forgetFollowUps();
        return secondsOf([&] { c.pass(); });
      },
      [&] { c.plainRead(); });
  const int raised = c.followUpCount();
  report({QStringLiteral("follow-up engine first pass, %1 follow-ups raised").arg(raised), millis(paired.subject),
          millis(paired.baseline), ratioText(paired.ratio), QStringLiteral("< 3 s on two cores, follow-ups raised"),
          paired.subject.median < 3.0 && raised > 1000});
}
QIV_BENCH_GOAL(firstPass);

// The pass every change and every ten minutes run: over an unchanged clinic
// it reads, builds the drafts, reconciles them with the stored rows and
// writes nothing. Goal: under 1.5 s and at most three times the plain read.
void steadyPass() {
  FollowUpClinic& c = clinic();
  c.forgetFollowUps();
  c.pass();
  const int queued = c.queuedCount();
  const Paired paired = interleave(
      7, [&] { c.pass(); }, [&] { c.plainRead(); });
  const bool wroteNothing = c.queuedCount() == queued;
  report({QStringLiteral("follow-up engine steady pass, nothing to write"), millis(paired.subject),
          millis(paired.baseline), ratioText(paired.ratio),
          QStringLiteral("< 1.5 s and < 3x the read on two cores, no write"),
          wroteNothing && paired.subject.median < 1.5 && paired.ratio.median < 3.0});
}
QIV_BENCH_GOAL(steadyPass);

// The screen stays free while a pass runs: its reads run on the store's
// thread, its rules and reconciliation on a worker, and only the chunks'
// hand-over to the store on the page's thread. Goal: the event loop's
// longest gap under 50 ms through the first pass (every follow-up raised and
// queued) and through a steady one. The baseline, interleaved: the same gap
// while the plain read of the same rows runs.
void passGap() {
  FollowUpClinic& c = clinic();
  std::vector<double> first, steady, plain;
  interleave(
      6,
      [&] {
        c.forgetFollowUps();
        first.push_back(longestLoopGap([&] { c.pass(); }));
        steady.push_back(longestLoopGap([&] { c.pass(); }));
      },
      [&] { plain.push_back(longestLoopGap([&] { c.plainRead(); })); });
  // The first pair only warmed the caches.
  first.erase(first.begin());
  steady.erase(steady.begin());
  plain.erase(plain.begin());
  const int raised = c.followUpCount();
  const Spread firstGap = spreadOf(first), steadyGap = spreadOf(steady), plainGap = spreadOf(plain);
  report(
      {QStringLiteral("follow-up engine first pass, %1 follow-ups raised: the event loop's longest gap").arg(raised),
       millis(firstGap), millis(plainGap),
       ratioText({firstGap.min / plainGap.median, firstGap.median / plainGap.median, firstGap.max / plainGap.median}),
       QStringLiteral("< 50 ms"), firstGap.median < 0.05});
  report({QStringLiteral("follow-up engine steady pass over %1 follow-ups: the event loop's longest gap").arg(raised),
          millis(steadyGap), millis(plainGap),
          ratioText(
              {steadyGap.min / plainGap.median, steadyGap.median / plainGap.median, steadyGap.max / plainGap.median}),
          QStringLiteral("< 50 ms"), steadyGap.median < 0.05});
}
QIV_BENCH_GOAL(passGap);

}  // namespace
}  // namespace qiv::bench
