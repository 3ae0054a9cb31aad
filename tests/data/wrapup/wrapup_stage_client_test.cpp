// The wrap-up's stage client against the local backend's "visit-wrapup" over
// 127.0.0.1: the body it sends, the run it gets back and the server keeps,
// every refusal as its code, a call that outlives its limit on the test's
// own clock, and the model service behind the function (a fake one on
// 127.0.0.1): its answer made a run, a cut-off answer never taken.

#include "backend/functions_client.h"
#include "data/wrapup/visit_wrapup_stages.h"
#include "support/backend/backend_fixture.h"
#include "support/model/fake_model_service.h"
#include "support/qstring_printer.h"
#include "support/sync/virtual_timers.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;
using Step = BackendStandIn::WrapupScriptStep;

// The stored record, the scripted steps and the packets share this id; a step is scripted for a
// record, so a call has to name the same one to get it.
const QString kRecord = QStringLiteral("vr-stage-1");

// Builds the small packet the tests send. When there is nothing to build on, "based_on" goes as an
// empty string and is not left out, as the body checked in the first test shows.
Json stagePacket(WrapupStage stage, const QString& basedOn = {}) {
  return Json{{"v", "wrapup.packet/2"},
              {"stage", code(stage).toStdString()},
              {"record", {{"id", kRecord.toStdString()}, {"based_on", basedOn.toStdString()}}}};
}

// A step that gives the stage's output and makes a run. With the status "running" the run stays
// open until finishWrapupRun ends it.
Step outputStep(Json output, const char* status = "done") {
  Step step;
  step.output = std::move(output);
  step.status = QString::fromLatin1(status);
  return step;
}

// A step that sets the HTTP status and body directly, for refusals and malformed answers. With
// noAnswer the request is left hanging, which the timeout test needs.
Step answerStep(int httpStatus, Json body, bool noAnswer = false) {
  Step step;
  step.httpStatus = httpStatus;
  step.body = std::move(body);
  step.noAnswer = noAnswer;
  return step;
}

// Puts a patient and a draft record on the local backend and signs in a dentist of the same
// clinic. The tests script what the backend answers, make a call and then look at both the result
// and the runs the server has stored.
class StageClientTest : public BackendFixture {
 protected:
  void SetUp() override {
    BackendFixture::SetUp();
    const Json stamp = "2026-03-10T08:00:00.000Z";
    // The record below names this patient and the same clinic. A later test also sends "pa-1" in
    // the packet of a draft the server has not seen.
    standIn_->putRow(QStringLiteral("patients"), Json{{"id", "pa-1"},
                                                      {"clinic_id", owner_.clinicId},
                                                      {"first_name", "Sara"},
                                                      {"last_name", "Amini"},
                                                      {"updated_at", stamp},
                                                      {"deleted", false}});
    standIn_->putRow(QStringLiteral("visit_records"), Json{{"id", kRecord},
                                                           {"clinic_id", owner_.clinicId},
                                                           {"patient_id", "pa-1"},
                                                           {"status", "draft"},
                                                           {"occurred_at", stamp},
                                                           {"created_at", stamp},
                                                           {"updated_at", stamp},
                                                           {"deleted", false}});
    // The stages write the visit's record of care: a dentist runs them.
    dentist_ = standIn_->addMember(owner_.clinicId, QStringLiteral("dentist@clinic.test"),
                                   QStringLiteral("Dentist-pass-1"), QStringLiteral("dentist"));
    client_ = &signedInClient(dentist_);
  }

  // Rethrows the error to get at its type. No error and an error of another type both give
  // nullopt, so one ASSERT_TRUE on the result covers both. The null check is needed because
  // rethrowing a null exception_ptr is undefined.
  static std::optional<WrapupStageException> failureIn(std::exception_ptr error) {
    try {
      if (error) std::rethrow_exception(error);
    } catch (const WrapupStageException& e) {
      return e;
    } catch (...) {
    }
    return std::nullopt;
  }
  // Reads the stored runs from the server's side; their number tells whether a call made a new
  // run.
  QList<Json> serverRuns() const { return standIn_->rows(QStringLiteral("visit_wrapup_runs")); }

  BackendStandIn::Account dentist_;
  BackendClient* client_ = nullptr;
  // Shared with the stage clients under test, so advancing it moves their time limits without any
  // real waiting.
  std::shared_ptr<VirtualTimers> timers_ = std::make_shared<VirtualTimers>(DateTime::now());
};

// The client is built before SetUp signs in: it reaches the signed-in
// client through the fixture's pointer at each call.
class StageCalls : public StageClientTest {
 protected:
  SupabaseVisitWrapupStages live_{[this]() -> FunctionsClient& { return client_->functions(); }, timers_};
  // A null packet stands for the usual one of that stage. The run id defaults to "cr-1", so a test
  // that wants a second run has to pass another id.
  QCoro::Task<Json> call(WrapupStage stage, const QString& clientRunId = QStringLiteral("cr-1"), Json packet = Json()) {
    return live_.run(clientRunId, packet.is_null() ? stagePacket(stage) : std::move(packet), kRecord, stage);
  }
  // A call that succeeds gives a text that is no code, so the comparison fails with a readable
  // message.
  QString codeOf(QCoro::Task<Json> task) {
    const auto failure = failureIn(failureOf(std::move(task)));
    return failure ? failure->code() : QStringLiteral("<no stage failure>");
  }
};

TEST_F(StageCalls, AScriptedRunComesBackAsTheServerKeepsItAndARepeatedCallMakesNoSecond) {
  standIn_->scriptWrapupStages(kRecord, {outputStep(Json{{"questions", Json::array()}})});
  const Json run = runTask(call(WrapupStage::analyze));
  // The body is compared as text, so the names, the nesting and the order of the keys all count.
  EXPECT_EQ(toJsonText(standIn_->wrapupStageCalls().at(0)),
            QStringLiteral(R"({"action":"analyze","record_id":"vr-stage-1","client_run_id":"cr-1","packet":)"
                           R"({"v":"wrapup.packet/2","stage":"analyze","record":{"id":"vr-stage-1","based_on":""}}})"));
  EXPECT_EQ(run["status"], "done");
  EXPECT_EQ(run["seq"], 1);
  EXPECT_EQ(run["contract"], "wrapup.analyze/1");
  EXPECT_EQ(run["record_id"], kRecord.toStdString());
  EXPECT_EQ(run["output_json"], R"({"questions":[]})");
  ASSERT_EQ(serverRuns().size(), 1);
  EXPECT_EQ(serverRuns()[0]["id"], run["id"]);

  // The same client run id again is its first answer; a new one is the next in sequence.
  EXPECT_EQ(runTask(call(WrapupStage::analyze))["id"], run["id"]);
  // The repeated call above had no step of its own and was answered from the stored run. A new run
  // id makes a new run, so it needs a new step.
  standIn_->scriptWrapupStages(kRecord, {outputStep(Json::object())});
  EXPECT_EQ(runTask(call(WrapupStage::analyze, QStringLiteral("cr-2")))["seq"], 2);
  EXPECT_EQ(serverRuns().size(), 2);
}

TEST_F(StageCalls, EveryRefusalAndBadAnswerBecomesItsCode) {
  // An error named in the body becomes the code whatever the status, even with 200, and the number
  // 42 becomes "42". Without one, 401 gives "session_expired" and the other cases give "failed".
  // Spaces around the error are dropped with 409 and kept with 200, and a null reason reads as
  // empty.
  const struct {
    int status;
    Json body;  // a text goes as the text itself
    const char* code;
    const char* reason;
  } cases[] = {
      {401, Json(), "session_expired", ""},
      {403, Json{{"error", "not_allowed"}}, "not_allowed", ""},
      {409, Json{{"error", " stale "}, {"reason", "newer analysis"}}, "stale", "newer analysis"},
      {200, Json{{"error", " odd "}}, " odd ", ""},
      {500, Json(R"({"error":"busy","reason":null})"), "busy", ""},
      {503, Json("Service Unavailable"), "failed", ""},
      {200, Json{{"run", "not an object"}}, "failed", ""},
      {200, Json("{not json"), "failed", ""},
      {200, Json{{"error", 42}}, "42", ""},
  };
  for (const auto& c : cases) {
    standIn_->scriptWrapupStages(kRecord, {answerStep(c.status, c.body)});
    const auto failure = failureIn(failureOf(call(WrapupStage::plan)));
    ASSERT_TRUE(failure) << c.code;
    EXPECT_EQ(failure->code(), QString::fromLatin1(c.code)) << c.status << " " << c.body.dump();
    EXPECT_EQ(failure->reason(), QString::fromLatin1(c.reason)) << c.code;
  }
  // EXPECT_STREQ compares the characters; EXPECT_EQ on two C strings would compare their
  // addresses. The reason is part of the text when there is one.
  EXPECT_STREQ(WrapupStageException(QStringLiteral("offline")).what(), "WrapupStageException(offline)");
  EXPECT_STREQ(WrapupStageException(QStringLiteral("stale"), QStringLiteral("why")).what(),
               "WrapupStageException(stale, why)");
  EXPECT_TRUE(WrapupStageException(QStringLiteral("ai_off")).silent());
  EXPECT_FALSE(WrapupStageException(QStringLiteral("busy")).silent());
  EXPECT_EQ(WrapupStageException(QStringLiteral("failed")).expectedFailure(), std::nullopt);
  EXPECT_EQ(WrapupStageException(QStringLiteral("timeout")).expectedFailure(), ExpectedFailure::timedOut);
}

TEST_F(StageCalls, TheServerRefusesWhatItMustNotRun) {
  // No model service set up: AI is off.
  EXPECT_EQ(codeOf(call(WrapupStage::analyze)), QStringLiteral("ai_off"));
  EXPECT_TRUE(serverRuns().isEmpty());
  // A packet of another version or stage.
  Json wrong = stagePacket(WrapupStage::analyze);
  // There is still no model service and no step, yet the code is "bad_packet" and not "ai_off":
  // the packet is checked before the server asks whether AI is available.
  wrong["v"] = "wrapup.packet/1";
  EXPECT_EQ(codeOf(call(WrapupStage::analyze, QStringLiteral("cr-1"), wrong)), QStringLiteral("bad_packet"));
  // The packet is well formed but says "analyze" while the call asks for a plan, and the two have
  // to agree.
  EXPECT_EQ(codeOf(call(WrapupStage::plan, QStringLiteral("cr-1"), stagePacket(WrapupStage::analyze))),
            QStringLiteral("bad_packet"));
  // A draft the server has not seen yet runs for the packet's patient, who
  // must be one of the clinic's.
  const QString draft = QStringLiteral("vr-unsent");
  Json unsent = stagePacket(WrapupStage::analyze);
  // The server has no record to take the patient from, so the packet has to name one.
  unsent["record"]["patient_id"] = "pa-1";
  standIn_->scriptWrapupStages(draft, {outputStep(Json::object())});
  EXPECT_EQ(runTask(live_.run(QStringLiteral("cr-u"), unsent, draft, WrapupStage::analyze))["patient_id"], "pa-1");
  unsent["record"]["patient_id"] = "pa-of-another-clinic";
  // A step is ready for this call, so the refusal comes from the unknown patient and not from AI
  // being off.
  standIn_->scriptWrapupStages(draft, {outputStep(Json::object())});
  const auto unknown = failureIn(failureOf(live_.run(QStringLiteral("cr-v"), unsent, draft, WrapupStage::analyze)));
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->code(), QStringLiteral("not_found"));
  // The draft above has left a run, so the count is no longer zero and the last check compares
  // with this number.
  const int runsBefore = int(serverRuns().size());
  // A member who may not chart runs no stage.
  const auto desk = standIn_->addMember(owner_.clinicId, QStringLiteral("desk@clinic.test"),
                                        QStringLiteral("Desk-pass-1"), QStringLiteral("receptionist"));
  BackendClient& deskClient = signedInClient(desk);
  SupabaseVisitWrapupStages deskStages([&deskClient]() -> FunctionsClient& { return deskClient.functions(); }, timers_);
  // The record exists and a step is waiting, which leaves the receptionist's role as the reason
  // for the refusal.
  standIn_->scriptWrapupStages(kRecord, {outputStep(Json::object())});
  const auto refused = failureIn(failureOf(
      deskStages.run(QStringLiteral("cr-d"), stagePacket(WrapupStage::analyze), kRecord, WrapupStage::analyze)));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->code(), QStringLiteral("not_allowed"));
  EXPECT_EQ(serverRuns().size(), runsBefore);
}

TEST_F(StageCalls, ARunningStageAnswersBusyWithItsRunUntilItEnds) {
  standIn_->scriptWrapupStages(kRecord, {outputStep(Json::object(), "running")});
  const auto busy = failureIn(failureOf(call(WrapupStage::analyze)));
  ASSERT_TRUE(busy);
  EXPECT_EQ(busy->code(), QStringLiteral("busy"));
  // The failure carries the run that is in the way. It is optional, so it has to be checked before
  // the next line reads its id.
  ASSERT_TRUE(busy->run());
  const QString runId = QString::fromStdString((*busy->run())["id"].get<std::string>());
  // Another call while it runs is busy too, with no new run.
  EXPECT_EQ(codeOf(call(WrapupStage::analyze, QStringLiteral("cr-2"))), QStringLiteral("busy"));
  EXPECT_EQ(serverRuns().size(), 1);
  // Ending the run lifts the busy state and gives the plan below a finished analysis to build on.
  ASSERT_TRUE(standIn_->finishWrapupRun(runId, Json{{"questions", Json::array()}}));
  EXPECT_EQ(standIn_->row(QStringLiteral("visit_wrapup_runs"), runId)->at("status"), "done");
  // A plan must build on the newest usable analysis.
  EXPECT_EQ(codeOf(call(WrapupStage::plan, QStringLiteral("cr-3"), stagePacket(WrapupStage::plan, "older"))),
            QStringLiteral("stale"));
  standIn_->scriptWrapupStages(kRecord, {outputStep(Json{{"digest", "ok"}})});
  EXPECT_EQ(runTask(call(WrapupStage::plan, QStringLiteral("cr-4"), stagePacket(WrapupStage::plan, runId)))["status"],
            "done");
}

TEST_F(StageCalls, NoAnswerWithinTheStagesLimitIsATimeoutAndNoServerIsOffline) {
  standIn_->scriptWrapupStages(kRecord, {answerStep(200, Json(), true)});
  std::optional<QString> code;
  // The client and the result are passed as parameters and not captured: the lambda is a temporary
  // that is gone after this statement, and a suspended coroutine would then read captures that no
  // longer exist. live_ and code both outlive the task.
  auto pending = [](SupabaseVisitWrapupStages& s, std::optional<QString>* out) -> QCoro::Task<> {
    try {
      co_await s.run(QStringLiteral("cr-t"), stagePacket(WrapupStage::plan), kRecord, WrapupStage::plan);
      *out = QString();
    } catch (const WrapupStageException& e) {
      *out = e.code();
    }
  }(live_, &code);
  // The clock moves once the request has reached the server, so the limit is tried on a call that
  // is under way.
  ASSERT_TRUE(waitUntil([&] { return standIn_->wrapupStageCalls().size() == 1; }));
  // Events are processed as the virtual time moves, so whatever a timer sets off gets to run. At
  // 109 s the call must still be waiting.
  timers_->advance(std::chrono::duration_cast<Micros>(109s), [] { QCoreApplication::processEvents(); });
  QCoreApplication::processEvents();
  EXPECT_FALSE(code) << "a plan waits 110 s";
  // 109 s and 1 s make the full 110 s, the point at which the plan's limit runs out.
  timers_->advance(std::chrono::duration_cast<Micros>(1s), [] { QCoreApplication::processEvents(); });
  ASSERT_TRUE(waitUntil([&] { return code.has_value(); }));
  EXPECT_EQ(*code, QStringLiteral("timeout"));
  // The task is run to its end here, so it does not outlive the local variables it writes to.
  runTask(std::move(pending));

  BackendConfig nowhere = config();
  // An address on this machine where no server is expected, so the connection fails without any
  // outside network.
  nowhere.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:1"));
  BackendClient& away = newClient(nowhere);
  SupabaseVisitWrapupStages offline([&away]() -> FunctionsClient& { return away.functions(); }, timers_);
  const auto failure = failureIn(
      failureOf(offline.run(QStringLiteral("cr-o"), stagePacket(WrapupStage::plan), kRecord, WrapupStage::plan)));
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->code(), QStringLiteral("offline"));
  EXPECT_TRUE(failure->silent());
}

TEST_F(StageCalls, TheModelsAnswerBecomesTheRunAndACutOffAnswerIsNeverTaken) {
  FakeModelService model;
  ASSERT_TRUE(model.start());
  // From here on no steps are scripted: each stage goes to the fake model, and each call uses up
  // one pushed reply.
  standIn_->setModelService(model.config());
  const Json analysis = {{"problems", Json::array()},
                         {"entries", Json::array({{{"id", "e1"}, {"kind", "finding"}, {"text", "caries"}}})},
                         {"later", Json::array()},
                         {"questions", Json::array()}};
  model.push(FakeModelReply::fenced(analysis));
  const Json run = runTask(call(WrapupStage::analyze));
  EXPECT_EQ(run["status"], "done");
  // The output is stored as JSON text, so it is parsed before comparing and its spacing does not
  // matter.
  EXPECT_EQ(jsonObjectOrEmpty(QString::fromStdString(run["output_json"].get<std::string>())), analysis);
  ASSERT_EQ(model.requests().size(), 1);
  const QString prompt = model.requests()[0].prompt();
  EXPECT_TRUE(prompt.contains(QStringLiteral("wrapup.analyze/1")));
  EXPECT_TRUE(prompt.contains(QStringLiteral(R"("v":"wrapup.packet/2")"))) << "the packet goes with the prompt";

  // The reply carries the same good analysis but is cut at the token limit. The run keeps "{}" and
  // none of the partial text.
  model.push(FakeModelReply::cutAtMaxTokens(analysis, 40));
  const Json cut = runTask(call(WrapupStage::analyze, QStringLiteral("cr-2")));
  // A model failure comes back as a run with its status and error, not as a thrown exception, so
  // the call returns normally here.
  EXPECT_EQ(cut["status"], "failed");
  EXPECT_EQ(cut["error"], "truncated");
  EXPECT_EQ(cut["output_json"], "{}");
  // A complete reply that holds no JSON is "invalid", which keeps it apart from one that was
  // "truncated".
  model.push(FakeModelReply::text(QStringLiteral("I cannot help with that.")));
  EXPECT_EQ(runTask(call(WrapupStage::analyze, QStringLiteral("cr-3")))["error"], "invalid");
  // The good run and the two with an error are all stored, so failed attempts count as well.
  EXPECT_EQ(serverRuns().size(), 3);
}

}  // namespace
}  // namespace qiv::test
