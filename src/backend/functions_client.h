#pragma once

#include "backend/request_context.h"
#include "core/errors/app_exception.h"
#include "core/utils/json.h"

#include <QCoro/QCoroTask>

namespace qiv {

// How deep the JSON of a function's answer may nest to be read as JSON; a
// deeper answer stays text, as one that is not JSON does.
inline constexpr size_t kFunctionAnswerMaxDepth = 512;

// The answer's JSON when it is JSON within `maxDepth`; nothing otherwise.
std::optional<Json> tryParseFunctionAnswer(const QByteArray& utf8, size_t maxDepth = kFunctionAnswerMaxDepth);

// An answer larger than the budget its caller named: cut off, never read.
class FunctionAnswerTooLarge : public AppException {
 public:
  FunctionAnswerTooLarge(const QString& function, qint64 budget);
};

struct FunctionResponse {
  int status = 0;
  Json data;  // the decoded JSON answer, or its text when it is not JSON
};

struct FunctionOptions {
  // Added to the client's own; an "Authorization" given here replaces the
  // signed-in user's.
  QList<QPair<QByteArray, QByteArray>> headers;
  CallOptions call;
  // The id of a call that must happen once (a patient message, a claim
  // filing, an invitation, a new password): made once per user action and
  // sent as "Idempotency-Key". The network layer sends a request again over
  // a new connection when the first closed without an answer, and the
  // backend answers an id it has seen with its first answer instead of
  // doing the work twice. A header, so a server that does not know it reads
  // the request as before. Empty: none.
  QString requestId;
  // The most bytes the answer may have (FunctionAnswerTooLarge past it);
  // none: the transport's own budget.
  std::optional<qint64> answerBudget;
  // How deep its JSON may nest to be read as JSON.
  size_t answerMaxDepth = kFunctionAnswerMaxDepth;

  // Options with a new request id: one call of one user action.
  static FunctionOptions once();
};

// One part of a multipart call: a form field, or a file when it has a file name.
struct FunctionPart {
  QByteArray name;
  QByteArray data;
  QString fileName;        // empty: a plain field
  QByteArray contentType;  // empty: none given (a field), "application/octet-stream" for a file
};

// Calls the backend's server functions: POST of a JSON body to
// {base}/functions/v1/<name>. A non-success status throws
// FunctionCallException with the status and the decoded answer; a call that
// got no answer throws FunctionCallException with status 0 (timed out when the
// limit passed or the caller aborted it) and the transport failure's text;
// a failed TLS handshake throws its NetworkException as it is.
class FunctionsClient {
 public:
  explicit FunctionsClient(RequestContext context) : context_(std::move(context)) {}

  QCoro::Task<FunctionResponse> invoke(QString name, Json body, FunctionOptions options = {});
  // The same call with a multipart/form-data body (a recording with its
  // fields, say), answered and failing as invoke does.
  QCoro::Task<FunctionResponse> invokeMultipart(QString name, QList<FunctionPart> parts, FunctionOptions options = {});

  // The body of a multipart call and its boundary (tests read it).
  static QByteArray multipartBody(const QList<FunctionPart>& parts, const QByteArray& boundary);

 private:
  QCoro::Task<FunctionResponse> send(QString name, QByteArray body, QByteArray contentType, FunctionOptions options);

  RequestContext context_;
};

}  // namespace qiv
