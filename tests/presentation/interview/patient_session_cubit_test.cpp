// The patient's session over the real interview store, the local backend
// and a scripted engine: answers owed when the app stopped are sent again by
// the next start, a refused assistant leaves the patient on the form alone
// with the events written, and a lost connection retries by itself on the
// session's own clock.

#include "presentation/features/interview/patient_session_cubit.h"
#include "data/forms/offline_intake_form_repository.h"
#include "data/interview/interview_catalog_loader.h"
#include "data/interview/interview_engine.h"
#include "data/interview/offline_interview_repository.h"
#include "data/patients/offline_patient_repository.h"
#include "support/app/patient_rows.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/sync/virtual_timers.h"
#include "support/synced_device.h"

#include <deque>

namespace qiv::test {
namespace {

// Answers each call with the next scripted outcome: a reply, or a failure
// with an engine code. Records what it was asked.
class ScriptedEngine : public InterviewEngine {
 public:
  using Outcome = std::variant<EngineReply, QString>;
  // One queue serves all scripted methods, whichever is called, so the outcomes must stand in the
  // order in which the session will call. Assigning a new script drops what was left of the old
  // one.
  std::deque<Outcome> script;
  // Names of the scripted actions in call order. rate and structure do not add to it.
  std::vector<QString> calls;
  // Each send with its round, noted before the outcome is known, so answers lost on the way are in
  // it too.
  std::vector<std::pair<qint64, std::vector<InterviewAnswer>>> sentAnswers;
  struct Readback {
    QString add;
    QString extra;
    std::vector<ReadbackLineResult> lines;
  };
  // Stays empty until a read-back reaches the engine, which is how a test sees that the session
  // held one back.
  std::optional<Readback> sentReadback;

  QCoro::Task<EngineReply> start(QString) override { return next(QStringLiteral("start")); }
  QCoro::Task<EngineReply> current(QString) override { return next(QStringLiteral("current")); }
  QCoro::Task<EngineReply> answers(QString, qint64 round, std::vector<InterviewAnswer> answers) override {
    sentAnswers.emplace_back(round, answers);
    return next(QStringLiteral("answers"));
  }
  QCoro::Task<EngineReply> correct(QString, InterviewAnswer) override { return next(QStringLiteral("correct")); }
  QCoro::Task<EngineReply> finishReadback(QString, QString add, QString extra,
                                          std::vector<ReadbackLineResult> lines) override {
    sentReadback = {add, extra, lines};
    return next(QStringLiteral("finish_readback"));
  }
  QCoro::Task<EngineReply> staff(QString, bool) override { return next(QStringLiteral("staff")); }
  QCoro::Task<EngineReply> stop(QString) override { return next(QStringLiteral("stop")); }
  // The answers and the round are dropped; a test can see only that finish was called.
  QCoro::Task<EngineReply> finish(QString, std::vector<InterviewAnswer>, qint64) override {
    return next(QStringLiteral("finish"));
  }
  // Does not touch the script, so a rating never uses up an outcome meant for another call.
  QCoro::Task<Json> rate(QString, qint64) override { co_return Json::object(); }
  QCoro::Task<QString> structure(QString, bool) override { co_return QStringLiteral("failed"); }

 private:
  // Notes the action, then takes the next outcome from the queue. The action is noted even when
  // the call fails, and the outcome is removed before the throw, so a retry meets the following
  // one. With an empty script the call fails with "failed", so a call the test did not plan for
  // gets an error and not a reply.
  QCoro::Task<EngineReply> next(QString action) {
    calls.push_back(action);
    if (script.empty()) throw EngineException(QStringLiteral("failed"));
    Outcome o = script.front();
    script.pop_front();
    if (const auto* code = std::get_if<QString>(&o)) throw EngineException(*code);
    co_return std::get<EngineReply>(o);
  }
};

// A synced device with the real repositories on the same database and sync engine, so the tests
// read back what was truly stored.
class SessionDevice : public SyncedDevice {
 public:
  SessionDevice(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member, UserRole role)
      : SyncedDevice(storePath, standIn, member, role),
        patients(*db, *engine, session, *permissions),
        interviews(*db, *engine, session),
        intake(*db, *engine, session, *permissions) {}
  // Called here and not left to the base class, because the repositories below are destroyed
  // before the base destructor runs.
  ~SessionDevice() override { stop(); }
  OfflinePatientRepository patients;
  OfflineInterviewRepository interviews;
  OfflineIntakeFormRepository intake;
  InterviewCatalogLoader catalog;
};

// The question's id is the same in each round while the page's id follows the round, as in
// "pain-2". That lets a test correct an answer from round 1 after round 2 has arrived.
EnginePage assistantPage(qint64 round) {
  EnginePage p;
  p.round = round;
  p.page.id = QStringLiteral("pain-%1").arg(round);
  InterviewQuestion q;
  q.id = QStringLiteral("pain.where");
  q.type = QuestionType::text;
  q.text = QStringLiteral("Where does it hurt?");
  p.page.questions = {q};
  return p;
}

InterviewAnswer words(const QString& q, const char* text) {
  InterviewAnswer a;
  a.q = q;
  a.text = QString::fromUtf8(text);
  return a;
}

// An answer a patient could give to the question, whatever its kind.
InterviewAnswer anyAnswerTo(const InterviewQuestion& q) {
  InterviewAnswer a;
  a.q = q.id;
  // Choices take their first option. A choice without options falls to the last branch, where the
  // comma keeps both assignments, the write_in mark and its words, under the same else.
  if (q.type == QuestionType::yesno) a.selected = {QStringLiteral("no")};
  else if (q.type == QuestionType::scale || q.type == QuestionType::number) a.number = AnswerNumber(qint64(1));
  else if (q.type == QuestionType::text) a.text = QStringLiteral("Nothing else");
  else if (!q.options.empty()) a.selected = {q.options.front().id};
  else a.selected = {QStringLiteral("write_in")}, a.text = QStringLiteral("Not sure");
  return a;
}

class PatientSessionTest : public SyncedDeviceFixture<SessionDevice> {
 protected:
  // The base set-up runs first, since the backend, the owner and the device are used right after
  // it. The patient is put into the backend and synced down before an interview naming that
  // patient is saved.
  void SetUp() override {
    SyncedDeviceFixture::SetUp();
    standIn_->putRow(QStringLiteral("patients"),
                     backendPatientRow(QStringLiteral("pat-1"), owner_.clinicId, QStringLiteral("Sara"),
                                       QStringLiteral("Two"), std::nullopt));
    device_->sync();
    Interview interview;
    interview.id = QStringLiteral("iv-1");
    interview.patientId = QStringLiteral("pat-1");
    interview.startedAt = DateTime::now();
    interview.contextSnapshot = Json{{"lang", "en"}};
    runTask(device_->interviews.saveInterview(interview));
  }
  // Each call makes a new session for the same interview over the same store, engine and clock.
  // Closing one and making another therefore stands for stopping and restarting the app.
  std::unique_ptr<PatientSessionCubit> session() {
    PatientSessionCubit::Deps d;
    d.interviews = &device_->interviews;
    d.patients = &device_->patients;
    d.intakeForms = &device_->intake;
    d.catalog = [this]() -> QCoro::Task<InterviewCatalog> { co_return co_await device_->catalog.load(); };
    d.engine = &engine_;
    d.offerAssistant = true;
    // A clock that the test moves by hand, shared by all sessions of a test, so no retry has to be
    // waited for in real time.
    d.timers = timers_;
    return std::make_unique<PatientSessionCubit>(QStringLiteral("iv-1"), std::move(d));
  }
  // Welcome to the offer: the base form answered page by page.
  void throughTheForm(PatientSessionCubit& s) {
    // A failed assertion in this helper only leaves the helper. That is why the callers check the
    // step again before they go on.
    runTask(s.load());
    ASSERT_EQ(s.state().session.step, PatientStep::welcome);
    runTask(s.begin());
    // The guard ends the loop after 40 pages, so a page that refuses to move on fails the caller's
    // check and does not hang the test.
    for (int guard = 0; guard < 40 && s.state().session.step == PatientStep::page; ++guard) {
      for (const InterviewQuestion& q : s.state().session.page->questions) s.setAnswer(anyAnswerTo(q));
      runTask(s.submit());
    }
  }
  // Names of the events written to the store, not of what the session holds in memory.
  std::vector<QString> events() {
    std::vector<QString> out;
    for (const InterviewTurn& t : runTask(device_->interviews.getTurns(QStringLiteral("iv-1"))))
      if (t.kind == TurnKind::event) out.push_back(jsonString(t.payload, "event"));
    return out;
  }
  ScriptedEngine engine_;
  std::shared_ptr<VirtualTimers> timers_ = std::make_shared<VirtualTimers>(DateTime::now());
};

TEST_F(PatientSessionTest, AnswersOwedWhenTheAppStoppedAreSentAgainByTheNextStart) {
  {
    std::unique_ptr<PatientSessionCubit> s = session();
    throughTheForm(*s);
    ASSERT_EQ(s->state().session.step, PatientStep::offer);
    // Used in order: the start gets page 1, the sent answers are lost, and so is the question of
    // where the interview stands.
    engine_.script = {EngineReply(assistantPage(1)), QStringLiteral("offline"), QStringLiteral("offline")};
    runTask(s->acceptAssistant());
    ASSERT_EQ(s->state().session.step, PatientStep::page);
    ASSERT_TRUE(s->state().session.ai);
    // The engine's own record that it started, as its server side writes it.
    runTask(device_->interviews.appendTurn(QStringLiteral("iv-1"), TurnKind::event, QStringLiteral("pat-1"),
                                           Json{{"event", "ai_start"}}, TurnRole::system));
    s->setAnswer(words(QStringLiteral("pain.where"), "Upper left"));
    runTask(s->submit());
    // Lost on the way, and where it stands cannot be asked either: a pause that retries by itself.
    EXPECT_EQ(s->state().session.step, PatientStep::paused);
    EXPECT_TRUE(s->state().session.pausedAuto);
    // The draft is what survives the stop. It holds the round as well, so that a new session can
    // send the answers for the page they belong to.
    const std::optional<InterviewDraft> draft = runTask(device_->interviews.getDraft(QStringLiteral("iv-1")));
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->round, 1);
    s->close();  // the app stops before the retry
  }
  EXPECT_EQ(timers_->activeTimers(), 0) << "a closed session keeps no timer";

  // The lost send was noted as well; without clearing, the count below would be 2.
  engine_.sentAnswers.clear();
  // The single reply is meant for the owed answers. Any scripted call made ahead of them would
  // take it, and the round expected below would not be reached.
  engine_.script = {EngineReply(assistantPage(2))};
  std::unique_ptr<PatientSessionCubit> again = session();
  runTask(again->load());
  ASSERT_EQ(engine_.sentAnswers.size(), 1u) << "the owed answers went again at the start";
  // The new session has seen no page yet, so round 1 can only come from the stored draft.
  EXPECT_EQ(engine_.sentAnswers[0].first, 1);
  ASSERT_EQ(engine_.sentAnswers[0].second.size(), 1u);
  EXPECT_EQ(engine_.sentAnswers[0].second[0].text, QStringLiteral("Upper left"));
  EXPECT_EQ(again->state().session.step, PatientStep::page);
  EXPECT_EQ(again->state().session.round, 2);
  // The draft may go a little after load returns, hence the wait. If it stayed, the next start
  // would owe the same answers again.
  EXPECT_TRUE(waitUntil([&] { return !runTask(device_->interviews.getDraft(QStringLiteral("iv-1"))); }));
}

TEST_F(PatientSessionTest, AnAssistantRefusedBeforeItAskedAnythingLeavesTheFormAlone) {
  std::unique_ptr<PatientSessionCubit> s = session();
  throughTheForm(*s);
  ASSERT_EQ(s->state().session.step, PatientStep::offer);
  // Unlike a timeout or a lost connection, this refusal leads to no pause: the session gives up
  // the assistant and goes on without it.
  engine_.script = {QStringLiteral("rate_limited")};
  runTask(s->acceptAssistant());
  // Both steps are accepted, since the form may still have a page to ask after the assistant is
  // lost. Busy must be over too, so that the writing has ended before the store is read.
  ASSERT_TRUE(waitUntil([&] {
    const PatientStep step = s->state().session.step;
    return !s->state().session.busy && (step == PatientStep::thanks || step == PatientStep::page);
  }));
  EXPECT_TRUE(s->state().session.assistantLost);
  const std::vector<QString> written = events();
  EXPECT_NE(std::find(written.begin(), written.end(), QStringLiteral("assistant_unavailable")), written.end());
  // The patient did accept, but with the assistant refused the stored consent is declined.
  EXPECT_EQ(runTask(device_->interviews.getInterview(QStringLiteral("iv-1")))->consent, InterviewConsent::declined);
}

TEST_F(PatientSessionTest, ALostConnectionRetriesByItselfOnTheSessionsClock) {
  std::unique_ptr<PatientSessionCubit> s = session();
  throughTheForm(*s);
  ASSERT_EQ(s->state().session.step, PatientStep::offer);
  // The first start times out and the retry gets the page.
  engine_.script = {QStringLiteral("timeout"), EngineReply(assistantPage(1))};
  runTask(s->acceptAssistant());
  ASSERT_EQ(s->state().session.step, PatientStep::paused);
  EXPECT_TRUE(s->state().session.pausedAuto);
  // Four seconds and then one more place the retry at the fifth second. The callback lets Qt
  // deliver its events while the clock moves.
  timers_->advance(std::chrono::seconds(4), [] { QCoreApplication::processEvents(); });
  EXPECT_EQ(s->state().session.step, PatientStep::paused) << "not before five seconds";
  timers_->advance(std::chrono::seconds(1), [] { QCoreApplication::processEvents(); });
  ASSERT_TRUE(waitUntil([&] { return s->state().session.step == PatientStep::page; }));
  // The whole list is compared: the retry repeats the start that failed, and no other scripted
  // call goes with it.
  EXPECT_EQ(engine_.calls, (std::vector<QString>{QStringLiteral("start"), QStringLiteral("start")}));
}

TEST_F(PatientSessionTest, APatientWhoStopsOnTheFormEndsItHereAndTheRatingIsKept) {
  std::unique_ptr<PatientSessionCubit> s = session();
  runTask(s->load());
  runTask(s->begin());
  ASSERT_EQ(s->state().session.step, PatientStep::page);
  // No script is set, so the stop has to work without the engine: it is written to the store here
  // and the step moves on to the thanks.
  runTask(s->stopByPatient());
  EXPECT_EQ(s->state().session.step, PatientStep::thanks);
  const Interview ended = *runTask(device_->interviews.getInterview(QStringLiteral("iv-1")));
  EXPECT_EQ(ended.endReason, InterviewEndReason::patient);
  EXPECT_TRUE(ended.endedAt);
  EXPECT_TRUE(ended.flags.count(QStringLiteral("form_only")));
  EXPECT_TRUE(engine_.calls.empty()) << "the engine never ran this interview";
  // The rating comes after the interview has ended and must still reach both the state and the
  // stored interview.
  runTask(s->rate(4));
  EXPECT_EQ(s->state().rating, 4);
  EXPECT_EQ(runTask(device_->interviews.getInterview(QStringLiteral("iv-1")))->patientRating, 4);
}

TEST_F(PatientSessionTest, AStopTheEngineCannotHearKeepsTheWaitingCorrectionsInTheInterview) {
  std::unique_ptr<PatientSessionCubit> s = session();
  throughTheForm(*s);
  ASSERT_EQ(s->state().session.step, PatientStep::offer);
  // One reply for the start and one for the submitted answers; both are used up before the
  // correction below.
  engine_.script = {EngineReply(assistantPage(1)), EngineReply(assistantPage(2))};
  runTask(s->acceptAssistant());
  s->setAnswer(words(QStringLiteral("pain.where"), "Upper left"));
  runTask(s->submit());
  ASSERT_EQ(s->state().session.round, 2);
  engine_.script = {QStringLiteral("offline")};
  // A correction that cannot be delivered is not an error for the patient: the session keeps it
  // and tries again ahead of a later call.
  EXPECT_EQ(runTask(s->correct(words(QStringLiteral("pain.where"), "Lower left"))), CorrectionOutcome::kept);
  engine_.script = {QStringLiteral("offline")};  // the correction sent ahead of the stop
  // Only the correction has an outcome scripted. A stop sent after it would find the script empty
  // and fail as well, so the ending has to be written on the device.
  runTask(s->stopByPatient());
  EXPECT_EQ(s->state().session.step, PatientStep::thanks);
  const Interview ended = *runTask(device_->interviews.getInterview(QStringLiteral("iv-1")));
  EXPECT_TRUE(ended.flags.count(QStringLiteral("ask_report")));
  EXPECT_EQ(ended.endReason, InterviewEndReason::patient);
  int corrections = 0;
  for (const InterviewTurn& t : runTask(device_->interviews.getTurns(QStringLiteral("iv-1"))))
    if (t.kind == TurnKind::correction) {
      ++corrections;
      EXPECT_EQ(jsonString(t.payload, "q"), QStringLiteral("pain.where"));
    }
  // Exactly one: the kept correction has moved into the stored turns once, although sending it was
  // tried twice.
  EXPECT_EQ(corrections, 1);
  EXPECT_TRUE(s->machine().keptCorrections().empty());
}

// Three lines, so that a single read-back can hold one line confirmed, one removed and one
// corrected.
EngineReadback threeLines() {
  EngineReadback r;
  r.lines = {{QStringLiteral("It hurts upper left"), false},
             {QStringLiteral("Since Monday"), true},
             {QStringLiteral("No medicines"), false}};
  return r;
}

TEST_F(PatientSessionTest, TheReadBackIsSentOnlyWithEveryLineAnsweredAndBothBoxesWithinTheirRoom) {
  std::unique_ptr<PatientSessionCubit> s = session();
  throughTheForm(*s);
  ASSERT_EQ(s->state().session.step, PatientStep::offer);
  engine_.script = {EngineReply(assistantPage(1))};
  runTask(s->acceptAssistant());
  s->setAnswer(words(QStringLiteral("pain.where"), "Upper left"));
  // The finish call is answered with the read-back, which takes the session from the questions
  // straight to that step.
  engine_.script = {EngineReply(threeLines())};
  runTask(s->finishByPatient());
  ASSERT_EQ(s->state().session.step, PatientStep::readback);
  EXPECT_EQ(engine_.calls.back(), QStringLiteral("finish")) << "the patient ended the questions early";
  // Reads the state anew at each use, so that the checks never look at answers from before the
  // last change.
  const auto answers = [&] { return s->state().session.readbackAnswers; };
  ASSERT_EQ(answers().size(), 3u) << "every line right to begin with";

  // "Correct it" with nothing typed leaves the line unanswered: nothing goes.
  s->setReadback(0, false);
  // The members are the verdict, the correction and the removal. A "wrong" without words is kept
  // as such but does not count as answered.
  EXPECT_EQ(answers().at(0), (ReadbackAnswer{false, {}, false}));
  runTask(s->finishReadback());
  EXPECT_TRUE(s->state().session.showIncomplete);
  EXPECT_FALSE(engine_.sentReadback);

  // A removal, a typed correction, and "All correct" for the rest.
  s->setReadback(1, std::nullopt, std::nullopt, true);
  // The spaces stay while the patient types, as checked below, and are trimmed only in what is
  // sent.
  s->setReadback(2, false, QStringLiteral("  Ibuprofen since Sunday "));
  // Changes only the line that is still unanswered; the removal and the typed correction stay as
  // they are.
  s->confirmAllReadback();
  EXPECT_EQ(answers().at(0), (ReadbackAnswer{true, {}, false})) << "a line marked wrong with no words turns right";
  // The removal was set without a verdict, and the line reads as not right all the same.
  EXPECT_EQ(answers().at(1), (ReadbackAnswer{false, {}, true}));
  EXPECT_EQ(answers().at(2).correction, QStringLiteral("  Ibuprofen since Sunday "));
  // A verdict given clears a removal.
  s->setReadback(1, true);
  EXPECT_EQ(answers().at(1), (ReadbackAnswer{true, {}, false}));
  // Removed again, so that the read-back sent below holds all three kinds of answer.
  s->setReadback(1, false, std::nullopt, true);

  // A box one character over its room holds the send back; at the room it goes.
  s->setAddition(QString(PatientSessionCubit::kClosingMax + 1, u'a'));
  // The lines are all answered by now, so only the overlong addition can hold this one back.
  runTask(s->finishReadback());
  EXPECT_FALSE(engine_.sentReadback);
  s->setAddition(QStringLiteral(" The gum bleeds too "));
  // Exactly at the limit, which is still allowed; together with the case above it fixes where the
  // border lies.
  s->setExtra(QString(PatientSessionCubit::kClosingMax, u'b'));
  PatientReport report;
  report.advice = {QStringLiteral("Rinse with warm water")};
  // The report as reply is what moves the session on to the report step.
  engine_.script = {EngineReply(EngineReport{UrgencyTier::none, report})};
  runTask(s->finishReadback());
  ASSERT_TRUE(engine_.sentReadback);
  EXPECT_EQ(engine_.sentReadback->add, QStringLiteral("The gum bleeds too"));
  EXPECT_EQ(engine_.sentReadback->extra.size(), PatientSessionCubit::kClosingMax);
  const std::vector<ReadbackLineResult>& lines = engine_.sentReadback->lines;
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[0].ok);
  EXPECT_FALSE(lines[1].ok);
  EXPECT_TRUE(lines[1].removed);
  // A removed line goes out with no correction at all, not with an empty one.
  EXPECT_FALSE(lines[1].correction);
  EXPECT_FALSE(lines[2].ok);
  EXPECT_EQ(lines[2].correction, QStringLiteral("Ibuprofen since Sunday"));
  EXPECT_EQ(s->state().session.step, PatientStep::report);
}

TEST_F(PatientSessionTest, StaffEndTheFormOnTheDeviceOnceAndTheStepStays) {
  std::unique_ptr<PatientSessionCubit> s = session();
  runTask(s->load());
  runTask(s->begin());
  ASSERT_EQ(s->state().session.step, PatientStep::page);
  runTask(s->endByStaff());
  EXPECT_EQ(s->state().session.step, PatientStep::page) << "the page leaves; no step follows";
  const Interview ended = *runTask(device_->interviews.getInterview(QStringLiteral("iv-1")));
  EXPECT_EQ(ended.endReason, InterviewEndReason::staff);
  EXPECT_TRUE(ended.flags.count(QStringLiteral("form_only")));
  // The second call finds the interview already ended and must write nothing more.
  runTask(s->endByStaff());
  // Counted from the stored turns, because the unchanged step could not show a second ending.
  int staffEnds = 0;
  for (const InterviewTurn& t : runTask(device_->interviews.getTurns(QStringLiteral("iv-1"))))
    if (t.kind == TurnKind::event && jsonString(t.payload, "event") == u"staff_end") ++staffEnds;
  EXPECT_EQ(staffEnds, 1) << "an ended interview is not ended again";
  EXPECT_TRUE(engine_.calls.empty());
}

TEST_F(PatientSessionTest, APatientReportsAtMostFiveProblemsAndIsThankedForEachTry) {
  std::unique_ptr<PatientSessionCubit> s = session();
  runTask(s->load());
  runTask(s->begin());
  // All seven tries are answered with true, but the sixth and seventh are not stored. The patient
  // is not told of the limit.
  for (int i = 0; i < 7; ++i) EXPECT_TRUE(runTask(s->reportProblem(ProblemCategory::unclear)));
  int flags = 0;
  for (const InterviewTurn& t : runTask(device_->interviews.getTurns(QStringLiteral("iv-1"))))
    if (t.kind == TurnKind::flag) {
      ++flags;
      EXPECT_EQ(jsonString(t.payload, "by"), QStringLiteral("patient"));
      // Reporting does not move the session, so each flag must name the page it still stands on.
      EXPECT_EQ(jsonString(t.payload, "page"), s->state().session.page->id);
    }
  EXPECT_EQ(flags, 5);
}

}  // namespace
}  // namespace qiv::test
