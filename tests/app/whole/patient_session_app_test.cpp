// A patient's interview session through the app's wiring, against the local
// backend's own engine: welcome, the base form page by page, the offer, the
// assistant's pages, the read-back and the report, which ends the interview;
// and a session opened again after the app stopped, which goes on where the
// patient was.

#include "core/di/service_registry.h"
#include "data/sync/sync_engine.h"
#include "domain/interview/interview_repository.h"
#include "presentation/features/interview/patient_session_cubit.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

// An answer a patient could give to the question, whatever its kind.
InterviewAnswer plainAnswerTo(const InterviewQuestion& q) {
  InterviewAnswer a;
  a.q = q.id;
  switch (q.type) {
    case QuestionType::yesno: a.selected = {QStringLiteral("no")}; break;
    case QuestionType::scale:
    case QuestionType::number: a.number = AnswerNumber(qint64(2)); break;
    case QuestionType::text: a.text = QStringLiteral("Nothing else"); break;
    default:
      if (!q.options.empty()) a.selected = {q.options.front().id};
      else a.text = QStringLiteral("Not sure");
      if (q.options.empty()) a.selected = {QStringLiteral("write_in")};
      break;
  }
  return a;
}

// Answers every question the shown page needs, its open follow-ups too.
void answerShownPage(PatientSessionCubit& session) {
  for (int pass = 0; pass < 3; ++pass) {
    const InterviewPage page = *session.state().session.page;
    for (const InterviewQuestion& q : page.questions) {
      if (!session.state().session.answers.find(q.id)) session.setAnswer(plainAnswerTo(q));
      for (const InterviewQuestion& f : AnswerRules::openFollowUps(q, session.state().session.answers))
        if (!session.state().session.answers.find(f.id)) session.setAnswer(plainAnswerTo(f));
    }
  }
}

QString openInterview(AppHarness& app, const QString& id) {
  QString patientId;
  for (const Json& row : app.backend().rows(QStringLiteral("patients")))
    if (jsonString(row, "clinic_id") == app.demoClinicId() && !jsonBool(row, "deleted"))
      patientId = jsonString(row, "id");
  Interview interview;
  interview.id = id;
  interview.patientId = patientId;
  interview.startedAt = DateTime::now();
  interview.budget = Json{{"maxPages", 3}};
  interview.contextSnapshot = Json{{"lang", "en"}};
  runTask(app.registry().get<InterviewRepository>().saveInterview(interview));
  return patientId;
}

bool waitForStep(PatientSessionCubit& session, std::initializer_list<PatientStep> steps) {
  return AppHarness::waitUntil([&] {
    const PatientStep now = session.state().session.step;
    return std::find(steps.begin(), steps.end(), now) != steps.end() && !session.state().session.busy;
  });
}

TEST(WholeAppPatientSession, ThePatientGoesFromWelcomeThroughTheFormAndTheAssistantToTheReport) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner"))) << app.location().toStdString();
  ASSERT_TRUE(app.waitForSession());
  ASSERT_TRUE(app.registry().isRegistered<PatientSessionCubits>());
  const QString id = QStringLiteral("iv-session-app");
  openInterview(app, id);
  InterviewRepository& interviews = app.registry().get<InterviewRepository>();

  std::unique_ptr<PatientSessionCubit> session = app.registry().get<PatientSessionCubits>().build(id);
  runTask(session->load());
  ASSERT_EQ(session->state().session.step, PatientStep::welcome);
  runTask(session->begin());
  ASSERT_EQ(session->state().session.step, PatientStep::page);
  EXPECT_FALSE(session->state().session.ai);

  // A page left with a required question unanswered only marks it.
  const InterviewPage first = *session->state().session.page;
  runTask(session->submit());
  if (!session->state().canContinue()) EXPECT_TRUE(session->state().session.showIncomplete);

  // The base form answered page by page; it asks less when the assistant may follow.
  for (int guard = 0; guard < 40 && session->state().session.step == PatientStep::page; ++guard) {
    answerShownPage(*session);
    runTask(session->submit());
  }
  ASSERT_TRUE(waitForStep(*session, {PatientStep::offer, PatientStep::thanks}));
  ASSERT_EQ(session->state().session.step, PatientStep::offer) << "the interview reached the server, so it is offered";
  const qint64 pagesUsed = runTask(interviews.getInterview(id))->pagesUsed;
  EXPECT_GE(pagesUsed, 1);

  // Opened again as after a restart: the form is replayed from its turns and
  // the patient is where they were, at the offer, nothing asked twice.
  session->close();
  session = app.registry().get<PatientSessionCubits>().build(id);
  runTask(session->load());
  ASSERT_TRUE(waitForStep(*session, {PatientStep::offer, PatientStep::page, PatientStep::thanks}));
  ASSERT_EQ(session->state().session.step, PatientStep::offer);
  EXPECT_EQ(runTask(interviews.getInterview(id))->pagesUsed, pagesUsed);

  // With the assistant: its pages until the read-back.
  runTask(session->acceptAssistant());
  ASSERT_TRUE(waitForStep(*session, {PatientStep::page, PatientStep::readback, PatientStep::paused}));
  for (int guard = 0; guard < 10 && session->state().session.step == PatientStep::page; ++guard) {
    ASSERT_TRUE(session->state().session.ai);
    answerShownPage(*session);
    runTask(session->submit());
    ASSERT_TRUE(waitForStep(*session, {PatientStep::page, PatientStep::readback, PatientStep::paused,
                                       PatientStep::report, PatientStep::thanks}));
  }
  EXPECT_FALSE(session->machine().pending()) << "the engine moved past the answers";
  EXPECT_TRUE(AppHarness::waitUntil([&] { return !runTask(interviews.getDraft(id)); })) << "no page draft is left";
  EXPECT_FALSE(session->state().session.history.empty());
  // The engine reads back what it understood when it has something to read back.
  if (session->state().session.step == PatientStep::readback) {
    EXPECT_TRUE(session->state().session.readbackAnswers.size() == session->state().session.readback.size());
    runTask(session->finishReadback());
    ASSERT_TRUE(waitForStep(*session, {PatientStep::report, PatientStep::thanks}));
  }
  EXPECT_EQ(session->state().session.step, PatientStep::report);
  ASSERT_TRUE(session->state().session.report);
  session->doneWithReport();
  EXPECT_EQ(session->state().session.step, PatientStep::thanks);

  // The engine ended the interview with its report and built the dentist's.
  // Staff ending it from the kiosk afterwards write nothing over that: the
  // session's copy of the row is older than the server's.
  runTask(session->endByStaff());
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(app.registry().get<SyncEngine>().syncNow());
    const auto stored = runTask(interviews.getInterview(id));
    return stored && stored->endedAt && stored->structureState == QStringLiteral("done");
  }));
  const Interview ended = *runTask(interviews.getInterview(id));
  EXPECT_TRUE(ended.endReason == InterviewEndReason::covered || ended.endReason == InterviewEndReason::budget);
  EXPECT_TRUE(ended.patientReport);
  EXPECT_FALSE(ended.flags.count(QStringLiteral("ask_report"))) << "no report is owed";
  EXPECT_FALSE(app.backend().row(QStringLiteral("interviews"), id)->value("patient_report_json", Json()).is_null());

  // What the session wrote: the beginning, the consent and every base page.
  std::vector<QString> events;
  int answers = 0;
  for (const InterviewTurn& t : runTask(interviews.getTurns(id))) {
    if (t.kind == TurnKind::event) events.push_back(jsonString(t.payload, "event"));
    if (t.kind == TurnKind::answers && !t.payload.contains("round")) ++answers;
  }
  EXPECT_NE(std::find(events.begin(), events.end(), QStringLiteral("begin")), events.end());
  EXPECT_NE(std::find(events.begin(), events.end(), QStringLiteral("consent")), events.end());
  EXPECT_EQ(answers, pagesUsed);
}

TEST(WholeAppPatientSession, AnInterviewThatIsNotHereIsUnavailable) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  std::unique_ptr<PatientSessionCubit> session =
      app.registry().get<PatientSessionCubits>().build(QStringLiteral("no-such-interview"));
  runTask(session->load());
  EXPECT_EQ(session->state().session.step, PatientStep::unavailable);
  EXPECT_TRUE(runTask(app.registry().get<InterviewRepository>().getTurns(QStringLiteral("no-such-interview"))).empty());
}

}  // namespace
}  // namespace qiv::test
