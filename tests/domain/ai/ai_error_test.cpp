// Sorting AI failures into kinds, and what the screens say for each.

#include "domain/ai/ai_error.h"

#include "core/errors/backend_errors.h"
#include "domain/ai/ai_cancellation.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace qiv::test {
namespace {

using K = AiErrorKind;

// The groups of words are tried in order and the first match wins, so several texts hold words of
// two groups on purpose. "gemini_not_configured" shows that a narrow group has to come before a
// general one. Moving a group can change the kind of a text without any change to its words. Empty
// text and text without known words both give unknown.
TEST(AiErrorTest, ClassifiesTextsGroupByGroupInOrder) {
  const struct {
    const char* text;
    AiErrorKind kind;
  } cases[] = {
      {"proxy said ai_upstream_timeout", K::timedOut},
      {"TimeoutException after 0:01:15", K::timedOut},
      {"No access to this clinic", K::notAvailable},
      {"feature not enabled for you; also timed out", K::notAvailable},  // group 2 before 14
      {"{\"error\":\"ai_off\"}", K::serverOff},
      {"Unsupported model: x", K::notConfigured},
      {"gemini_not_configured", K::notConfigured},  // group 3 before the general 13
      {"models/x is not found for API version v1beta", K::notConfigured},
      {"Missing bearer token", K::sessionExpired},
      {"Invalid authentication credentials", K::invalidKey},
      {"UNAUTHENTICATED", K::sessionExpired},
      {"RESOURCE_EXHAUSTED", K::quotaExceeded},
      {"api key over quota", K::quotaExceeded},  // quota (7) before api key (10)
      {"User location is not supported for the API use", K::regionBlocked},
      {"This API method requires billing to be enabled", K::billingNotActive},
      {"API key not valid. Please pass a valid API key.", K::invalidKey},
      {"PERMISSION_DENIED", K::invalidKey},
      {"429 Too Many Requests", K::rateLimited},
      {"503 Service Unavailable: the model is overloaded", K::overloaded},
      {"Server error [503]", K::overloaded},
      {"AI is not configured", K::notConfigured},
      {"SocketException: connection refused", K::offline},
      {"the connection timed out", K::offline},  // timed out (14), not a time-out object
      {"something odd", K::unknown},
      {"", K::unknown},
  };
  for (const auto& c : cases) EXPECT_EQ(classifyAiErrorText(QString::fromUtf8(c.text)), c.kind) << c.text;
}

// The type of an error is looked at before its words. Two functions differ here: aiErrorKindOf
// takes the kind an AiAnalysisException carries, while classifyAiError reads its text.
TEST(AiErrorTest, ClassifiesErrorsByTypeFirst) {
  // The message has no word to match, so the result can come only from the type. A text that
  // merely says "timed out" counts as offline in the table above.
  EXPECT_EQ(classifyAiError(TimeoutException(QStringLiteral("no words that match"), std::chrono::seconds(1))),
            K::timedOut);
  // A plain exception carries no kind, so its what() text is sorted by the groups.
  EXPECT_EQ(classifyAiError(std::runtime_error("Too many requests")), K::rateLimited);
  EXPECT_EQ(classifyAiError(NetworkException(NetworkException::Kind::socket, QStringLiteral("Connection refused"))),
            K::offline);
  // A thrown int has no message to read. The null pointer below must be caught before any rethrow,
  // since rethrowing a null exception_ptr is undefined.
  EXPECT_EQ(classifyAiError(std::make_exception_ptr(42)), K::unknown);
  EXPECT_EQ(classifyAiError(std::exception_ptr()), K::unknown);
  // Its own kind counts for the messages and retries, not its text.
  const AiAnalysisException own(K::unknown, QStringLiteral("rate limit reached"));
  // The same object gives two answers: unknown from the kind it was built with, rateLimited from
  // the words "rate limit".
  EXPECT_EQ(aiErrorKindOf(own), K::unknown);
  EXPECT_EQ(classifyAiError(own), K::rateLimited);
  // This is the wording for unknown. Had the text decided, the user would read about too many
  // requests.
  EXPECT_EQ(aiErrorMessage(false, own), QStringLiteral("AI analysis failed. Check your connection and try again."));
  // Wrapping a plain error sorts its text once and stores the kind. The message is then the fixed
  // wording for that kind, and the raw RESOURCE_EXHAUSTED is not shown in it.
  EXPECT_EQ(AiAnalysisException::from(std::runtime_error("RESOURCE_EXHAUSTED")).kind(), K::quotaExceeded);
  EXPECT_EQ(AiAnalysisException::from(std::runtime_error("RESOURCE_EXHAUSTED")).message(),
            QStringLiteral("AI usage limit reached. Try again later."));
}

// Several kinds share one expected failure: overloaded and rateLimited both mean a busy server,
// and three kinds count as refused. An empty optional marks a kind that is not an expected
// failure, such as a wrong key or an unknown error.
TEST(AiErrorTest, ExpectedFailureOfEachKind) {
  using E = ExpectedFailure;
  const struct {
    AiErrorKind kind;
    std::optional<ExpectedFailure> expected;
  } cases[] = {
      {K::offline, E::offline},        {K::timedOut, E::timedOut},       {K::overloaded, E::serverBusy},
      {K::rateLimited, E::serverBusy}, {K::sessionExpired, E::refused},  {K::notAvailable, E::refused},
      {K::serverOff, E::refused},      {K::invalidKey, std::nullopt},    {K::notConfigured, std::nullopt},
      {K::unknown, std::nullopt},      {K::quotaExceeded, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AiAnalysisException::ofKind(c.kind).expectedFailure(), c.expected)
        << aiErrorKindName(c.kind).toStdString();
  // A cancel is a type of its own and not an AiErrorKind, so it is checked outside the table.
  EXPECT_EQ(AiCancelledException().expectedFailure(), E::cancelled);
  EXPECT_EQ(AiCancelledException().text(), QStringLiteral("AiCancelledException"));
}

// The first argument picks the language, true for Persian. aiExceptionMessage takes no language.
TEST(AiErrorTest, WordsEveryKindInBothLanguages) {
  EXPECT_EQ(aiErrorMessageForKind(false, K::offline),
            QStringLiteral("No internet connection — AI needs to be online."));
  EXPECT_EQ(aiErrorMessageForKind(true, K::offline),
            QStringLiteral("اتصال اینترنت برقرار نیست. هوش مصنوعی به اینترنت نیاز دارد."));
  EXPECT_EQ(aiErrorMessageForKind(false, K::serverOff),
            QStringLiteral("AI is not set up on this clinic's server. Clinical work is unaffected."));
  EXPECT_EQ(aiExceptionMessage(K::rateLimited), QStringLiteral("Too many AI requests — try again in a moment."));
  // A set drops equal texts, so its size reaches the number of kinds only if no two kinds share a
  // wording.
  QSet<QString> english, persian;
  // The loop needs unknown to be the last enumerator and the values to run from 0 without gaps. A
  // kind added after unknown would not be visited.
  for (int k = 0; k <= int(K::unknown); ++k) {
    const auto kind = AiErrorKind(k);
    const QString fa = aiErrorMessageForKind(true, kind);
    english.insert(aiErrorMessageForKind(false, kind));
    persian.insert(fa);
    // The Arabic letters look much like the Persian ones but are other characters, so a search or
    // a comparison would not match them.
    EXPECT_FALSE(fa.contains(QChar(0x064A)) || fa.contains(QChar(0x0643)))
        << aiErrorKindName(kind).toStdString();  // Arabic yeh, kaf
    EXPECT_FALSE(aiExceptionMessage(kind).isEmpty());
  }
  // Each kind reads apart from the others.
  EXPECT_EQ(english.size(), int(K::unknown) + 1);
  EXPECT_EQ(persian.size(), int(K::unknown) + 1);
}

}  // namespace
}  // namespace qiv::test
