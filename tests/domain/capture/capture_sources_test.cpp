// How the two roads' TWAIN sources become one list, which source a capture
// takes without asking, and what the worker's stage texts show.
#include "domain/capture/capture_source_merge.h"
#include "domain/capture/sensor_capture_stage.h"
#include "domain/capture/twain_source_selection.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// hosts runs parallel to names: hosts[i] is the road expected to serve names[i]. A row needs a
// host for every name, because the loop indexes hosts by the position in names.
struct MergeCase {
  const char* name;
  QStringList inProc;
  QStringList worker;
  QStringList names;
  QList<CaptureHost> hosts;
};

// In the first row the worker lists B before A, yet the merged list is A, B: the in-process A
// stands first and keeps its host, and the worker's own A is dropped. The blank name " " vanishes,
// while " A " and "A" stay two sources because names are compared with their spaces.
TEST(CaptureSourcesTest, InProcessSourcesComeFirstAndWinAName) {
  using enum CaptureHost;
  const MergeCase cases[] = {
      {"both sides", {"A", " "}, {"B", "A"}, {"A", "B"}, {inProc, worker}},
      {"worker only", {}, {"B", "", "C"}, {"B", "C"}, {worker, worker}},
      {"names kept untrimmed", {" A "}, {"A", " A "}, {" A ", "A"}, {inProc, worker}},
      {"a name twice on one side", {"A", "A"}, {"B", "B"}, {"A", "B"}, {inProc, worker}},
      {"nothing", {}, {"\t"}, {}, {}},
  };
  for (const auto& c : cases) {
    const CaptureSourceRoutes routes = mergeCaptureSources(c.inProc, c.worker);
    EXPECT_EQ(routes.names(), c.names) << c.name;
    for (qsizetype i = 0; i < c.names.size(); ++i) EXPECT_EQ(routes.hostOf(c.names[i]), c.hosts[i]) << c.name;
    EXPECT_EQ(routes.hostOf(QStringLiteral("missing")), std::nullopt) << c.name;
  }
}

struct ResolveCase {
  QStringList sources;
  std::optional<QString> remembered;
  TwainSourceChoice choice;
};

// A remembered name counts only while it is in the list: C is not among A and B, so the user is
// asked. A single source is taken even when another was remembered, and an empty list asks
// nothing, since there is nothing to choose from.
TEST(CaptureSourcesTest, TheRememberedOrOnlySourceIsTakenElseTheUserChooses) {
  const ResolveCase cases[] = {
      {{}, QStringLiteral("X"), {std::nullopt, false}},
      {{"A", "B"}, QStringLiteral("C"), {std::nullopt, true}},
      {{"A", "B"}, std::nullopt, {std::nullopt, true}},
      {{"A"}, std::nullopt, {QStringLiteral("A"), false}},
      {{"A"}, QStringLiteral("Gone"), {QStringLiteral("A"), false}},
      {{"A", "B"}, QStringLiteral("B"), {QStringLiteral("B"), false}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(resolveTwainSource(c.sources, c.remembered), c.choice) << c.choice.toString().toStdString();
  EXPECT_EQ((TwainSourceChoice{QStringLiteral("A"), false}).toString(),
            QStringLiteral("TwainSourceChoice(source: A, needsChoice: false)"));
  EXPECT_EQ((TwainSourceChoice{std::nullopt, true}).toString(),
            QStringLiteral("TwainSourceChoice(source: null, needsChoice: true)"));
}

TEST(CaptureSourcesTest, WorkerStageTextsMapToStagesAndAnUnknownOneIsWaiting) {
  // calibrating has no stage of its own here and shows as waiting; dialog is the worker's word for
  // vendorWindow.
  const std::pair<const char*, SensorCaptureStage> cases[] = {
      {"opening", SensorCaptureStage::opening},           {"waiting", SensorCaptureStage::waiting},
      {"transferring", SensorCaptureStage::transferring}, {"dialog", SensorCaptureStage::vendorWindow},
      {"calibrating", SensorCaptureStage::waiting},       {"", SensorCaptureStage::waiting},
  };
  for (const auto& [text, stage] : cases) EXPECT_EQ(sensorCaptureStageOf(QString::fromLatin1(text)), stage) << text;
}

}  // namespace
}  // namespace qiv
