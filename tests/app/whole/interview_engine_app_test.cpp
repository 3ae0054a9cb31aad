// An interview run from start to report against the local backend's own
// engine through the app's wiring: the engine's pages, read-back, report
// and structured items come back to this device through sync.

#include "core/di/service_registry.h"
#include "data/interview/interview_engine.h"
#include "data/interview/patient_link_client.h"
#include "domain/interview/interview_page.h"
#include "domain/interview/interview_repository.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

InterviewAnswer answerOf(const char* json) { return InterviewAnswer::fromJson(Json::parse(json)); }

TEST(WholeAppInterviewEngine, AnInterviewRunsFromStartToReportAndItsTurnsComeBack) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner"))) << app.location().toStdString();
  InterviewRepository& interviews = app.registry().get<InterviewRepository>();
  InterviewEngine& engine = app.registry().get<InterviewEngine>();
  ASSERT_TRUE(app.registry().isRegistered<PatientLinkClient>());

  QString patientId;
  for (const Json& row : app.backend().rows(QStringLiteral("patients")))
    if (jsonString(row, "clinic_id") == app.demoClinicId() && !jsonBool(row, "deleted"))
      patientId = jsonString(row, "id");
  ASSERT_FALSE(patientId.isEmpty());
  Interview interview;
  interview.id = QStringLiteral("iv-engine-app");
  interview.patientId = patientId;
  interview.startedAt = DateTime::now();
  interview.budget = Json{{"maxPages", 3}};
  interview.contextSnapshot = Json{{"lang", "en"}};
  runTask(interviews.saveInterview(interview));
  // The engine needs the interview on the server.
  ASSERT_TRUE(
      AppHarness::waitUntil([&] { return app.backend().row(QStringLiteral("interviews"), interview.id).has_value(); }));

  const EngineReply opening = runTask(engine.start(interview.id));
  ASSERT_TRUE(std::holds_alternative<EnginePage>(opening));
  EXPECT_EQ(std::get<EnginePage>(opening).page.id, u"own");
  const EngineReply pain =
      runTask(engine.answers(interview.id, 1, {answerOf(R"({"q":"own.reason","selected":["pain"]})")}));
  ASSERT_TRUE(std::holds_alternative<EnginePage>(pain));
  EXPECT_EQ(std::get<EnginePage>(pain).round, 2);
  EXPECT_EQ(std::get<EnginePage>(pain).page.id, u"pain");
  const EngineReply medical = runTask(engine.answers(interview.id, 2, {answerOf(R"({"q":"pain.level","number":9})")}));
  ASSERT_TRUE(std::holds_alternative<EnginePage>(medical));
  EXPECT_EQ(engineReplyUrgency(medical), UrgencyTier::today);
  const EngineReply readback =
      runTask(engine.answers(interview.id, 3, {answerOf(R"({"q":"med.anticoag","selected":["yes"]})")}));
  ASSERT_TRUE(std::holds_alternative<EngineReadback>(readback));
  const auto& lines = std::get<EngineReadback>(readback).lines;
  ASSERT_EQ(lines.size(), 3u);
  std::vector<ReadbackLineResult> results;
  for (size_t i = 0; i < lines.size(); ++i) results.push_back({qint64(i), true, std::nullopt, false});
  const EngineReply reported =
      runTask(engine.finishReadback(interview.id, QString(), QStringLiteral("Can I eat?"), results));
  ASSERT_TRUE(std::holds_alternative<EngineReport>(reported));
  const PatientReport& report = std::get<EngineReport>(reported).report;
  EXPECT_TRUE(report.urgentToday);
  ASSERT_EQ(report.prep.size(), 1u);
  EXPECT_TRUE(report.prep[0].contains(u"blood thinner"));
  EXPECT_EQ(report.questions, std::vector<QString>{QStringLiteral("Can I eat?")});

  // The engine's turns, the report and the end reach this device as the
  // hosted engine's do: the report ends the interview, here on its page
  // allowance (the closing page was left unasked).
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto stored = runTask(interviews.getInterview(interview.id));
    return stored && stored->patientReport && stored->endedAt && runTask(interviews.getTurns(interview.id)).size() >= 9;
  }));
  const Interview ended = *runTask(interviews.getInterview(interview.id));
  EXPECT_EQ(PatientReport::fromJson(*ended.patientReport), report);
  EXPECT_EQ(ended.endReason, std::optional<InterviewEndReason>(InterviewEndReason::budget));
  std::vector<QString> kinds;
  std::vector<QString> origins;
  for (const InterviewTurn& turn : runTask(interviews.getTurns(interview.id))) {
    kinds.push_back(code(turn.kind));
    if (turn.kind == TurnKind::page) origins.push_back(jsonString(turn.payload, "origin"));
  }
  EXPECT_EQ(kinds, (std::vector<QString>{"event", "page", "page", "event", "page", "readback", "readback",
                                         "patient_report", "structure"}));
  EXPECT_EQ(origins, (std::vector<QString>{"own", "ai", "ai"}));

  // The dentist's report, built by the engine at the end without being
  // asked: each answer filed as an item.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return runTask(interviews.getItems(interview.id)).size() == 3; }));
  bool anticoag = false;
  for (const InterviewItem& item : runTask(interviews.getItems(interview.id))) {
    EXPECT_TRUE(item.runId);
    anticoag = anticoag || (item.attr == u"med.anticoag" && item.polarity == Polarity::present);
  }
  EXPECT_TRUE(anticoag);
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto stored = runTask(interviews.getInterview(interview.id));
    return stored && stored->structureState == QStringLiteral("done");
  }));
  // Asked again without force, the engine keeps the run it made; the
  // ended interview takes no more answers.
  EXPECT_EQ(runTask(engine.structure(interview.id)), QStringLiteral("done"));
  EXPECT_EQ(runTask(interviews.getItems(interview.id)).size(), 3u);
  try {
    runTask(engine.answers(interview.id, 4, {}));
    ADD_FAILURE() << "an ended interview took answers";
  } catch (const EngineException& e) {
    EXPECT_EQ(e.code(), QStringLiteral("interview_ended"));
  }
}

}  // namespace
}  // namespace qiv::test
