#pragma once

#include "backend/request_context.h"
#include "core/utils/json.h"

#include <QCoro/QCoroTask>

namespace qiv {

struct FunctionResponse {
  int status = 0;
  Json data;  // the decoded JSON answer, or its text when it is not JSON
};

struct FunctionOptions {
  // Added to the client's own; an "Authorization" given here replaces the
  // signed-in user's.
  QList<QPair<QByteArray, QByteArray>> headers;
  CallOptions call;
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

 private:
  RequestContext context_;
};

}  // namespace qiv
