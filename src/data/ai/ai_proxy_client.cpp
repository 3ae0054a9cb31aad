/*
 * Sends one prompt, with its images, to the backend function and gives back the model's text or an
 * AiAnalysisException. AiProxyClient::generate starts the call detached with a timer beside it;
 * both settle the same completer, and the first to do so decides the outcome. A status outside 200
 * to 299 goes through zuvuAiFailure, which turns status and error code into an error kind, and a
 * 2xx body is still refused when its text is blank or cut off. The call itself is a function
 * handed in, which aiProxyFunctionCall can build over a FunctionsClient.
 */
#include "data/ai/ai_proxy_client.h"

#include "backend/functions_client.h"
#include "backend/http_transport.h"
#include "core/errors/backend_errors.h"
#include "core/utils/app_logger.h"
#include "core/utils/completer.h"
#include "core/utils/detached_task.h"
#include "core/utils/image_mime.h"
#include "data/sync/sync_timers.h"

#include <variant>

namespace qiv {

namespace {

const QString kAiProxyClientTag = QStringLiteral("ZuvuAI");

// An object without a usable error field gives an empty text, which leaves zuvuAiFailure only the
// status to judge by. An error that is not a string is written out as JSON, so
// {"error":{"code":"rate_limited"}} still holds the code to search for.
QString bodyText(const Json& body) {
  if (body.is_null()) return {};
  if (body.is_object()) {
    const auto it = body.find("error");
    if (it == body.end() || it->is_null()) return {};
    return it->is_string() ? QString::fromStdString(it->get<std::string>()) : toJsonText(*it);
  }
  return body.is_string() ? QString::fromStdString(body.get<std::string>()) : toJsonText(body);
}

struct TimedOut {};
using Outcome = std::variant<AiProxyAnswer, std::exception_ptr, TimedOut>;

}  // namespace

// Entry i of both arrays describes the same image, so they are filled in one loop. Prompt "Hi"
// with temperature 0.2 and nothing else gives {"prompt":"Hi","temperature":0.2}: unset parameters
// are left out, not sent as null.
Json AiProxyRequest::toJson() const {
  Json body = {{"prompt", prompt.toStdString()}};
  if (!images.isEmpty()) {
    Json data = Json::array();
    Json types = Json::array();
    for (const AiProxyImage& image : images) {
      data.push_back(image.bytes.toBase64().toStdString());
      types.push_back((image.mimeType.isEmpty() ? imageMimeFor(image.bytes) : image.mimeType).toStdString());
    }
    body["images"] = std::move(data);
    body["image_types"] = std::move(types);
  }
  if (model) body["model"] = model->toStdString();
  if (temperature) body["temperature"] = *temperature;
  if (jsonAnswer) body["response_mime_type"] = "application/json";
  if (maxOutputTokens) body["max_output_tokens"] = *maxOutputTokens;
  return body;
}

// The returned function keeps a reference to `functions`, which must outlive it and the calls it
// starts. A limit of 75 s gives the transport 80 s.
AiProxyInvoke aiProxyFunctionCall(FunctionsClient& functions, std::chrono::milliseconds limit) {
  return [&functions, limit](Json body, QPointer<AbortSignal> abort) -> QCoro::Task<AiProxyAnswer> {
    FunctionOptions options;
    // The caller's own limit decides; the transport's only backs it.
    options.call.timeout = limit + std::chrono::seconds(5);
    options.call.abort = abort;
    try {
      const FunctionResponse response =
          co_await functions.invoke(QStringLiteral("zuvu-ai-proxy"), std::move(body), std::move(options));
      co_return AiProxyAnswer{response.status, response.data};
    } catch (const FunctionCallException& e) {
      // A failure status comes back as an ordinary answer, so generate judges it in the same place
      // as a success.
      co_return AiProxyAnswer{e.status(), e.body()};
    }
  };
}

AiAnalysisException zuvuAiFailure(int status, const Json& body) {
  const QString text = bodyText(body).toLower();
  const auto has = [&text](std::initializer_list<const char*> fragments) {
    for (const char* f : fragments)
      if (text.contains(QLatin1String(f))) return true;
    return false;
  };
  // The first match wins, so the order matters, and the test for 500 and up must stay last. A 503
  // with ai_off is serverOff, a bare 503 is notConfigured, and a 502 with no known code falls
  // through to overloaded.
  AiErrorKind kind = AiErrorKind::unknown;
  if (status == 0) kind = AiErrorKind::offline;
  else if (has({"ai_truncated", "ai_blocked", "ai_no_content", "no content", "ai_rejected", "missing_prompt",
                "too_many_images"}))
    kind = AiErrorKind::unknown;
  else if (has({"ai_upstream_timeout"}) || status == 504) kind = AiErrorKind::timedOut;
  // The clinic's server has no model service: said as such, not as a fault of this build.
  else if (has({"ai_off"})) kind = AiErrorKind::serverOff;
  else if (has({"avalai_not_configured"}) || status == 503) kind = AiErrorKind::notConfigured;
  else if (has({"rate_limited"}) || status == 429) kind = AiErrorKind::rateLimited;
  else if (has({"session_expired"}) || status == 401) kind = AiErrorKind::sessionExpired;
  else if (status == 403) kind = AiErrorKind::notAvailable;
  else if (has({"ai_upstream_error", "ai_unreachable"}) || status >= 500) kind = AiErrorKind::overloaded;
  AiAnalysisException failure = AiAnalysisException::ofKind(kind);
  AppLogger::failure(
      kAiProxyClientTag,
      QStringLiteral("proxy error ") + QString::number(status) + QStringLiteral(": ") + codeForLog(bodyText(body)),
      failure);
  return failure;
}

AiProxyClient::AiProxyClient(AiProxyInvoke invoke, std::shared_ptr<SyncTimers> timers,
                             std::chrono::milliseconds timeout)
    : invoke_(std::move(invoke)), timers_(std::move(timers)), timeout_(timeout) {}

QCoro::Task<QString> AiProxyClient::generate(AiProxyRequest request) {
  AppLogger::info(kAiProxyClientTag, QStringLiteral("Sending request (") + QString::number(request.images.size()) +
                                         QStringLiteral(" images)"));
  // Owned by this coroutine's frame; the call holds a QPointer, which reads null once the signal
  // is gone.
  std::unique_ptr<AbortSignal> abort = std::make_unique<AbortSignal>();
  Completer<Outcome> settled;
  const std::unique_ptr<SyncTimer> limit =
      timers_->start(timeout_, false, [settled] { settled.complete(Outcome(TimedOut{})); });
  // What the call needs goes in as parameters, which live in the coroutine's own frame; captures
  // would die with the temporary lambda at the end of this statement. Work still running after the
  // limit therefore does not reach into this client.
  startDetached(
      [](AiProxyInvoke invoke, Json body, QPointer<AbortSignal> abortSignal, Completer<Outcome> done) -> QCoro::Task<> {
        try {
          done.complete(Outcome(co_await invoke(std::move(body), abortSignal)));
        } catch (...) {
          // Catches whatever is thrown: if it escaped, the waiting side would hear nothing until
          // the limit ran out.
          done.complete(Outcome(std::current_exception()));
        }
      }(invoke_, request.toJson(), QPointer<AbortSignal>(abort.get()), settled),
      kAiProxyClientTag, QStringLiteral("proxy call"));
  const std::optional<Outcome> outcome = co_await std::move(settled).future();
  limit->cancel();

  try {
    if (!outcome || std::holds_alternative<TimedOut>(*outcome)) {
      // The late answer, if any, is dropped.
      abort->abort();
      throw AiAnalysisException(AiErrorKind::timedOut, aiExceptionMessage(AiErrorKind::timedOut));
    }
    if (const auto* error = std::get_if<std::exception_ptr>(&*outcome)) std::rethrow_exception(*error);
    const AiProxyAnswer& answer = std::get<AiProxyAnswer>(*outcome);
    if (answer.status < 200 || answer.status > 299) throw zuvuAiFailure(answer.status, answer.data);
    const Json data = answer.data.is_object() ? answer.data : Json::object();
    const QString text = jsonString(data, "text");
    // Either sign is enough, and a cut-off answer fails even when it holds text.
    const bool cutOff = jsonString(data, "finish_reason") == u"length" ||
                        (data.contains("truncated") && data["truncated"].is_boolean() && data["truncated"].get<bool>());
    if (!text.trimmed().isEmpty() && !cutOff) {
      AppLogger::info(kAiProxyClientTag, QStringLiteral("Request completed"));
      co_return text.trimmed();
    }
    throw AiAnalysisException(AiErrorKind::unknown,
                              cutOff ? QStringLiteral("The AI answer was cut off. Please try again.")
                                     : QStringLiteral("The AI returned an empty answer. Please try again."));
  } catch (const AiAnalysisException&) {
    // Already in its final form; without this branch the std::exception one would map and log it
    // again.
    throw;
  } catch (const FunctionCallException& e) {
    throw zuvuAiFailure(e.status(), e.body());
  } catch (const TimeoutException&) {
    throw AiAnalysisException(AiErrorKind::timedOut, aiExceptionMessage(AiErrorKind::timedOut));
  } catch (const std::exception& e) {
    AiAnalysisException mapped = AiAnalysisException::from(e);
    AppLogger::failure(kAiProxyClientTag, QStringLiteral("call failed (") + aiErrorKindName(mapped.kind()) + u')',
                       mapped, {}, &e);
    throw mapped;
  }
}

}  // namespace qiv
