// What switching the viewed day of a long-time patient's chart costs: 2,000
// findings charted over 20 years (status changes leave removed rows behind)
// turned into the chart of one day: the findings on the chart then and the
// paint plan of every tooth, which is what the page draws. A plain pass over
// the same rows runs beside it as the floor, interleaved.
#include "domain/charting/dental_constants.h"
#include "domain/charting/tooth_chart.h"
#include "domain/charting/tooth_paint_plan.h"

#include "bench_goal.h"

#include <benchmark/benchmark.h>
#include <QRandomGenerator>

namespace qiv {
namespace {

constexpr int kFindings = 2000;
constexpr int kYears = 20;

const std::vector<ChartedRecord>& history() {
  static const std::vector<ChartedRecord> rows = [] {
    QRandomGenerator random(20240501);
    const auto& teeth = DentalConstants::allTeeth();
    const auto& conditions = DentalConstants::conditions();
    const QStringList statuses = {QStringLiteral("EXISTING"), QStringLiteral("PLANNED"), QStringLiteral("COMPLETED"),
                                  QStringLiteral("IN_PROGRESS"), QStringLiteral("WATCH")};
    const DateTime start = DateTime::local(2005, 1, 1, 9);
    const qint64 span = qint64(kYears) * 365 * 24 * 3600;
    std::vector<ChartedRecord> out;
    out.reserve(kFindings);
    for (int i = 0; i < kFindings; ++i) {
      ClinicalRecord r;
      r.id = QStringLiteral("f%1").arg(i, 5, 10, QChar(u'0'));
      r.patientId = QStringLiteral("p");
      r.toothNumber = teeth[random.bounded(32)];  // the permanent teeth
      const auto& condition = conditions[size_t(random.bounded(int(conditions.size())))];
      r.conditionCode = condition.code;
      r.surfaceId = condition.wholeTooth ? DentalConstants::whole : DentalConstants::surfaces()[random.bounded(5)];
      r.status = statuses[random.bounded(statuses.size())];
      r.dateRecorded = start.add(std::chrono::seconds(qint64(i) * span / kFindings));
      std::optional<DateTime> removedAt;
      // Most findings were replaced by a later state within a couple of years.
      if (random.bounded(100) < 70) removedAt = r.dateRecorded.add(std::chrono::hours(random.bounded(24 * 700) + 1));
      out.push_back({r, removedAt});
    }
    return out;
  }();
  return rows;
}

// The instant the view of a day ends: cycles through days of the 20 years.
DateTime viewedEnd(int step) {
  const DateTime day = DateTime::local(2005 + (step * 7) % kYears, 1 + (step * 5) % 12, 1 + (step * 3) % 28);
  return ToothChart::endOfDay(day);
}

// The floor: one pass over the same rows, testing each against the day.
int plainPass(int step) {
  const DateTime end = viewedEnd(step);
  int shown = 0;
  for (const auto& h : history()) shown += h.record.dateRecorded < end && (!h.removedAt || !(*h.removedAt < end));
  return shown;
}

// Switching the viewed day: the findings of that day and every tooth's paint
// plan. Goal: under 4 ms on one core (well under a frame).
void switchViewedDay() {
  int k = 0, j = 0;
  size_t shown = 0;
  const bench::Paired paired = bench::interleave(
      201,
      [&] {
        const auto findings = ToothChart::historyAsOf(history(), viewedEnd(k++));
        for (int tooth : DentalConstants::allTeeth()) benchmark::DoNotOptimize(ToothPaintPlan::of(tooth, findings));
        shown += findings.size();
      },
      [&] { benchmark::DoNotOptimize(plainPass(j++)); });
  bench::report({QStringLiteral("chart day switch, 2,000 findings"), bench::millis(paired.subject),
                 bench::millis(paired.baseline), bench::ratioText(paired.ratio), QStringLiteral("< 4 ms on one core"),
                 paired.subject.median < 0.004});
}
QIV_BENCH_GOAL(switchViewedDay);

// The days the history menu offers, worked out again at each state change
// of the chart's header. Goal: under 0.3 ms on one core, about three times
// the 0.11 ms of the pinned release run it was set from.
void historyDays() {
  int j = 0;
  const bench::Paired paired = bench::interleave(
      101, [&] { benchmark::DoNotOptimize(ToothChart::historyDays(history())); },
      [&] { benchmark::DoNotOptimize(plainPass(j++)); });
  bench::report({QStringLiteral("chart history days, 2,000 findings"), bench::millis(paired.subject),
                 bench::millis(paired.baseline), bench::ratioText(paired.ratio), QStringLiteral("< 0.3 ms on one core"),
                 paired.subject.median < 0.0003});
}
QIV_BENCH_GOAL(historyDays);

}  // namespace
}  // namespace qiv
