/*
 * Checks how expectedFailureOf sorts exceptions into expected failures, such as offline, timed out
 * or refused, with nullopt for what is unexpected. A table pairs a factory for each exception with
 * the answer it should get, and one test walks through it. Separate tests cover the null pointer
 * and isCertificateFailure, which tells a bad certificate from a connection that merely broke.
 */
#include "core/monitoring/expected_failure.h"
#include "core/errors/app_error_kind.h"
#include "core/errors/backend_errors.h"

#include <gtest/gtest.h>

#include <functional>

namespace qiv {
namespace {

using Kind = std::optional<ExpectedFailure>;
using Net = NetworkException::Kind;

struct Case {
  const char* name;
  // A factory rather than a ready exception, so the table holds no live exceptions and each is
  // built when its row runs.
  std::function<std::exception_ptr()> make;
  Kind expected;
};

// The arguments are deduced, so a row must spell out each one up to the last it needs: the
// auth_fetch rows pass an empty QString just to reach the final true.
template <typename E, typename... Args>
std::function<std::exception_ptr()> error(Args... args) {
  // Copies the arguments into the lambda, since the call that made it is long over when it runs.
  // Passing E by its own type matters: through a base type the exception would be sliced and lose
  // what the classifier looks at.
  return [=] { return std::make_exception_ptr(E(args...)); };
}

// An answer's body with its error code. The code can outweigh the status: a 500 with "wait" counts
// as refused, a 500 with "server_error" stays unexpected.
Json body(const char* code) {
  Json b = Json::object();
  b["error"] = code;
  return b;
}

// Its message reads like a lost connection while its own answer is nullopt. That answer has to be
// final and not a cue to try other rules.
class KnownNothing : public AppException, public KnownFailure {
 public:
  KnownNothing() : AppException(QStringLiteral("SocketException: wrapped")) {}
  std::optional<ExpectedFailure> expectedFailure() const override { return std::nullopt; }
};

// Neighbouring rows differ in one detail that changes the result. Status 500 is unexpected where
// 503 means a busy server; a call with status 0 is offline, or timed out once its flag is true.
// The last row says "timeout" in a plain runtime_error and stays unexpected, so wording alone does
// not decide.
const Case kCases[] = {
    {"timeout", error<TimeoutException>(QStringLiteral("load")), ExpectedFailure::timedOut},
    {"aborted", error<NetworkException>(Net::aborted, QStringLiteral("aborted")), ExpectedFailure::timedOut},
    {"socket", error<NetworkException>(Net::socket, QStringLiteral("Connection reset")), ExpectedFailure::offline},
    {"websocket", error<NetworkException>(Net::webSocket, QStringLiteral("closed")), ExpectedFailure::offline},
    {"tls_plain", error<NetworkException>(Net::tlsHandshake, QStringLiteral("Connection terminated during handshake")),
     ExpectedFailure::offline},
    {"tls_certificate",
     error<NetworkException>(Net::tlsHandshake, QStringLiteral("Handshake error"),
                             QStringLiteral("certificate_verify_failed")),
     std::nullopt},
    {"auth_400", error<AuthApiException>(QStringLiteral("bad"), QStringLiteral("400")), ExpectedFailure::badInput},
    {"auth_422", error<AuthApiException>(QStringLiteral("bad"), QStringLiteral("422")), ExpectedFailure::badInput},
    {"auth_429_refused", error<AuthApiException>(QStringLiteral("slow down"), QStringLiteral("429")),
     ExpectedFailure::refused},
    {"auth_500", error<AuthApiException>(QStringLiteral("boom"), QStringLiteral("500")), std::nullopt},
    {"auth_fetch_503", error<AuthApiException>(QStringLiteral("x"), QStringLiteral("503"), QString(), true),
     ExpectedFailure::serverBusy},
    {"auth_fetch_500", error<AuthApiException>(QStringLiteral("x"), QStringLiteral("500"), QString(), true),
     std::nullopt},
    {"auth_fetch_none", error<AuthApiException>(QStringLiteral("x"), QString(), QString(), true),
     ExpectedFailure::offline},
    {"fn_no_answer", error<FunctionCallException>(0, Json(), false), ExpectedFailure::offline},
    {"fn_no_answer_timeout", error<FunctionCallException>(0, Json(), true), ExpectedFailure::timedOut},
    {"fn_402", error<FunctionCallException>(402, Json()), ExpectedFailure::refused},
    {"fn_429_code_decides", error<FunctionCallException>(429, body("rate_limited")), ExpectedFailure::refused},
    {"fn_500_code_refused", error<FunctionCallException>(500, body("wait")), ExpectedFailure::refused},
    {"fn_503", error<FunctionCallException>(503, Json()), ExpectedFailure::serverBusy},
    {"fn_500", error<FunctionCallException>(500, body("server_error")), std::nullopt},
    {"rest_pgrst301", error<RestApiException>(QStringLiteral("jwt expired"), QStringLiteral("PGRST301")),
     ExpectedFailure::refused},
    {"rest_403", error<RestApiException>(QStringLiteral("no"), QStringLiteral("403")), ExpectedFailure::refused},
    {"rest_503", error<RestApiException>(QStringLiteral("busy"), QStringLiteral("503")), ExpectedFailure::serverBusy},
    {"rest_500", error<RestApiException>(QStringLiteral("err"), QStringLiteral("500")), std::nullopt},
    {"rest_08006", error<RestApiException>(QStringLiteral("conn"), QStringLiteral("08006")),
     ExpectedFailure::serverBusy},
    {"rest_pgrst002", error<RestApiException>(QStringLiteral("db"), QStringLiteral("PGRST002")),
     ExpectedFailure::serverBusy},
    {"rest_constraint", error<RestApiException>(QStringLiteral("dup"), QStringLiteral("23505")), std::nullopt},
    {"known_failure_wins", error<KnownNothing>(), std::nullopt},
    {"chart_refused", error<ChartWriteRefused>(ChartWriteRefusal::history), ExpectedFailure::refused},
    {"plain_runtime_error", [] { return std::make_exception_ptr(std::runtime_error("timeout")); }, std::nullopt},
};

TEST(ExpectedFailureOf, ClassifiesEachFamily) {
  for (const Case& c : kCases) {
    // The name identifies the row, and EXPECT lets the remaining rows run after a failure.
    EXPECT_EQ(expectedFailureOf(c.make()), c.expected) << c.name;
  }
}

// Rethrowing a null exception_ptr is undefined behaviour, so null needs its answer before any
// attempt to look inside.
TEST(ExpectedFailureOf, NullPointerIsUnexpected) { EXPECT_EQ(expectedFailureOf(std::exception_ptr()), std::nullopt); }

TEST(ExpectedFailureOf, CertificateFailureIsCaseInsensitive) {
  EXPECT_TRUE(isCertificateFailure(NetworkException(Net::tlsHandshake, QStringLiteral("Hostname mismatch"))));
  // The kind is checked as well as the words: the same certificate text on a socket error does not
  // count.
  EXPECT_FALSE(isCertificateFailure(NetworkException(Net::socket, QStringLiteral("CERTIFICATE_VERIFY_FAILED"))));
}

}  // namespace
}  // namespace qiv
