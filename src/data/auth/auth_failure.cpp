/*
 * Sorts a failure from an account call into one AuthFlowException, by concrete exception type
 * first and by its text last. The checks run from the most specific to the most general: a failure
 * that is already classified, a time-out, a lost connection, an answer of the auth service, then
 * wording.
 */
#include "data/auth/auth_failure.h"

#include "core/errors/backend_errors.h"

namespace qiv {
namespace {

// A function call counts only with status 0 and the transport's time-out mark; an aborted network
// request counts too.
bool timedOut(const std::exception& error) {
  if (dynamic_cast<const TimeoutException*>(&error)) return true;
  if (const auto* f = dynamic_cast<const FunctionCallException*>(&error))
    return f->status() == 0 && f->transportTimedOut();
  if (const auto* n = dynamic_cast<const NetworkException*>(&error))
    return n->kind() == NetworkException::Kind::aborted;
  return false;
}

}  // namespace

bool onboardingNoConnection(const std::exception& error) {
  if (const auto* a = dynamic_cast<const AuthApiException*>(&error)) {
    if (!a->isRetryableFetch()) return false;
    bool ok = false;
    const int status = a->statusCode().toInt(&ok);
    // A status that is not a number means no HTTP answer came. With a retryable error, 503 counts
    // as no connection while 500 does not.
    return !ok || (status >= 502 && status <= 504);
  }
  if (const auto* f = dynamic_cast<const FunctionCallException*>(&error))
    return f->status() == 0 && !f->transportTimedOut();
  if (const auto* n = dynamic_cast<const NetworkException*>(&error))
    return n->kind() != NetworkException::Kind::aborted;
  const QString text = errorText(error);
  return text.contains(u"SocketException") || text.contains(u"Failed host lookup");
}

bool onboardingNoAnswer(const std::exception& error) { return timedOut(error) || onboardingNoConnection(error); }

AuthFlowException authFailureOf(const std::exception& error) {
  using K = AuthFlowErrorKind;
  // Returned unchanged, so a failure classified deeper down keeps its kind and detail when an
  // outer catch passes it here again.
  if (const auto* own = dynamic_cast<const AuthFlowException*>(&error)) return *own;
  const QString text = errorText(error);
  if (timedOut(error)) return AuthFlowException(K::timedOut, text);
  if (onboardingNoConnection(error))
    return AuthFlowException(K::connectionFailed, text, AuthFlowException::hostFromNetworkError(text));
  if (const auto* a = dynamic_cast<const AuthApiException*>(&error))
    return AuthFlowException(authServiceErrorKind(a->code(), a->message(), a->statusCode()),
                             QStringLiteral("%1 (%2, %3)").arg(a->message(), a->statusCode(), a->code()), std::nullopt,
                             std::nullopt, a->retryAfterSeconds());
  if (dynamic_cast<const FunctionCallException*>(&error)) return AuthFlowException(K::unexpected, text);
  const QString lower = text.toLower();
  if (lower.contains(u"security purposes") || lower.contains(u"rate limit"))
    return AuthFlowException(K::rateLimited, text);
  return AuthFlowException(K::unexpected, text);
}

// The pointer must hold an exception, as std::rethrow_exception requires; one outside
// std::exception becomes unexpected.
AuthFlowException authFailureOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return authFailureOf(e);
  } catch (...) {
    return AuthFlowException(AuthFlowErrorKind::unexpected, QStringLiteral("unknown failure"));
  }
}

}  // namespace qiv
