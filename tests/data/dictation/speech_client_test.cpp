// The transcription client over a scripted function call: the request it
// sends with and without audio, how each answer and failure comes out, the
// call's limit on the test's own clock, and the failure kinds.

#include "data/dictation/speech_client.h"

#include "backend/functions_client.h"
#include "backend/http_transport.h"
#include "core/errors/backend_errors.h"
#include "domain/entities/speech_clip.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/sync/virtual_timers.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

struct SentCall {
  Json body;
  QList<FunctionPart> parts;
  std::chrono::milliseconds timeout{0};
  bool abortable = false;
};

// A function call that records what it was asked and answers as scripted.
struct ScriptedSpeechCall {
  std::vector<SentCall> sent;
  std::function<QCoro::Task<FunctionResponse>(QPointer<AbortSignal>)> answer =
      [](QPointer<AbortSignal>) -> QCoro::Task<FunctionResponse> {
    co_return FunctionResponse{200, Json{{"status", "done"}, {"text", " words "}}};
  };
  // The returned function keeps a pointer to this object, so the object must stay in place while a
  // client uses it. Each call is recorded before the scripted answer is awaited.
  SpeechFunctionCall call() {
    return [this](Json body, QList<FunctionPart> parts, FunctionOptions options) -> QCoro::Task<FunctionResponse> {
      sent.push_back({body, parts, options.call.timeout, options.call.abort != nullptr});
      co_return co_await answer(options.call.abort);
    };
  }
};

// The 40,000 bytes of audio span two started blocks of 32 KiB, which the timeouts in the tests
// depend on. Language and patient stay unset, so the request's defaults show.
SpeechClip sampleClip() {
  SpeechClip c;
  c.id = QStringLiteral("job-1");
  c.purpose = SpeechPurpose::clinical;
  c.format = QStringLiteral("m4a");
  c.seconds = 3.0;
  c.audio = QByteArray(40000, 'a');
  return c;
}

struct SpeechClientTest : ::testing::Test {
  ScriptedSpeechCall server;
  std::shared_ptr<VirtualTimers> timers = std::make_shared<VirtualTimers>(DateTime::now());
  BackendSpeechClient client{server.call(), timers};

  // Scripts one reply for every later call. A status outside 200 to 299 is thrown as a
  // FunctionCallException with the body, so the client meets it as an error and not as a response.
  void answer(int status, Json data) {
    server.answer = [status, data](QPointer<AbortSignal>) -> QCoro::Task<FunctionResponse> {
      if (status < 200 || status > 299) throw FunctionCallException(status, data);
      co_return FunctionResponse{status, data};
    };
  }
  void fail(std::exception_ptr error) {
    server.answer = [error](QPointer<AbortSignal>) -> QCoro::Task<FunctionResponse> {
      std::rethrow_exception(error);
      co_return FunctionResponse{};
    };
  }
  // Use it only when the scripted answer makes transcribe fail, since it rethrows what failureOf
  // caught. An error of another type is reported and gives an empty code, so the comparisons that
  // follow fail too.
  SpeechException failure() {
    const std::exception_ptr error = failureOf(client.transcribe(sampleClip(), false));
    try {
      std::rethrow_exception(error);
    } catch (const SpeechException& e) {
      return e;
    } catch (...) {
      ADD_FAILURE() << "not a SpeechException";
    }
    return SpeechException(QString());
  }
};

TEST(SpeechCallTimeoutTest, GrowsBySecondPerStarted32KiBUpTo240) {
  // The limit is 130 s plus one per started block of 32,768 bytes. 3,571,712 bytes are exactly 109
  // blocks, so 239 s; one byte more starts block 110 and reaches 240. 5,000,000 bytes start 153
  // blocks, which would give 283 and is cut to 240.
  const std::pair<qsizetype, int> cases[] = {{0, 130},       {1, 131},       {32768, 131},  {32769, 132},
                                             {3571712, 239}, {3571713, 240}, {5000000, 240}};
  for (const auto& [bytes, seconds] : cases) EXPECT_EQ(speechCallTimeout(bytes).count(), seconds) << bytes;
}

TEST_F(SpeechClientTest, SendsTheFieldsAsJsonOrAsAFormWithTheAudioAndItsLimit) {
  SpeechClip clip = sampleClip();
  // The spaces come through untouched: trimming is left to the queue.
  EXPECT_EQ(std::get<SpeechWords>(runTask(client.transcribe(clip, false))).text, QStringLiteral(" words "));
  clip.seconds = 12.5;
  clip.language = QStringLiteral("fa");
  clip.patientId = QStringLiteral("p-7");
  runTask(client.transcribe(clip, true));
  ASSERT_EQ(server.sent.size(), 2u);

  // The whole body is compared, so extra fields fail too. Seconds go out as text with two
  // decimals, a missing language as an empty string, and a missing patient leaves its key out.
  EXPECT_EQ(server.sent[0].body, (Json{{"action", "transcribe"},
                                       {"job", "job-1"},
                                       {"purpose", "clinical"},
                                       {"language", ""},
                                       {"format", "m4a"},
                                       {"seconds", "3.00"}}));
  EXPECT_TRUE(server.sent[0].parts.isEmpty());
  // The clip holds audio here as well, but only audio that is sent lengthens the limit.
  EXPECT_EQ(server.sent[0].timeout, 132s);  // 130 s and the 2 s the answer may take past the abort
  EXPECT_TRUE(server.sent[0].abortable);

  EXPECT_EQ(server.sent[1].body["seconds"], "12.50");
  EXPECT_EQ(server.sent[1].body["language"], "fa");
  EXPECT_EQ(server.sent[1].body["patient"], "p-7");
  // With audio the fields stay in the body and the bytes travel as one part, whose file name ends
  // in the clip's format.
  ASSERT_EQ(server.sent[1].parts.size(), 1);
  const FunctionPart& audio = server.sent[1].parts[0];
  EXPECT_EQ(audio.name, QByteArray("audio"));
  EXPECT_EQ(audio.fileName, QStringLiteral("clip.m4a"));
  EXPECT_EQ(audio.contentType, QByteArray("application/octet-stream"));
  EXPECT_EQ(audio.data, *clip.audio);
  EXPECT_EQ(server.sent[1].timeout, 134s);  // 40,000 bytes: two started 32 KiB blocks
  EXPECT_EQ(timers->activeTimers(), 0);     // the abort timer went with the call
}

TEST_F(SpeechClientTest, ReadsEveryKindOfAnswer) {
  struct Case {
    Json data;
    std::variant<SpeechWords, SpeechWorking, SpeechException> expected;
  };
  // Shared by answers that arrive with status 200 but cannot be used: no text, text of the wrong
  // type, or a body that is not an object. They count as worth another try.
  const SpeechException failed(QStringLiteral("failed"), {}, true);
  // A wait is cut to a whole number and kept within 1 to 120 s: 0 gives 1, 500 gives 120, 2.9
  // gives 2. A missing wait, or one given as text such as "10", gives 5. A body that is itself
  // JSON text is parsed once more, and an error of null counts as no error.
  const Case cases[] = {
      {Json{{"status", "done"}, {"text", "hello"}}, SpeechWords{"hello"}},
      {Json("  {\"status\": \"done\", \"text\": \"in a text\"} "), SpeechWords{"in a text"}},
      {Json{{"status", "working"}, {"retry_after", 0}}, SpeechWorking{1s}},
      {Json{{"status", "working"}, {"retry_after", 500}}, SpeechWorking{120s}},
      {Json{{"status", "working"}, {"retry_after", "10"}}, SpeechWorking{5s}},
      {Json{{"status", "working"}, {"retry_after", 2.9}}, SpeechWorking{2s}},
      {Json{{"status", "working"}}, SpeechWorking{5s}},
      {Json{{"status", "done"}, {"text", 42}}, failed},
      {Json{{"status", "done"}}, failed},
      {Json("not json"), failed},
      {Json(), failed},
      {Json{{"error", " gone "}, {"reason", "expired"}, {"retryable", true}, {"stored", true}},
       SpeechException(QStringLiteral("gone"), QStringLiteral("expired"), true, true)},
      // Only exactly true counts.
      {Json{{"error", "rate_limited"}, {"retryable", "true"}, {"stored", 1}},
       SpeechException(QStringLiteral("rate_limited"), {}, false, false)},
      {Json{{"error", nullptr}, {"status", "done"}, {"text", "fine"}}, SpeechWords{"fine"}},
  };
  for (const Case& c : cases) {
    answer(200, c.data);
    const std::string shown = c.data.dump();
    if (const auto* e = std::get_if<SpeechException>(&c.expected)) {
      const SpeechException got = failure();
      EXPECT_EQ(got.code(), e->code()) << shown;
      EXPECT_EQ(got.reason(), e->reason()) << shown;
      EXPECT_EQ(got.retryable(), e->retryable()) << shown;
      EXPECT_EQ(got.stored(), e->stored()) << shown;
    } else {
      const SpeechReply reply = runTask(client.transcribe(sampleClip(), false));
      if (const auto* words = std::get_if<SpeechWords>(&c.expected)) {
        ASSERT_TRUE(std::holds_alternative<SpeechWords>(reply)) << shown;
        EXPECT_EQ(std::get<SpeechWords>(reply).text, words->text) << shown;
      } else {
        ASSERT_TRUE(std::holds_alternative<SpeechWorking>(reply)) << shown;
        EXPECT_EQ(std::get<SpeechWorking>(reply).wait, std::get<SpeechWorking>(c.expected).wait) << shown;
      }
    }
  }
}

TEST_F(SpeechClientTest, TurnsEveryFailureIntoItsCode) {
  struct Case {
    const char* what;
    std::exception_ptr error;
    const char* code;
    bool retryable;
  };
  // A code in the body wins over the status: 401 with not_allowed is a refusal, while a bare 401
  // means the session expired. Without a code, 429 and 503 may be tried again and 400 may not.
  // Status 0 stands for no answer and splits on the timed-out flag. An aborted connection counts
  // as a timeout, the socket and TLS errors as offline.
  const Case cases[] = {
      {"401 with a code", std::make_exception_ptr(FunctionCallException(401, Json{{"error", "not_allowed"}})),
       "not_allowed", false},
      {"401 without", std::make_exception_ptr(FunctionCallException(401, Json::object())), "session_expired", false},
      {"503 html", std::make_exception_ptr(FunctionCallException(503, Json("<html>busy</html>"))), "failed", true},
      {"400 without a code", std::make_exception_ptr(FunctionCallException(400, Json::object())), "failed", false},
      {"429", std::make_exception_ptr(FunctionCallException(429, Json("slow down"))), "failed", true},
      {"body as a JSON text",
       std::make_exception_ptr(FunctionCallException(409, Json(" {\"error\":\"no_audio\",\"retryable\":true}"))),
       "no_audio", true},
      {"no answer", std::make_exception_ptr(FunctionCallException(0, Json("connection refused"))), "offline", true},
      {"timed out", std::make_exception_ptr(FunctionCallException(0, Json("timed out"), true)), "timeout", true},
      {"timeout", std::make_exception_ptr(TimeoutException(QStringLiteral("speech"))), "timeout", true},
      {"socket", std::make_exception_ptr(NetworkException(NetworkException::Kind::socket, QStringLiteral("reset"))),
       "offline", true},
      {"tls", std::make_exception_ptr(NetworkException(NetworkException::Kind::tlsHandshake, QStringLiteral("tls"))),
       "offline", true},
      {"aborted", std::make_exception_ptr(NetworkException(NetworkException::Kind::aborted, QStringLiteral("x"))),
       "timeout", true},
      {"auth fetch", std::make_exception_ptr(AuthApiException(QStringLiteral("down"), {}, {}, true)), "offline", true},
      {"anything else", std::make_exception_ptr(std::runtime_error("boom")), "failed", true},
  };
  for (const Case& c : cases) {
    // Each error is mapped twice, directly and through a call, to show that transcribe applies the
    // same mapping.
    const SpeechException direct = speechErrorOf(c.error);
    EXPECT_EQ(direct.code(), QString::fromUtf8(c.code)) << c.what;
    EXPECT_EQ(direct.retryable(), c.retryable) << c.what;
    fail(c.error);
    const SpeechException through = failure();
    EXPECT_EQ(through.code(), QString::fromUtf8(c.code)) << c.what;
    EXPECT_EQ(through.retryable(), c.retryable) << c.what;
  }
  // An error that already is a SpeechException keeps its code, reason and stored flag instead of
  // becoming "failed". The text form shows the reason only when there is one.
  const SpeechException same(QStringLiteral("gone"), QStringLiteral("why"), true, true);
  const SpeechException kept = speechErrorOf(std::make_exception_ptr(same));
  EXPECT_EQ(kept.toString(), QStringLiteral("SpeechException(gone, why)"));
  EXPECT_TRUE(kept.stored());
  EXPECT_EQ(SpeechException(QStringLiteral("offline")).toString(), QStringLiteral("SpeechException(offline)"));
}

TEST_F(SpeechClientTest, AbortsTheCallAtItsLimitAsATimeout) {
  // The signal is checked before the wait because one that has already fired would not fire again,
  // and the coroutine would hang. Status 0 with the timed-out flag is what the client then turns
  // into "timeout".
  server.answer = [](QPointer<AbortSignal> abort) -> QCoro::Task<FunctionResponse> {
    // A server that never answers: only the abort ends the wait, as the transport's would.
    if (abort && !abort->isAborted()) co_await qCoro(abort.data(), &AbortSignal::aborted);
    throw FunctionCallException(0, Json("aborted"), true);
  };
  bool done = false;
  std::exception_ptr error;
  // The coroutine reads its captures through run, so run must outlive the task. A QCoro task
  // starts at once, so the call is under way and its limit set before the clock moves.
  auto run = [&]() -> QCoro::Task<> {
    try {
      co_await client.transcribe(sampleClip(), true);
    } catch (...) {
      error = std::current_exception();
    }
    done = true;
  };
  auto task = run();
  // The abort comes at 130 + 2 = 132 s, 2 s before the timeout of 134 s that the call itself is
  // given. The clock stops 1 ms short of it, and the next step of 2 ms goes past.
  timers->advance(132s - 1ms, [] { settleEvents(); });  // 40,000 bytes: 132 s
  EXPECT_FALSE(done) << "aborted early";
  timers->advance(2ms, [] { settleEvents(); });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  ASSERT_TRUE(error);
  EXPECT_EQ(speechErrorOf(error).code(), QStringLiteral("timeout"));
}

TEST_F(SpeechClientTest, ForgetSendsTheJobAloneWithTwentySeconds) {
  answer(200, Json{{"ok", true}});
  runTask(client.forget(QStringLiteral("job-9")));
  ASSERT_EQ(server.sent.size(), 1u);
  EXPECT_EQ(server.sent[0].body, (Json{{"action", "forget"}, {"job", "job-9"}}));
  EXPECT_TRUE(server.sent[0].parts.isEmpty());
  EXPECT_EQ(server.sent[0].timeout, 20s);
  answer(500, Json::object());
  // A failed forget reaches the caller as an exception; it is not swallowed.
  EXPECT_TRUE(failureOf(client.forget(QStringLiteral("job-9"))));
}

TEST(SpeechFailureKindsTest, SortsEveryCodeIntoItsExpectedFailure) {
  // no_speech and a code the mapping does not know give no value, so neither is sorted as an
  // expected failure.
  const std::pair<const char*, std::optional<ExpectedFailure>> cases[] = {
      {"offline", ExpectedFailure::offline},
      {"timeout", ExpectedFailure::timedOut},
      {"failed", ExpectedFailure::serverBusy},
      {"rate_limited", ExpectedFailure::serverBusy},
      {"ai_off", ExpectedFailure::refused},
      {"not_allowed", ExpectedFailure::refused},
      {"read_only", ExpectedFailure::refused},
      {"session_expired", ExpectedFailure::refused},
      {"gone", ExpectedFailure::refused},
      {"no_audio", ExpectedFailure::refused},
      {"bad_audio", ExpectedFailure::badInput},
      {"too_large", ExpectedFailure::badInput},
      {"no_speech", std::nullopt},
      {"something_new", std::nullopt},
  };
  for (const auto& [code, kind] : cases)
    EXPECT_EQ(SpeechException(QString::fromUtf8(code)).expectedFailure(), kind) << code;
  // The recorder sorts its codes on its own: "failed" means a busy server when it comes from
  // SpeechException, but is no expected failure here.
  EXPECT_EQ(SpeechRecorderException(QStringLiteral("failed")).expectedFailure(), std::nullopt);
  EXPECT_EQ(SpeechRecorderException(QStringLiteral("busy")).expectedFailure(), ExpectedFailure::refused);
  EXPECT_EQ(SpeechRecorderException(QStringLiteral("busy")).text(), QStringLiteral("SpeechRecorderException(busy)"));
}

}  // namespace
}  // namespace qiv::test
