// An interview that staff end while the patient goes to the chair owes its
// report: the session's report kicker asks the local backend's engine for
// it once, and the report comes back to this device through sync.

#include "core/di/service_registry.h"
#include "data/interview/interview_engine.h"
#include "data/interview/interview_filing_service.h"
#include "data/interview/interview_report_kicker.h"
#include "domain/forms/intake_form_repository.h"
#include "domain/interview/interview_page.h"
#include "domain/interview/interview_repository.h"
#include "domain/interview/report_view.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

TEST(WholeAppInterviewReportKicker, AnInterviewEndedOwingAReportIsAskedForOnceAndGetsIt) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner"))) << app.location().toStdString();
  ASSERT_TRUE(app.registry().isRegistered<InterviewReportKicker>());
  InterviewReportKicker& kicker = app.registry().get<InterviewReportKicker>();
  EXPECT_TRUE(kicker.isStarted()) << "started with the owner's session";
  InterviewRepository& interviews = app.registry().get<InterviewRepository>();
  InterviewEngine& engine = app.registry().get<InterviewEngine>();

  QString patientId;
  for (const Json& row : app.backend().rows(QStringLiteral("patients")))
    if (jsonString(row, "clinic_id") == app.demoClinicId() && !jsonBool(row, "deleted"))
      patientId = jsonString(row, "id");
  ASSERT_FALSE(patientId.isEmpty());
  Interview interview;
  interview.id = QStringLiteral("iv-kicker-app");
  interview.patientId = patientId;
  interview.startedAt = DateTime::now();
  interview.budget = Json{{"maxPages", 3}};
  interview.contextSnapshot = Json{{"lang", "en"}};
  runTask(interviews.saveInterview(interview));
  ASSERT_TRUE(
      AppHarness::waitUntil([&] { return app.backend().row(QStringLiteral("interviews"), interview.id).has_value(); }));
  // The assistant asks one page of its own before staff take the patient in.
  ASSERT_TRUE(std::holds_alternative<EnginePage>(runTask(engine.start(interview.id))));
  ASSERT_TRUE(std::holds_alternative<EnginePage>(runTask(engine.answers(
      interview.id, 1, {InterviewAnswer::fromJson(Json::parse(R"({"q":"own.reason","selected":["pain"]})"))}))));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const std::vector<InterviewTurn> turns = runTask(interviews.getTurns(interview.id));
    return turns.size() >= 3;
  }));
  // Nothing is owed while the interview runs.
  runTask(kicker.kick());
  const QString engineCalls = QStringLiteral("/functions/v1/interview-session");
  const int callsBefore = app.backend().requestCount(engineCalls);

  ASSERT_TRUE(runTask(InterviewReportKicker::endInterviewNow(interviews, interview.id, &kicker)));
  EXPECT_FALSE(runTask(InterviewReportKicker::endInterviewNow(interviews, interview.id, &kicker)))
      << "an ended interview is not ended again";
  const std::optional<Interview> ended = runTask(interviews.getInterview(interview.id));
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->endReason, InterviewEndReason::staff);
  EXPECT_EQ(ended->flags, (std::set<QString>{"ask_report", "went_to_chair"}));
  EXPECT_TRUE(reportOwed(*ended, runTask(interviews.getTurns(interview.id))));

  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto stored = runTask(interviews.getInterview(interview.id));
    return stored && stored->structureState == QStringLiteral("done");
  }));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !runTask(interviews.getItems(interview.id)).empty(); }));
  // Kicked again: the report is in, so the engine is not asked twice.
  runTask(kicker.kick());
  EXPECT_EQ(app.backend().requestCount(engineCalls) - callsBefore, 1);
  const std::optional<Interview> reported = runTask(interviews.getInterview(interview.id));
  ASSERT_TRUE(reported);
  EXPECT_FALSE(reportOwed(*reported, runTask(interviews.getTurns(interview.id))));
  EXPECT_EQ(reportStateOf(*reported, DateTime::now(), runTask(interviews.getTurns(interview.id))), ReportState::ready);
}

}  // namespace
}  // namespace qiv::test
