// The interviewing-engine client and the patient link client against the
// local backend over 127.0.0.1: the bodies they send, how every status and
// body comes out, the bounds of an answer, and their limits on the test's
// own clock.

#include "backend/functions_client.h"
#include "core/errors/backend_errors.h"
#include "data/interview/patient_link_client.h"
#include "data/interview/supabase_interview_engine.h"
#include "domain/interview/interview_page.h"
#include "support/backend/backend_fixture.h"
#include "support/qstring_printer.h"
#include "support/sync/virtual_timers.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

// Two interviews of the same patient that differ in their channel: the first is answered on a
// device, the second by link. The engine calls use the first, and a link can be issued for the
// second alone.
const QString kInterview = QStringLiteral("iv-engine-1");
const QString kLinkInterview = QStringLiteral("iv-link-1");

class EngineClientTest : public BackendFixture {
 protected:
  void SetUp() override {
    BackendFixture::SetUp();
    const Json stamp = "2026-01-02T08:00:00.000Z";
    // The last four digits of the phone number, 4567, come back in the hint of an issued link.
    standIn_->putRow(QStringLiteral("patients"), Json{{"id", "pa-1"},
                                                      {"clinic_id", owner_.clinicId},
                                                      {"first_name", "Sara"},
                                                      {"last_name", "Amini"},
                                                      {"phone_number", "09121234567"},
                                                      {"updated_at", stamp},
                                                      {"deleted", false}});
    for (const auto& [id, channel] : {std::pair{kInterview, "device"}, std::pair{kLinkInterview, "link"}})
      standIn_->putRow(QStringLiteral("interviews"), Json{{"id", id},
                                                          {"clinic_id", owner_.clinicId},
                                                          {"patient_id", "pa-1"},
                                                          {"channel", channel},
                                                          {"budget_json", "{\"maxPages\":3}"},
                                                          {"context_snapshot_json", "{\"lang\":\"en\"}"},
                                                          {"flags_json", "[]"},
                                                          {"started_at", stamp},
                                                          {"created_at", stamp},
                                                          {"updated_at", stamp},
                                                          {"deleted", false}});
    client_ = &signedInClient(owner_);
  }

  // Returns a function that looks up the client when it is called. engine_ is built together with
  // the fixture, when client_ is still null; SetUp fills it in before the first call.
  std::function<FunctionsClient&()> functions() {
    return [this]() -> FunctionsClient& { return client_->functions(); };
  }
  // Each step holds the action it answers, a status, a body and a flag for giving no reply. The
  // steps are for kInterview alone.
  void script(QList<BackendStandIn::EngineScriptStep> steps) {
    standIn_->scriptInterviewEngine(kInterview, std::move(steps));
  }
  // The code the call failed with; "" when it did not fail with an EngineException.
  template <typename T>
  QString codeOf(QCoro::Task<T> task) {
    const std::exception_ptr error = failureOf(std::move(task));
    try {
      if (error) std::rethrow_exception(error);
    } catch (const EngineException& e) {
      // Any other exception is swallowed below and gives the same empty text as success, so an
      // expected code also proves the type of the exception.
      return e.code();
    } catch (...) {
    }
    return {};
  }

  BackendClient* client_ = nullptr;
  // Declared before engine_, which takes the timers when it is built. The test moves this clock
  // itself, so long limits pass without waiting.
  std::shared_ptr<VirtualTimers> timers_ = std::make_shared<VirtualTimers>(DateTime::now());
  SupabaseInterviewEngine engine_{functions(), timers_};
};

TEST_F(EngineClientTest, EachActionSendsItsBodyInItsOrder) {
  QList<BackendStandIn::EngineScriptStep> steps;
  // One step for each of the ten calls below. They all get an empty object, because this test
  // looks at what is sent and not at the replies.
  for (int i = 0; i < 10; ++i) steps.append({QStringLiteral("*"), 200, Json::object(), false});
  script(steps);
  InterviewAnswer answer;
  answer.q = QStringLiteral("pain.level");
  answer.number = qint64(7);
  runTask(engine_.start(kInterview));
  runTask(engine_.current(kInterview));
  runTask(engine_.answers(kInterview, 2, {answer}));
  runTask(engine_.correct(kInterview, answer));
  // The first text, an addition, is empty and is left out of the body. The second is trimmed, so "
  // nothing more " is sent as "nothing more". Of the three lines, the first carries just its index
  // and ok, the second also a correction, and the third the removed mark.
  runTask(engine_.finishReadback(kInterview, QString(), QStringLiteral("  nothing more "),
                                 {{0, true, std::nullopt, false},
                                  {1, false, QStringLiteral("left side"), false},
                                  {2, false, std::nullopt, true}}));
  runTask(engine_.staff(kInterview, false));
  runTask(engine_.stop(kInterview));
  runTask(engine_.finish(kInterview, {answer}, 3));
  runTask(engine_.rate(kInterview, 5));
  runTask(engine_.structure(kInterview, true));
  // The bodies are compared as text, so the order of the keys is checked along with the values.
  // finish_readback is one entry written as two adjacent literals, which the compiler joins, so
  // the list has ten entries.
  const QStringList expected = {
      R"({"action":"start","interviewId":"iv-engine-1"})",
      R"({"action":"current","interviewId":"iv-engine-1"})",
      R"({"action":"answers","interviewId":"iv-engine-1","round":2,"answers":[{"q":"pain.level","number":7}]})",
      R"({"action":"correct","interviewId":"iv-engine-1","answer":{"q":"pain.level","number":7}})",
      R"({"action":"finish_readback","interviewId":"iv-engine-1","lines":[{"index":0,"ok":true},)"
      R"({"index":1,"ok":false,"correction":"left side"},{"index":2,"ok":false,"removed":true}],"extra":"nothing more"})",
      R"({"action":"staff","interviewId":"iv-engine-1","op":"end_now","reason":"staff"})",
      R"({"action":"stop","interviewId":"iv-engine-1"})",
      R"({"action":"finish","interviewId":"iv-engine-1","round":3,"answers":[{"q":"pain.level","number":7}]})",
      R"({"action":"rate","interviewId":"iv-engine-1","rating":5})",
      R"({"action":"structure","interviewId":"iv-engine-1","force":true})",
  };
  const QList<Json> calls = standIn_->interviewEngineCalls();
  // Must be fatal, because the loop below uses the index of one list for the other.
  ASSERT_EQ(calls.size(), expected.size());
  for (qsizetype i = 0; i < calls.size(); ++i) EXPECT_EQ(toJsonText(calls[i]), expected[i]);
  // An addition is sent only when there is one; a wrap-up says so.
  script({{QStringLiteral("*"), 200, Json::object(), false}, {QStringLiteral("*"), 200, Json::object(), false}});
  runTask(engine_.finishReadback(kInterview, QStringLiteral("and my jaw"), QString(), {}));
  runTask(engine_.staff(kInterview, true));
  EXPECT_EQ(
      toJsonText(standIn_->interviewEngineCalls()[10]),
      QStringLiteral(
          R"({"action":"finish_readback","interviewId":"iv-engine-1","lines":[],"extra":"","add":"and my jaw"})"));
  EXPECT_EQ(toJsonText(standIn_->interviewEngineCalls()[11]),
            QStringLiteral(R"({"action":"staff","interviewId":"iv-engine-1","op":"wrap_up","reason":"staff"})"));
}

TEST_F(EngineClientTest, StatusesAndBodiesGiveTheirCodes) {
  // A code in the body wins over the status: an empty 401 gives "session_expired", but a 401 with
  // "forbidden" gives that. A 200 with an error is a refusal too. JSON that arrives as text is
  // parsed and its code trimmed, the number 42 becomes "42", and a body without a usable error
  // gives "failed".
  const struct {
    int status;
    Json body;  // a text goes as the text itself
    const char* code;
  } cases[] = {
      {401, Json(), "session_expired"},
      {401, Json{{"error", "forbidden"}}, "forbidden"},
      {500, Json(R"({"error":" rate_limited "})"), "rate_limited"},
      {503, Json("Service Unavailable"), "failed"},
      {503, Json{{"message", "down"}}, "failed"},
      {200, Json{{"error", "interview_ended"}}, "interview_ended"},
      {404, Json{{"error", "not_found"}}, "not_found"},
      {200, Json("{not json"), "failed"},
      {200, Json("{\"reply\":[1,2]"), "failed"},
      {409, Json{{"error", 42}}, "42"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(toJsonText(c.body).toStdString());
    script({{QStringLiteral("*"), c.status, c.body, false}});
    EXPECT_EQ(codeOf(engine_.start(kInterview)), QString::fromLatin1(c.code));
  }
  // The text of the exception holds its type and code, in the form "EngineException(offline)".
  EXPECT_STREQ(EngineException(QStringLiteral("offline")).what(), "EngineException(offline)");
}

TEST_F(EngineClientTest, SuccessfulBodiesGiveRepliesAndStates) {
  // The steps are used up in order, so they have to match the calls below: two for start, four for
  // structure and one for rate.
  script(
      {{QStringLiteral("*"), 200, Json{{"reply", {{"step", "page"}, {"round", 2}, {"page", {{"id", "pain"}}}}}}, false},
       {QStringLiteral("*"), 200, Json("OK"), false},
       {QStringLiteral("*"), 200, Json("OK"), false},
       {QStringLiteral("*"), 200, Json{{"state", "queued"}}, false},
       {QStringLiteral("*"), 200, Json{{"state", nullptr}}, false},
       {QStringLiteral("*"), 200, Json{{"state", 3}}, false},
       {QStringLiteral("*"), 200, Json::array({1}), false}});
  const EngineReply page = runTask(engine_.start(kInterview));
  ASSERT_TRUE(std::holds_alternative<EnginePage>(page));
  EXPECT_EQ(std::get<EnginePage>(page).round, 2);
  // A body that is plain text holds no reply. For start this counts as an ended interview without
  // urgency, not as an error.
  const EngineReply ended = runTask(engine_.start(kInterview));
  ASSERT_TRUE(std::holds_alternative<EngineEnded>(ended));
  EXPECT_EQ(engineReplyUrgency(ended), UrgencyTier::none);
  // For structure the same text has no state to read and gives "failed". So does a state of null,
  // while the number 3 is turned into the text "3".
  EXPECT_EQ(runTask(engine_.structure(kInterview)), QStringLiteral("failed"));
  EXPECT_EQ(runTask(engine_.structure(kInterview)), QStringLiteral("queued"));
  EXPECT_EQ(runTask(engine_.structure(kInterview)), QStringLiteral("failed"));
  EXPECT_EQ(runTask(engine_.structure(kInterview)), QStringLiteral("3"));
  // rate answers with an object in any case here: the array the server sent is dropped for an
  // empty one.
  EXPECT_EQ(runTask(engine_.rate(kInterview, 4)), Json::object());
}

TEST_F(EngineClientTest, AnAnswerOutOfBoundsOrOfTheWrongShapeIsNoEngineRefusal) {
  // Malformed: the read fails, and not as a refusal of the engine's.
  script({{QStringLiteral("*"), 200, Json{{"reply", {{"step", "page"}}}}, false}});
  const std::exception_ptr malformed = failureOf(engine_.current(kInterview));
  // The reply says it is a page but has none. That gives an exception type of its own, so a caller
  // can tell a broken reply from a refusal with a code.
  EXPECT_THROW(std::rethrow_exception(malformed), MalformedEngineReply);
  // Past the size cap or nested too deep: never read, "failed".
  Json deep = Json::object();
  // Wraps the object a hundred times, which makes a body that is small but deeply nested. The
  // other body is the opposite: flat, and more than 1.1 million characters long through its
  // padding.
  for (int i = 0; i < 100; ++i) deep = Json{{"reply", deep}};
  script({{QStringLiteral("*"), 200, Json{{"reply", {{"step", "working"}, {"pad", std::string(1100 * 1024, 'x')}}}},
           false},
          {QStringLiteral("*"), 200, deep, false}});
  // Both calls end as an EngineException, unlike the malformed reply above. The large body would
  // be a proper "working" reply but for its size.
  EXPECT_EQ(codeOf(engine_.current(kInterview)), QStringLiteral("failed"));
  EXPECT_EQ(codeOf(engine_.current(kInterview)), QStringLiteral("failed"));
}

TEST_F(EngineClientTest, NoAnswerInTheLimitIsATimeoutAndNoServerIsOffline) {
  script({{QStringLiteral("*"), 200, Json(), true}});
  // Stays without a value while the call is running. An empty text would mean that it succeeded,
  // so the checks can tell three outcomes apart.
  std::optional<QString> code;
  // The lambda captures nothing and gets what it needs as parameters, which are kept in the
  // coroutine's frame. The lambda itself is a temporary and is gone after this statement, while
  // the coroutine is still waiting.
  auto call = [](SupabaseInterviewEngine& e, std::optional<QString>* out) -> QCoro::Task<> {
    try {
      co_await e.start(kInterview);
      *out = QString();
    } catch (const EngineException& ex) {
      *out = ex.code();
    }
  }(engine_, &code);
  // The clock may move only after the request has reached the server; until then it is not certain
  // that the call is waiting for an answer.
  ASSERT_TRUE(waitUntil([&] { return standIn_->interviewEngineCalls().size() == 1; }));
  // The limit is checked from both sides: after 189 seconds the call must still be open, and one
  // more second, 190 in all, must end it.
  timers_->advance(std::chrono::duration_cast<Micros>(189s), [] { QCoreApplication::processEvents(); });
  QCoreApplication::processEvents();
  EXPECT_FALSE(code);
  timers_->advance(std::chrono::duration_cast<Micros>(1s), [] { QCoreApplication::processEvents(); });
  ASSERT_TRUE(waitUntil([&] { return code.has_value(); }));
  EXPECT_EQ(*code, QStringLiteral("timeout"));
  // Runs the task to its end while code, which it writes to through a pointer, still exists.
  runTask(std::move(call));

  BackendConfig nowhere = config();
  // Nothing is expected to listen on this local port, so the connection is refused and no limit
  // has to run out.
  nowhere.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:1"));
  BackendClient& away = newClient(nowhere);
  SupabaseInterviewEngine offline([&away]() -> FunctionsClient& { return away.functions(); }, timers_);
  EXPECT_EQ(codeOf(offline.start(kInterview)), QStringLiteral("offline"));
}

// Adds the link client to the engine fixture and shares its rows, its signed-in client and its
// clock.
class PatientLinkTest : public EngineClientTest {
 protected:
  // Works like codeOf for the other exception type and can also hand out the channel. If the call
  // did not fail that way, the channel is left as it was, so a caller that reuses the variable has
  // to reset it.
  QString linkCodeOf(std::exception_ptr error, std::optional<QString>* channel = nullptr) {
    try {
      if (error) std::rethrow_exception(error);
    } catch (const PatientLinkException& e) {
      if (channel) *channel = e.channel();
      return e.code();
    } catch (...) {
    }
    return {};
  }
  // Opens a link the way a patient does, with a client that has not signed in. The token is the
  // part after the last slash of the address.
  Json open(const QString& url) {
    BackendClient& anon = newClient();
    const QString token = url.section(u'/', -1);
    try {
      return runTask(
                 anon.functions().invoke(QStringLiteral("patient-link"), Json{{"action", "open"}, {"token", token}}))
          .data;
    } catch (const FunctionCallException& e) {
      // A refusal comes as an exception, but its body is returned like a normal answer, so callers
      // can read "error" or "interviewId" from the same result.
      return e.body();
    }
  }
  void respond(int status, Json body) {
    // Faults set earlier are removed first, so that the new answer is the one the next request
    // gets.
    standIn_->clearFaults();
    StandInFault fault;
    fault.path = QStringLiteral("/functions/v1/patient-link");
    fault.status = status;
    fault.body = std::move(body);
    standIn_->addFault(fault);
  }

  PatientLinkClient links_{functions(), timers_};
};

TEST_F(PatientLinkTest, ALinkIsMadeOpenedAndEndedByTheNextAndByTheEnd) {
  const PatientLink link = runTask(links_.issue(kLinkInterview));
  EXPECT_TRUE(link.url.startsWith(standIn_->baseUrl().toString() + QStringLiteral("/interview-link/")));
  EXPECT_TRUE(link.sent);
  EXPECT_EQ(link.hint, QStringLiteral("••••4567"));
  ASSERT_EQ(standIn_->sentMessages().size(), 1);
  // The message is kept with the link's token masked: the store holds no way into the link.
  const QString kept = jsonString(standIn_->sentMessages()[0], "text");
  // The mask is followed by a space, which shows that the token was replaced up to its end and the
  // rest of the message goes on after it.
  EXPECT_TRUE(kept.contains(standIn_->baseUrl().toString() + QStringLiteral("/interview-link/••• ")))
      << kept.toStdString();
  EXPECT_FALSE(kept.contains(link.url)) << kept.toStdString();
  EXPECT_EQ(jsonString(open(link.url), "interviewId"), kLinkInterview);

  // Issuing a second link makes the first one invalid, so one working link is left for the
  // interview.
  const PatientLink again = runTask(links_.issue(kLinkInterview));
  EXPECT_NE(again.url, link.url);
  EXPECT_EQ(jsonString(open(link.url), "error"), QStringLiteral("link_invalid"));
  EXPECT_EQ(jsonString(open(again.url), "interviewId"), kLinkInterview);
  Json ended = *standIn_->row(QStringLiteral("interviews"), kLinkInterview);
  ended["ended_at"] = "2026-01-02T09:00:00.000Z";
  standIn_->putRow(QStringLiteral("interviews"), ended);
  // The token is still the current one, and so the answer is "link_ended" and not "link_invalid":
  // the interview is over, but the link is known.
  EXPECT_EQ(jsonString(open(again.url), "error"), QStringLiteral("link_ended"));
  // Only an interview answered by link gets one.
  EXPECT_EQ(linkCodeOf(failureOf(links_.issue(kInterview))), QStringLiteral("not_a_link_interview"));
}

TEST_F(PatientLinkTest, RepliesAndRefusalsGiveTheirCodes) {
  Json patient = *standIn_->row(QStringLiteral("patients"), QStringLiteral("pa-1"));
  // Without a phone number there is nowhere to send the link. The refusal names the channel that
  // was missing, here "sms".
  patient["phone_number"] = nullptr;
  standIn_->putRow(QStringLiteral("patients"), patient);
  std::optional<QString> channel;
  EXPECT_EQ(linkCodeOf(failureOf(links_.issue(kLinkInterview)), &channel), QStringLiteral("no_contact"));
  EXPECT_EQ(channel, QStringLiteral("sms"));

  // An address is required, so an empty url fails even with sent set to true. A refusal counts
  // under 403 and 200 alike, but a channel that is not text spoils it and gives "failed". An empty
  // 401 gives "failed" here, where the engine client says "session_expired".
  const struct {
    int status;
    Json body;
    const char* code;
    std::optional<QString> channel;
  } cases[] = {
      {200, Json{{"url", ""}, {"sent", true}}, "failed", std::nullopt},
      {403, Json{{"error", "no_contact"}, {"channel", "email"}}, "no_contact", QStringLiteral("email")},
      {200, Json{{"error", "no_contact"}, {"channel", "email"}}, "no_contact", QStringLiteral("email")},
      {200, Json{{"error", "no_contact"}, {"channel", 5}}, "failed", std::nullopt},
      {500, Json("gateway down"), "failed", std::nullopt},
      {500, Json{{"message", "x"}}, "failed", std::nullopt},
      {401, Json(), "failed", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(toJsonText(c.body).toStdString());
    respond(c.status, c.body);
    // Clears the channel of the case before, since linkCodeOf does not write to it unless it
    // catches a link exception.
    channel.reset();
    EXPECT_EQ(linkCodeOf(failureOf(links_.issue(kLinkInterview)), &channel), QString::fromLatin1(c.code));
    EXPECT_EQ(channel, c.channel);
  }
  // Optional parts are read strictly but without failing: "yes" is not the boolean true and counts
  // as not sent, and a missing hint becomes an empty text.
  respond(200, Json{{"url", "https://x.test/l/1"}, {"sent", "yes"}});
  EXPECT_EQ(runTask(links_.issue(kLinkInterview)),
            (PatientLink{QStringLiteral("https://x.test/l/1"), QString(), false}));
  EXPECT_STREQ(PatientLinkException(QStringLiteral("timeout")).what(), "PatientLinkException(timeout)");
}

TEST_F(PatientLinkTest, NoAnswerInThirtySecondsIsATimeout) {
  // The server takes the request and does not answer, so the call can end only through the
  // client's own limit.
  StandInFault silent;
  silent.path = QStringLiteral("/functions/v1/patient-link");
  silent.action = StandInFault::Action::noReply;
  standIn_->addFault(silent);
  std::optional<QString> code;
  auto call = [](PatientLinkClient& c, std::optional<QString>* out) -> QCoro::Task<> {
    try {
      co_await c.issue(kLinkInterview);
      *out = QString();
    } catch (const PatientLinkException& ex) {
      *out = ex.code();
    }
  }(links_, &code);
  // As with the engine, the request must have arrived before the clock moves. The call is then
  // still open after 29 seconds and ends at 30.
  ASSERT_TRUE(waitUntil([&] { return standIn_->requestCount(QStringLiteral("/functions/v1/patient-link")) == 1; }));
  timers_->advance(std::chrono::duration_cast<Micros>(29s), [] { QCoreApplication::processEvents(); });
  EXPECT_FALSE(code);
  timers_->advance(std::chrono::duration_cast<Micros>(1s), [] { QCoreApplication::processEvents(); });
  ASSERT_TRUE(waitUntil([&] { return code.has_value(); }));
  EXPECT_EQ(*code, QStringLiteral("timeout"));
  runTask(std::move(call));
}

}  // namespace
}  // namespace qiv::test
