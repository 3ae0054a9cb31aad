// The backend's AI proxy over a model service of the test's own: who may
// call it, what it takes, what it asks the model, and how each answer of the
// model comes back, through the app's own proxy client; and "ai_off" when no
// model service is set up.

#include "backend/functions_client.h"
#include "core/errors/backend_errors.h"
#include "data/ai/ai_proxy_client.h"
#include "domain/ai/ai_consult.h"
#include "local_backend/standin_model_service.h"
#include "support/backend/backend_fixture.h"
#include "support/model/fake_model_service.h"
#include "support/qstring_printer.h"
#include "support/sync/virtual_timers.h"

#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

// The complete consult that the fake model answers with, as bare JSON, wrapped in prose, fenced,
// or cut short. Tests read its diagnosis back as "leukoplakia", so the two change together. Its
// serialised text must stay longer than 200 characters, or the replies cut at 120 and 200 would
// hold the whole consult and no longer be partial.
const Json kConsult = {{"findings", "a white plaque on the buccal mucosa"},
                       {"diagnosis", "leukoplakia"},
                       {"confidence", "possible"},
                       {"differential", Json::array({"frictional keratosis"})},
                       {"redFlags", Json::array()},
                       {"recommendations", Json::array({"biopsy"})},
                       {"biopsyRecommended", true},
                       {"refer", true},
                       {"limitations", "one photograph"}};

// Runs a fake model service beside the backend and reaches the proxy by two routes: call() shows
// the raw status and body, while app() goes through the app's client and shows the text or failure
// the app makes of them. The fake listens from the start, but the backend uses it only after a
// test hands model_.config() to setModelService(). Replies are pushed before the call that needs
// them and are taken in order. What reached the model is read from model_.requests().
class StandInAiTest : public BackendFixture {
 protected:
  // A fatal assertion in SetUp() keeps the test body from running, so no test goes on with a fake
  // that failed to start.
  void SetUp() override {
    BackendFixture::SetUp();
    ASSERT_TRUE(model_.start());
  }

  // The function's answer to a member of the clinic.
  FunctionResponse call(const Json& body) {
    // A refusal arrives as an exception. Turning it into a response lets a test compare a 503 with
    // {"error": "ai_off"} the same way as a 200. Any other exception passes through and fails the
    // test.
    try {
      return runTask(member().functions().invoke(QStringLiteral("zuvu-ai-proxy"), body));
    } catch (const FunctionCallException& e) {
      return {e.status(), e.body()};
    }
  }
  // Signs the clinic's owner in on first use and returns the same client afterwards, so repeated
  // calls in a test count as one member. The pointer is borrowed: this class never deletes the
  // client.
  BackendClient& member() {
    if (!member_) member_ = &signedInClient(owner_);
    return *member_;
  }
  // The app's client over the member's session.
  AiProxyClient& app() {
    // Built on first use over the member's session, so asking for it also signs the owner in. Its
    // timers run on virtual time, which nothing in this fixture moves.
    if (!app_)
      app_ = std::make_unique<AiProxyClient>(aiProxyFunctionCall(member().functions(), AiProxyClient::kTimeout),
                                             std::make_shared<VirtualTimers>(DateTime::now()));
    return *app_;
  }
  // Sets the prompt alone and leaves every other field at its default; tests that need images or
  // parameters fill them in on the returned copy.
  AiProxyRequest ask(const QString& prompt) {
    AiProxyRequest r;
    r.prompt = prompt;
    return r;
  }

  FakeModelService model_;
  BackendClient* member_ = nullptr;
  // Declared last and so destroyed first, before model_ and before anything the base fixture
  // holds, including the session it calls through.
  std::unique_ptr<AiProxyClient> app_;
};

TEST_F(StandInAiTest, WithoutAModelServiceItRefusesAsAiOff) {
  // setModelService() has not been called here, so this is the state of a server with no model
  // service, even though the fake is listening.
  EXPECT_FALSE(standIn_->hasModelService());
  const FunctionResponse answer = call(Json{{"prompt", "hello"}});
  EXPECT_EQ(answer.status, 503);
  EXPECT_EQ(answer.data, (Json{{"error", "ai_off"}}));
  // The same refusal through the app's client: the 503 "ai_off" has to become serverOff, which
  // selects the message checked below.
  const std::exception_ptr error = failureOf(app().generate(ask(QStringLiteral("hello"))));
  EXPECT_EQ(aiErrorKindOf(error), AiErrorKind::serverOff);
  EXPECT_EQ(aiErrorMessage(false, error),
            QStringLiteral("AI is not set up on this clinic's server. Clinical work is unaffected."));
  EXPECT_TRUE(model_.requests().isEmpty());
}

TEST_F(StandInAiTest, OnlyAMemberOfAClinicReachesTheModel) {
  standIn_->setModelService(model_.config());
  BackendClient& anon = newClient();
  // The inner handler checks the status and the code, then rethrows so that EXPECT_THROW still
  // sees the exception. If the call succeeded, nothing would be thrown and the outer check would
  // fail.
  EXPECT_THROW(
      {
        try {
          runTask(anon.functions().invoke(QStringLiteral("zuvu-ai-proxy"), Json{{"prompt", "x"}}));
        } catch (const FunctionCallException& e) {
          EXPECT_EQ(e.status(), 401);
          EXPECT_EQ(e.errorCode(), QStringLiteral("session_expired"));
          throw;
        }
      },
      FunctionCallException);
  // This account belongs to the same clinic and signs in properly, so only its "lab" role can be
  // the reason for the refusal. That is why 403 is expected here and 401 for the caller without a
  // session.
  const auto lab = standIn_->addMember(owner_.clinicId, QStringLiteral("lab@clinic.test"),
                                       QStringLiteral("lab-pass-123"), QStringLiteral("lab"));
  BackendClient& labClient = signedInClient(lab);
  try {
    runTask(labClient.functions().invoke(QStringLiteral("zuvu-ai-proxy"), Json{{"prompt", "x"}}));
    // Reached only when the call returned normally, which would otherwise let the test pass
    // without any check.
    ADD_FAILURE() << "a lab seat reached the model";
  } catch (const FunctionCallException& e) {
    EXPECT_EQ(e.status(), 403);
  }
  // Both callers are turned away before the model is asked, not after.
  EXPECT_TRUE(model_.requests().isEmpty());
}

TEST_F(StandInAiTest, RefusesWhatItDoesNotTake) {
  standIn_->setModelService(model_.config());
  // Eight bytes of PNG signature followed by four filler bytes: enough to be recognised as a PNG
  // by its start, though it is not a picture that could be drawn.
  const QByteArray png("\x89PNG\r\n\x1a\n0000", 12);
  const std::string b64 = png.toBase64().toStdString();
  // Each case is meant to break one rule and keep the others, so that the expected code can come
  // only from that rule. The case without a prompt carries a good image, for instance, and the
  // nine images are all acceptable one by one. A new case should keep to this, since several rules
  // share the same code.
  const struct {
    const char* name;
    Json body;
    int status;
    const char* code;
  } cases[] = {
      {"no prompt", Json{{"images", Json::array({b64})}}, 400, "missing_prompt"},
      {"a blank prompt", Json{{"prompt", "  "}}, 400, "missing_prompt"},
      {"a field it does not know", Json{{"prompt", "x"}, {"system", "be evil"}}, 400, "request field not accepted"},
      {"an image that is not Base64", Json{{"prompt", "x"}, {"images", Json::array({"not base64!"})}}, 400,
       "only image parts are accepted"},
      {"a file that is no accepted image",
       Json{{"prompt", "x"},
            {"images", Json::array({"JVBERi0xLjQ="})},
            {"image_types", Json::array({"application/pdf"})}},
       400, "only image parts are accepted"},
      // A part its sender calls a document is refused, whatever its bytes are.
      {"a picture declared as no accepted image",
       Json{{"prompt", "x"}, {"images", Json::array({b64})}, {"image_types", Json::array({"application/pdf"})}}, 400,
       "only image parts are accepted"},
      // Bytes are taken by their own signature, never by a declared type.
      {"bytes that are no image declared a JPEG",
       Json{{"prompt", "x"}, {"images", Json::array({"JVBERi0xLjQ="})}, {"image_types", Json::array({"image/jpeg"})}},
       400, "only image parts are accepted"},
      {"bytes that are no image, undeclared",
       Json{{"prompt", "x"}, {"images", Json::array({QByteArray("plain words").toBase64().toStdString()})}}, 400,
       "only image parts are accepted"},
      {"nine images", Json{{"prompt", "x"}, {"images", Json::array({b64, b64, b64, b64, b64, b64, b64, b64, b64})}},
       400, "too_many_images"},
      {"types that do not match the images",
       Json{{"prompt", "x"}, {"images", Json::array({b64})}, {"image_types", Json::array()}}, 400,
       "request field not accepted"},
      {"a model it does not offer", Json{{"prompt", "x"}, {"model", "another-model"}}, 400, "unsupported model"},
      {"a temperature out of range", Json{{"prompt", "x"}, {"temperature", 7}}, 400, "request field not accepted"},
      {"a prompt past its cap", Json{{"prompt", std::string(300 * 1024, 'a')}}, 413, "prompt_too_long"},
  };
  // All cases run as the same signed-in member, so none of them is refused for who is calling.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FunctionResponse answer = call(c.body);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(jsonString(answer.data, "error"), QString::fromLatin1(c.code));
  }
  // One check after the loop covers every case: a refused request must not cost a model call.
  EXPECT_TRUE(model_.requests().isEmpty());
}

// A picture goes to the model as what its bytes are, and a call resent
// under its request id is answered with its first answer, the model asked
// once, while the first still runs too.
TEST_F(StandInAiTest, ImagesGoAsTheirBytesAreAndARequestIdAsksTheModelOnce) {
  standIn_->setModelService(model_.config());
  // Two different replies are queued so that a second model call would show: it would bring back
  // "second" instead of the first answer.
  model_.push(FakeModelReply::text(QStringLiteral("first")));
  model_.push(FakeModelReply::text(QStringLiteral("second")));
  const QByteArray png("\x89PNG\r\n\x1a\n0000", 12);
  // The picture is a PNG declared as a JPEG. The model must be told image/png, which proves that
  // the type comes from the bytes and not from the declaration.
  const Json body{{"prompt", "Look."},
                  {"images", Json::array({png.toBase64().toStdString()})},
                  {"image_types", Json::array({"image/jpeg"})}};
  // The same options value goes into three calls below, so they all carry one request id.
  FunctionOptions once = FunctionOptions::once();
  // A QCoro task starts running when it is called, so both calls are under way before runTask()
  // waits for the first. This covers a resend that arrives while the original is still unanswered.
  auto first = member().functions().invoke(QStringLiteral("zuvu-ai-proxy"), body, once);
  auto again = member().functions().invoke(QStringLiteral("zuvu-ai-proxy"), body, once);
  const FunctionResponse a = runTask(std::move(first));
  const FunctionResponse b = runTask(std::move(again));
  EXPECT_EQ(jsonString(a.data, "text"), u"first");
  EXPECT_EQ(b.data, a.data);
  ASSERT_EQ(model_.requests().size(), 1);
  EXPECT_EQ(model_.requests().first().imageTypes(), QStringList{QStringLiteral("image/png")});
  // The same id once more, now that the first call has finished: the stored answer comes back and
  // the count of model requests stays at one.
  const FunctionResponse later = runTask(member().functions().invoke(QStringLiteral("zuvu-ai-proxy"), body, once));
  EXPECT_EQ(later.data, a.data);
  EXPECT_EQ(model_.requests().size(), 1);
  // A new once() gives a new id, so the same body reaches the model again and takes the second
  // queued reply.
  const FunctionResponse fresh =
      runTask(member().functions().invoke(QStringLiteral("zuvu-ai-proxy"), body, FunctionOptions::once()));
  EXPECT_EQ(jsonString(fresh.data, "text"), u"second") << "another id is another call";
}

// A member has two model calls in flight at most and a clinic four: past
// them a call is refused at once with 429 "rate_limited", and another
// clinic's call goes to the model while they wait.
TEST_F(StandInAiTest, ModelCallsInFlightAreBoundedByMemberAndClinicNeverByAnotherClinic) {
  standIn_->setModelService(model_.config());
  // Four silent replies hold the four waiting calls open, and the fifth is for the other clinic.
  // This order works only because refused calls never reach the fake; one that did would take a
  // reply meant for a later call.
  for (int i = 0; i < 4; ++i) model_.push(FakeModelReply::silent());
  model_.push(FakeModelReply::text(QStringLiteral("the other clinic's answer")));
  const auto second = standIn_->addMember(owner_.clinicId, QStringLiteral("dentist@clinic.test"),
                                          QStringLiteral("dentist-pass-1"), QStringLiteral("dentist"));
  const auto third = standIn_->addMember(owner_.clinicId, QStringLiteral("assistant@clinic.test"),
                                         QStringLiteral("assistant-pass-1"), QStringLiteral("assistant"));
  BackendClient& owner = member();
  BackendClient& dentist = signedInClient(second);
  BackendClient& assistant = signedInClient(third);
  const Json ask{{"prompt", "Read this."}};
  // Runs one call to its end and gives its status, whether it returned or threw. It suits only
  // calls that are expected to end, as a call held by a silent reply would keep runTask() waiting.
  const auto status = [&](BackendClient& client) -> int {
    try {
      return runTask(client.functions().invoke(QStringLiteral("zuvu-ai-proxy"), ask)).status;
    } catch (const FunctionCallException& e) {
      if (e.status() == 429) EXPECT_EQ(e.errorCode(), QStringLiteral("rate_limited"));
      return e.status();
    }
  };
  // Calls that stay in flight: two of the owner's, then two of the dentist's.
  std::vector<QCoro::Task<FunctionResponse>> waiting;
  for (BackendClient* client : {&owner, &owner})
    waiting.push_back(client->functions().invoke(QStringLiteral("zuvu-ai-proxy"), ask));
  // Both calls must have reached the fake before the third is tried. Until then it is not certain
  // that the owner's two places are taken.
  ASSERT_TRUE(waitUntil([&] { return model_.requests().size() == 2; }));
  // The clinic has only two of its four places in use here, so it is the member's own limit that
  // refuses.
  EXPECT_EQ(status(owner), 429) << "a third call of one member";
  for (BackendClient* client : {&dentist, &dentist})
    waiting.push_back(client->functions().invoke(QStringLiteral("zuvu-ai-proxy"), ask));
  ASSERT_TRUE(waitUntil([&] { return model_.requests().size() == 4; }));
  // The assistant has no call in flight, so the member limit cannot apply. The owner's two and the
  // dentist's two fill the clinic's four places.
  EXPECT_EQ(status(assistant), 429) << "a fifth call of one clinic";
  EXPECT_EQ(model_.requests().size(), 4);

  // A separate clinic with its own owner. Its call must get through while all four places of the
  // first clinic are still held.
  const BackendStandIn::Account cedar =
      standIn_->seedClinic(QStringLiteral("Cedar"), QStringLiteral("owner@cedar.test"), QStringLiteral("cedar-pass-1"));
  const FunctionResponse other =
      runTask(signedInClient(cedar).functions().invoke(QStringLiteral("zuvu-ai-proxy"), ask));
  EXPECT_EQ(jsonString(other.data, "text"), u"the other clinic's answer");
  // Four held calls and the one from the other clinic; the two refused calls added nothing.
  EXPECT_EQ(model_.requests().size(), 5);
  // The service goes away: the calls held end, and their places with them.
  model_.stop();
  // Each held task has to end in a failure now that the service has stopped. Ending them also
  // leaves no call running when the test is torn down.
  for (auto& task : waiting) EXPECT_TRUE(failureOf(std::move(task)));
  // A 429 here would mean that the places were still counted as taken. A 502 shows that the call
  // was let through and failed only because the service is gone.
  EXPECT_EQ(status(owner), 502) << "the owner's places were given back";
}

TEST_F(StandInAiTest, AsksTheModelWithEveryImageTypedAndTheParametersNamed) {
  standIn_->setModelService(model_.config());
  model_.push(FakeModelReply::json(kConsult));
  AiProxyRequest request = ask(QStringLiteral("Look at these."));
  // The first image has no declared type and must be recognised as a JPEG by its leading bytes;
  // the second declares WebP and its bytes agree. The explicit lengths, 8 and 16, cover the whole
  // of each literal without its closing null.
  request.images = {{QByteArray("\xff\xd8\xff\xe0rest", 8), {}},
                    {QByteArray("RIFF0000WEBPVP8 ", 16), QStringLiteral("image/webp")}};
  request.temperature = 0.2;
  request.jsonAnswer = true;
  request.maxOutputTokens = 2048;
  request.model = QStringLiteral("gemini-3.5-flash");
  const QString text = runTask(app().generate(request));
  EXPECT_EQ(tryParseCompleteAiConsult(text)->diagnosis, QStringLiteral("leukoplakia"));
  // Fatal, because first() on an empty list would not be valid.
  ASSERT_EQ(model_.requests().size(), 1);
  const FakeModelRequest& seen = model_.requests().first();
  // The requested model's name is part of the path, so this also checks that request.model was
  // passed on.
  EXPECT_EQ(seen.path, QStringLiteral("/v1beta/models/gemini-3.5-flash:generateContent"));
  EXPECT_EQ(seen.key, model_.key().toUtf8());
  EXPECT_EQ(seen.prompt(), QStringLiteral("Look at these."));
  EXPECT_EQ(seen.imageTypes(), (QStringList{"image/jpeg", "image/webp"}));
  // The whole object is compared, so a parameter that is missing, renamed or added fails the test.
  // jsonAnswer appears here as responseMimeType.
  EXPECT_EQ(seen.body["generationConfig"],
            (Json{{"temperature", 0.2}, {"responseMimeType", "application/json"}, {"maxOutputTokens", 2048}}));
}

TEST_F(StandInAiTest, EachAnswerOfTheModelComesBackAsTheAppReadsIt) {
  standIn_->setModelService(model_.config());
  // Exactly one of diagnosis and kind is set in each case, and the loop branches on kind. The
  // nested reply holds an ordinary text part "{}" beside 5000 arrays within arrays, and is
  // expected to be treated like the HTML page: as a failure of the service, not as an answer.
  const struct {
    const char* name;
    FakeModelReply reply;
    std::optional<QString> diagnosis;  // read as a whole consult
    std::optional<AiErrorKind> kind;   // the app's failure
  } cases[] = {
      {"JSON", FakeModelReply::json(kConsult), QStringLiteral("leukoplakia"), std::nullopt},
      {"JSON in prose", FakeModelReply::prose(kConsult), QStringLiteral("leukoplakia"), std::nullopt},
      {"JSON in a fence", FakeModelReply::fenced(kConsult), QStringLiteral("leukoplakia"), std::nullopt},
      {"cut at the token limit", FakeModelReply::cutAtMaxTokens(kConsult, 200), std::nullopt, AiErrorKind::unknown},
      {"blocked", FakeModelReply::blocked(), std::nullopt, AiErrorKind::unknown},
      {"blank", FakeModelReply::blank(), std::nullopt, AiErrorKind::unknown},
      {"rate-limited",
       FakeModelReply::failure(429, QStringLiteral("Resource has been exhausted"),
                               QStringLiteral("RESOURCE_EXHAUSTED")),
       std::nullopt, AiErrorKind::rateLimited},
      {"overloaded",
       FakeModelReply::failure(503, QStringLiteral("The model is overloaded."), QStringLiteral("UNAVAILABLE")),
       std::nullopt, AiErrorKind::overloaded},
      {"no such model",
       FakeModelReply::failure(404, QStringLiteral("models/x is not found"), QStringLiteral("NOT_FOUND")), std::nullopt,
       AiErrorKind::serverOff},
      {"not JSON", FakeModelReply::raw(200, "<html>gateway</html>"), std::nullopt, AiErrorKind::overloaded},
      {"nested past any answer",
       FakeModelReply::raw(200, R"({"candidates":[{"content":{"parts":[{"text":"{}","x":)" + QByteArray(5000, '[') +
                                    QByteArray(5000, ']') + "}]}}]}"),
       std::nullopt, AiErrorKind::overloaded},
  };
  // Each reply is pushed just before its own call, so the reply and the case stay paired.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    model_.push(c.reply);
    std::optional<QString> text;
    std::exception_ptr error;
    try {
      // When the call throws, text stays empty and error holds the exception, so the checks below
      // can tell the two outcomes apart.
      text = runTask(app().generate(ask(QStringLiteral("p"))));
    } catch (...) {
      error = std::current_exception();
    }
    if (c.kind) {
      EXPECT_FALSE(text.has_value());
      EXPECT_EQ(aiErrorKindOf(error), *c.kind);
    } else {
      ASSERT_TRUE(text.has_value());
      EXPECT_EQ(tryParseCompleteAiConsult(*text)->diagnosis, c.diagnosis);
    }
  }
  // The cut-off answer is said as such at the wire too, with the part that came.
  model_.push(FakeModelReply::cutAtMaxTokens(kConsult, 120));
  // Sent through call() because the app's client turns a cut answer into a failure, as the table
  // shows, and would hide the partial text. At the wire it is a 200 that carries the first 120
  // characters and marks them as truncated.
  const FunctionResponse cut = call(Json{{"prompt", "p"}});
  EXPECT_EQ(cut.status, 200);
  EXPECT_EQ(cut.data["finish_reason"], "length");
  EXPECT_EQ(cut.data["truncated"], true);
  EXPECT_EQ(jsonString(cut.data, "text"), toJsonText(kConsult).left(120));
}

TEST_F(StandInAiTest, ASlowHugeOrRefusedServiceIsToldApart) {
  // Past the backend's own limit: a time-out the app hears before its own.
  standIn_->setModelService(model_.config(std::chrono::milliseconds(50)));
  model_.push(FakeModelReply::silent());
  // The fake never replies, so only the backend's limit of 50 ms can end this call, and the error
  // must be the backend's own.
  EXPECT_EQ(call(Json{{"prompt", "p"}}).data, (Json{{"error", "ai_upstream_timeout"}}));
  model_.push(FakeModelReply::silent());
  EXPECT_EQ(aiErrorKindOf(failureOf(app().generate(ask(QStringLiteral("p"))))), AiErrorKind::timedOut);

  // An answer past the cap is dropped unread.
  local_backend::ModelServiceConfig small = model_.config();
  // The reply below has 4000 characters against a cap of 1024 bytes, so it must be given up rather
  // than passed on in part.
  small.answerBytes = 1024;
  standIn_->setModelService(small);
  model_.push(FakeModelReply::text(QString(4000, u'a')));
  EXPECT_EQ(call(Json{{"prompt", "p"}}).data, (Json{{"error", "ai_upstream_error"}}));

  // A key the service refuses: AI is not set up on this server.
  local_backend::ModelServiceConfig wrongKey = model_.config();
  // The address is still right and only the key differs. No reply is pushed, because the fake
  // itself turns down a key that is not its own.
  wrongKey.key = QStringLiteral("not-the-key");
  standIn_->setModelService(wrongKey);
  const FunctionResponse refused = call(Json{{"prompt", "p"}});
  // Callers see the same 503 "ai_off" as on a server without any model service.
  EXPECT_EQ(refused.status, 503);
  EXPECT_EQ(jsonString(refused.data, "error"), QStringLiteral("ai_off"));

  // A service that is gone.
  local_backend::ModelServiceConfig gone = model_.config();
  // The configuration is copied while the service still runs, so it names a real address where
  // nothing listens any more. The key in it is the right one again, which leaves the lost
  // connection as the only cause.
  model_.stop();
  standIn_->setModelService(gone);
  EXPECT_EQ(call(Json{{"prompt", "p"}}).data, (Json{{"error", "ai_unreachable"}}));
}

TEST(ModelServiceConfigTest, ReadsTheEnvironmentOrTheDataFolderAndKeepsTheKeyOffPlainHttp) {
  // The folder stays empty until the file is written further down, so the earlier cases depend on
  // the environment alone.
  QTemporaryDir dir;
  QString problem;
  // A default-constructed QProcessEnvironment is empty and not a copy of the machine's, so
  // variables set where the tests run cannot change the result.
  QProcessEnvironment none;
  EXPECT_FALSE(local_backend::ModelServiceConfig::load(none, dir.path(), &problem));
  EXPECT_TRUE(problem.isEmpty());  // nothing set up: off, and no problem

  QProcessEnvironment env;
  env.insert(QStringLiteral("QIV_MODEL_SERVICE_URL"), QStringLiteral("https://models.example"));
  env.insert(QStringLiteral("QIV_MODEL_SERVICE_KEY"), QStringLiteral("k1"));
  // The space after the comma is deliberate: allowsModel("b") below holds only if the names are
  // trimmed when the list is split.
  env.insert(QStringLiteral("QIV_MODEL_SERVICE_MODELS"), QStringLiteral("a, b"));
  env.insert(QStringLiteral("QIV_MODEL_SERVICE_TIMEOUT_MS"), QStringLiteral("30000"));
  const auto fromEnv = local_backend::ModelServiceConfig::load(env, dir.path(), &problem);
  ASSERT_TRUE(fromEnv);
  EXPECT_EQ(fromEnv->key, QStringLiteral("k1"));
  // No variable names a model to use, so this is the built-in default; the list "a, b" does not
  // replace it.
  EXPECT_EQ(fromEnv->model, QStringLiteral("gemini-3.5-flash"));
  EXPECT_TRUE(fromEnv->allowsModel(QStringLiteral("b")));
  EXPECT_EQ(fromEnv->timeout, 30000ms);

  // insert() replaces the earlier address and leaves the key in place. Plain HTTP to another host
  // is refused, and the reason is reported through problem.
  env.insert(QStringLiteral("QIV_MODEL_SERVICE_URL"), QStringLiteral("http://models.example"));
  EXPECT_FALSE(local_backend::ModelServiceConfig::load(env, dir.path(), &problem));
  EXPECT_FALSE(problem.isEmpty());
  // Plain HTTP is accepted for the loopback address, where the key does not leave the machine.
  env.insert(QStringLiteral("QIV_MODEL_SERVICE_URL"), QStringLiteral("http://127.0.0.1:9"));
  EXPECT_TRUE(local_backend::ModelServiceConfig::load(env, dir.path(), &problem));
  // An address without a key is not enough, even on loopback.
  env.remove(QStringLiteral("QIV_MODEL_SERVICE_KEY"));
  EXPECT_FALSE(local_backend::ModelServiceConfig::load(env, dir.path(), &problem));

  QFile file(dir.path() + QStringLiteral("/model_service.json"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(R"({"url": "https://models.example/base", "key": "k2", "model": "m"})");
  // Closing writes out what is still buffered; without it load() could find an empty or partial
  // file.
  file.close();
  // The environment is empty here, so all values come from the file. The path "/base" of the
  // address must be kept, and the file's model takes the place of the default.
  const auto fromFile = local_backend::ModelServiceConfig::load(none, dir.path(), &problem);
  ASSERT_TRUE(fromFile);
  EXPECT_EQ(fromFile->address, QUrl(QStringLiteral("https://models.example/base")));
  EXPECT_EQ(fromFile->model, QStringLiteral("m"));
}

}  // namespace
}  // namespace qiv::test
