#pragma once

#include "core/errors/app_exception.h"
#include "core/utils/json.h"

#include <chrono>
#include <optional>

namespace qiv {

// The failures of the transport to the hosted backend. The backend client maps
// every network and protocol failure onto these once; classifiers read them.
class NetworkException : public AppException {
 public:
  enum class Kind {
    socket,        // the operating system's socket layer (refused, reset, host lookup)
    httpClient,    // any other failure of the HTTP client
    httpSocket,    // the HTTP client's socket-level failure
    aborted,       // the request was aborted before an answer
    tlsHandshake,  // the secure connection could not be set up
    webSocket,     // the realtime socket failed
    httpProtocol,  // a malformed answer, a failed redirect
  };
  NetworkException(Kind kind, const QString& message, QString osMessage = {});
  Kind kind() const { return kind_; }
  const QString& message() const { return message_; }
  const QString& osMessage() const { return osMessage_; }

 private:
  Kind kind_;
  QString message_;
  QString osMessage_;
};

// An operation that did not finish in its time.
class TimeoutException : public AppException {
 public:
  explicit TimeoutException(const QString& operation);
  // With the whole message and the limit that passed.
  TimeoutException(const QString& message, std::chrono::milliseconds limit);
  // The limit that passed; zero when the thrower did not say.
  std::chrono::milliseconds limit() const { return limit_; }

 private:
  std::chrono::milliseconds limit_{0};
};

// An error of the backend's authentication service. `statusCode` is the HTTP
// status as text (empty when none); `code` the service's own error code.
class AuthApiException : public AppException {
 public:
  AuthApiException(const QString& message, QString statusCode = {}, QString code = {}, bool retryableFetch = false,
                   QString reason = {}, std::optional<int> retryAfterSeconds = std::nullopt);
  const QString& message() const { return message_; }
  const QString& statusCode() const { return statusCode_; }
  const QString& code() const { return code_; }
  // Why the server ended a session it refuses ("password_changed",
  // "member_off"); empty when it did not say.
  const QString& reason() const { return reason_; }
  // The request failed before a usable answer (no connection, a busy gateway).
  bool isRetryableFetch() const { return retryableFetch_; }
  // How long the service asked the caller to wait before trying again (its "Retry-After").
  std::optional<int> retryAfterSeconds() const { return retryAfterSeconds_; }

 private:
  QString message_, statusCode_, code_;
  bool retryableFetch_;
  QString reason_;
  std::optional<int> retryAfterSeconds_;
};

// A refusal of the backend's REST interface to the tables and procedures.
// Its text, kept with the refused change in the encrypted store, names the
// message, code, details and hint; its log text the message and the code
// only: the details and the hint may quote the row's values.
class RestApiException : public AppException {
 public:
  RestApiException(const QString& message, QString code = {}, QString details = {}, QString hint = {}, int status = 0);
  const QString& message() const { return message_; }
  const QString& code() const { return code_; }
  const QString& details() const { return details_; }
  const QString& hint() const { return hint_; }
  // The HTTP status of the answer; 0 when the refusal was not an answer.
  int status() const { return status_; }

 private:
  QString message_, code_, details_, hint_;
  int status_;
};

// A failed call of a server function. Status 0 means no HTTP answer came at
// all; then `transportTimedOut` tells whether the transport timed out or was aborted.
// Its text names the status and the function's error code, never the body,
// which may echo what was sent.
class FunctionCallException : public AppException {
 public:
  FunctionCallException(int status, Json body, bool transportTimedOut = false);
  int status() const { return status_; }
  const Json& body() const { return body_; }
  bool transportTimedOut() const { return transportTimedOut_; }
  // The function's own error code: the "error" entry of a map body, else "".
  QString errorCode() const;

 private:
  int status_;
  Json body_;
  bool transportTimedOut_;
};

// The text when it reads as a code ("device_blocked", "PGRST301", "42501"),
// else the empty text: only such codes of a server's answer go into error texts.
QString codeForLog(const QString& text);

// A secure-connection failure on the server's certificate (not a passing fault).
bool isCertificateFailure(const std::exception& error);

}  // namespace qiv
