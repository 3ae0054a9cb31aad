#include "domain/charting/tooth_chart.h"

#include "core/utils/clinic_clock.h"

#include "chart_test_records.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <algorithm>

namespace qiv::test {
namespace {

TEST(ToothChartTest, WholeToothLossAndReplacement) {
  // Only an established MISSING: a gap, nothing else.
  auto state = ToothChart::wholeTooth({F("m", 36, "WHOLE", "MISSING", "EXISTING")}, 36);
  ASSERT_TRUE(state.loss);
  EXPECT_FALSE(state.replacement);
  EXPECT_TRUE(state.layers.empty());
  EXPECT_TRUE(state.showsGap());

  // A completed extraction and a planned implant keep the gap until the implant is placed.
  std::vector<ClinicalRecord> chart = {F("x", 36, "WHOLE", "EXTRACT", "COMPLETED", 1),
                                       F("i", 36, "WHOLE", "IMPLANT", "PLANNED", 2)};
  state = ToothChart::wholeTooth(chart, 36);
  EXPECT_EQ(state.loss->id, "x");
  EXPECT_EQ(state.replacement->id, "i");
  EXPECT_TRUE(state.showsGap());
  chart.push_back(F("i2", 36, "WHOLE", "IMPLANT", "COMPLETED", 3));
  state = ToothChart::wholeTooth(chart, 36);
  EXPECT_EQ(state.replacement->id, "i2");
  EXPECT_FALSE(state.showsGap());

  // A planned extraction is no loss; a watched MISSING neither.
  state = ToothChart::wholeTooth({F("x", 36, "WHOLE", "EXTRACT", "PLANNED")}, 36);
  EXPECT_FALSE(state.loss);
  ASSERT_EQ(state.layers.size(), 1u);
  EXPECT_EQ(state.layers[0].kind, WholeToothLayerKind::extraction);
  state = ToothChart::wholeTooth({F("m", 36, "WHOLE", "MISSING", "WATCH")}, 36);
  EXPECT_FALSE(state.loss);
  ASSERT_EQ(state.layers.size(), 1u);
  EXPECT_EQ(state.layers[0].kind, WholeToothLayerKind::other);
}

TEST(ToothChartTest, OlderWorkGoesWithTheToothButAPlannedReplacementSurvives) {
  const auto state =
      ToothChart::wholeTooth({F("c", 36, "WHOLE", "CROWN", "EXISTING", 1), F("i", 36, "WHOLE", "IMPLANT", "PLANNED", 2),
                              F("x", 36, "WHOLE", "EXTRACT", "COMPLETED", 3)},
                             36);
  ASSERT_EQ(state.layers.size(), 1u);
  EXPECT_EQ(state.layers[0].record.id, "i");
  EXPECT_EQ(state.replacement->id, "i");
}

TEST(ToothChartTest, OneLayerPerConditionAndStatusKind) {
  std::vector<ClinicalRecord> chart = {F("c1", 16, "WHOLE", "CROWN", "EXISTING", 1),
                                       F("c2", 16, "WHOLE", "CROWN", "COMPLETED", 2)};
  auto state = ToothChart::wholeTooth(chart, 16);
  ASSERT_EQ(state.layers.size(), 1u);
  EXPECT_EQ(state.layers[0].record.id, "c2");
  chart.push_back(F("c3", 16, "WHOLE", "CROWN", "PLANNED", 3));
  chart.push_back(F("r", 16, "WHOLE", "RCT", "EXISTING", 4));
  state = ToothChart::wholeTooth(chart, 16);
  ASSERT_EQ(state.layers.size(), 3u);
  EXPECT_EQ(state.layers[0].kind, WholeToothLayerKind::endo);
  EXPECT_EQ(state.layers[1].record.id, "c2");
  EXPECT_EQ(state.layers[2].record.id, "c3");
}

TEST(ToothChartTest, SurfaceResolution) {
  // Same moment: the completed composite wins, a referral changes nothing, the larger id breaks ties.
  auto resolved = ToothChart::resolve({F("a", 16, "O", "COMPOSITE", "EXISTING"),
                                       F("b", 16, "O", "COMPOSITE", "COMPLETED"), F("r", 16, "O", "CARIES", "REFERRED"),
                                       F("p", 16, "M", "CARIES", "PLANNED"), F("q", 16, "o", "CARIES", "EXISTING")});
  ASSERT_EQ(resolved.size(), 3u);
  EXPECT_EQ(resolved[0].key, "16/O");
  EXPECT_EQ(resolved[0].surface.established->id, "b");
  EXPECT_EQ(resolved[1].key, "16/o");  // keys are surfaces as stored
  EXPECT_EQ(resolved[2].key, "16/M");  // planned-only keys come last
  EXPECT_FALSE(resolved[2].surface.established);
  EXPECT_EQ(resolved[2].surface.planned->id, "p");

  resolved = ToothChart::resolve({F("b", 16, "O", "COMPOSITE", "EXISTING"), F("a", 16, "O", "COMPOSITE", "EXISTING")});
  EXPECT_EQ(resolved[0].surface.established->id, "b");
  ASSERT_TRUE(ToothChart::newer(F("b", 16, "O", "CROWN", "EXISTING"), F("a", 16, "O", "CROWN", "EXISTING")));
}

TEST(ToothChartTest, ThePastDayEndsAtTheStartOfTheNext) {
  auto at = [](int day, int hour, int minute = 0) { return DateTime::local(2024, 1, day, hour, minute); };
  ClinicalRecord late = F("late", 36, "O", "CARIES", "PLANNED");
  late.dateRecorded = at(5, 23, 30);
  ClinicalRecord next = F("next", 36, "M", "CARIES", "PLANNED");
  next.dateRecorded = at(6, 0, 10);
  ClinicalRecord gone = F("gone", 36, "D", "CARIES", "PLANNED", 2);
  const std::vector<ChartedRecord> history = {{gone, at(6, 0)}, {late, std::nullopt}, {next, std::nullopt}};

  const DateTime end = ToothChart::endOfDay(DateTime::local(2024, 1, 5));
  EXPECT_EQ(end, ClinicClock::dayStart(DateTime::local(2024, 1, 6)));
  // Charted at 23:30 counts; 00:10 the next day does not; removed at midnight was still there.
  EXPECT_EQ(ids(ToothChart::historyAsOf(history, end)), QStringList({"gone", "late"}));
  EXPECT_EQ(ids(ToothChart::historyAsOf(history, at(6, 0).add(Micros(-1)))), QStringList({"gone", "late"}));
  EXPECT_EQ(ids(ToothChart::historyAsOf(history, at(6, 1))), QStringList({"late", "next"}));
  EXPECT_TRUE(ToothChart::historyAsOf(history, at(1, 9)).empty());  // before anything was charted
  EXPECT_EQ(ids(ToothChart::recordsAsOf({late, next}, end)), QStringList({"late"}));

  const auto days = ToothChart::historyDays(history);
  ASSERT_EQ(days.size(), 3u);
  EXPECT_EQ(days[0], DateTime::local(2024, 1, 6));
  EXPECT_EQ(days[1], DateTime::local(2024, 1, 5));
  EXPECT_EQ(days[2], DateTime::local(2024, 1, 2));
  EXPECT_EQ(ToothChart::chartedDays({late, next, F("x", 11, "O", "CARIES", "PLANNED", 5, 8)}).size(), 2u);
}

}  // namespace
}  // namespace qiv::test

namespace qiv::test {
namespace {

// The days of a history agree with the clinic clock day by day, across the
// offset changes of the clinic's zone, whichever zone that is.
TEST(ToothChartTest, HistoryDaysAgreeWithTheClinicClock) {
  for (const char* zone : {"", "America/New_York", "Asia/Tehran", "Australia/Lord_Howe"}) {
    ClinicClock::setZoneProvider([zone] { return QString::fromLatin1(zone); });
    std::vector<DateTime> instants;
    // Every 5 hours 17 minutes over three years: every hour of the day, both sides of each change.
    for (DateTime t = DateTime::utc(2021, 1, 1); t < DateTime::utc(2024, 1, 1); t = t.add(std::chrono::minutes(317)))
      instants.push_back(t.toLocal());
    std::vector<DateTime> expected;
    for (const auto& t : instants) expected.push_back(ClinicClock::today(t));
    std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a > b; });
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    // Days are calendar dates: compared by their fields (a midnight that a
    // clock change repeats may be either of its two instants).
    auto dates = [](const std::vector<DateTime>& list) {
      QStringList out;
      for (const auto& d : list) out << QStringLiteral("%1-%2-%3").arg(d.year()).arg(d.month()).arg(d.day());
      return out;
    };
    EXPECT_EQ(dates(ToothChart::days(instants)), dates(expected)) << zone;
  }
  ClinicClock::setZoneProvider({});
}

}  // namespace
}  // namespace qiv::test
