/*
 * Sends a dictated clip to the server function and turns the answer into words, a wait or a
 * SpeechException. transcribe() builds the fields and the optional audio part, passes them through
 * the injected call, and lets replyOf() read the answer. Failures of the transport and failures
 * named in an answer meet in speechErrorOf(), so the caller sees one exception type with a
 * retryable flag. An abort timer bounds each transcription, and its limit grows with the audio
 * sent.
 */
#include "data/dictation/speech_client.h"

#include "backend/function_failure.h"
#include "backend/functions_client.h"
#include "backend/http_transport.h"
#include "core/errors/backend_errors.h"
#include "data/sync/sync_timers.h"
#include "domain/entities/speech_clip.h"

#include <QPointer>
#include <algorithm>
#include <cmath>

namespace qiv {

namespace {

const QString kFunction = QStringLiteral("speech-to-text");

// Gives a string without JSON quotes, null as no text, and other values as their JSON text, so a
// numeric error 42 reads "42".
QString speechTextOf(const Json& value) {
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  if (value.is_null()) return {};
  return toJsonText(value);
}

// A JSON object as it is, a text holding one decoded, anything else empty.
Json objectOf(const Json& data) {
  if (data.is_object()) return data;
  if (data.is_string()) {
    // Only text that opens with a brace is parsed; failed parsing falls through to the empty
    // object, which replyOf() then reports as "failed".
    const QString text = QString::fromStdString(data.get<std::string>()).trimmed();
    if (text.startsWith(u'{')) {
      if (auto json = tryParseJson(text); json && json->is_object()) return *json;
    }
  }
  return Json::object();
}

// The server's own failure, when the answer names one.
std::optional<SpeechException> serverFailure(const Json& answer) {
  const auto error = answer.find("error");
  if (error == answer.end() || error->is_null()) return std::nullopt;
  // A flag counts only as a real JSON boolean: "retryable": "true" or 1 reads as false, as does a
  // missing key.
  const auto flag = [&answer](const char* key) {
    const auto it = answer.find(key);
    return it != answer.end() && it->is_boolean() && it->get<bool>();
  };
  const auto reason = answer.find("reason");
  return SpeechException(speechTextOf(*error).trimmed(), reason == answer.end() ? QString() : speechTextOf(*reason),
                         flag("retryable"), flag("stored"));
}

SpeechReply replyOf(const Json& data) {
  const Json answer = objectOf(data);
  // A named error is checked before the status, so an answer with both is a failure.
  if (auto failure = serverFailure(answer)) throw *failure;
  const auto status = answer.find("status");
  if (status != answer.end() && status->is_string()) {
    if (status->get<std::string>() == "working") {
      const auto after = answer.find("retry_after");
      if (after != answer.end() && after->is_number()) {
        // Clamped first, then floored: 0.2 waits 1 s, 7.9 waits 7 s and 500 waits 120 s. The lower
        // bound keeps a zero or negative value from causing an immediate repeat.
        const double seconds = std::clamp(after->get<double>(), 1.0, 120.0);
        return SpeechWorking{std::chrono::seconds(qint64(std::floor(seconds)))};
      }
      return SpeechWorking{std::chrono::seconds(5)};
    }
    const auto text = answer.find("text");
    if (status->get<std::string>() == "done" && text != answer.end() && text->is_string())
      return SpeechWords{QString::fromStdString(text->get<std::string>())};
  }
  // Reached by an unknown or missing status, and by "done" without a text string; it is marked
  // retryable.
  throw SpeechException(QStringLiteral("failed"), {}, true);
}

Json transcribeFields(const SpeechClip& clip) {
  Json body = {{"action", "transcribe"},
               {"job", clip.id.toStdString()},
               {"purpose", code(clip.purpose).toStdString()},
               {"language", clip.language.value_or(QString()).toStdString()},
               {"format", clip.format.toStdString()},
               {"seconds", QString::number(clip.seconds, 'f', 2).toStdString()}};
  if (clip.patientId) body["patient"] = clip.patientId->toStdString();
  return body;
}

}  // namespace

std::chrono::seconds speechCallTimeout(qsizetype bytes) {
  // Adding 32767 rounds the division up: 100000 bytes give 4 extra seconds, so 134 s. A negative
  // size counts as 0.
  const qint64 extra = (qint64(std::max<qsizetype>(bytes, 0)) + 32767) / 32768;
  return std::chrono::seconds(std::min<qint64>(130 + extra, 240));
}

SpeechException speechErrorOf(const std::exception_ptr& error) {
  if (error) {
    try {
      std::rethrow_exception(error);
    } catch (const SpeechException& e) {
      // Passed on unchanged, which keeps the code and flags that replyOf() threw inside
      // transcribe().
      return e;
    } catch (...) {
    }
  }
  const FunctionFailure failure = functionFailureOf(error);
  switch (failure.kind) {
    case FunctionFailure::Kind::timedOut: return SpeechException(QStringLiteral("timeout"), {}, true);
    case FunctionFailure::Kind::unreachable: return SpeechException(QStringLiteral("offline"), {}, true);
    case FunctionFailure::Kind::answered:
      // The server's own error outranks the HTTP status. Without one, 401 is final, 429 and 500
      // upwards may be tried again, and another status such as 404 may not.
      if (auto refused = serverFailure(objectOf(failure.details))) return *refused;
      if (failure.status == 401) return SpeechException(QStringLiteral("session_expired"), {}, false);
      return SpeechException(QStringLiteral("failed"), {}, failure.status >= 500 || failure.status == 429);
    case FunctionFailure::Kind::other: break;
  }
  return SpeechException(QStringLiteral("failed"), {}, true);
}

// The returned call holds `functions` by reference, so that client must outlive it.
SpeechFunctionCall speechFunctionCall(FunctionsClient& functions) {
  return [&functions](Json body, QList<FunctionPart> parts, FunctionOptions options) -> QCoro::Task<FunctionResponse> {
    if (parts.isEmpty()) co_return co_await functions.invoke(kFunction, std::move(body), std::move(options));
    QList<FunctionPart> form;
    // A multipart form has no JSON body, so each field becomes a part of its own, placed ahead of
    // the audio.
    for (auto it = body.begin(); it != body.end(); ++it)
      form.append(FunctionPart{QByteArray::fromStdString(it.key()), speechTextOf(it.value()).toUtf8(), {}, {}});
    form.append(std::move(parts));
    co_return co_await functions.invokeMultipart(kFunction, std::move(form), std::move(options));
  };
}

BackendSpeechClient::BackendSpeechClient(SpeechFunctionCall call, std::shared_ptr<SyncTimers> timers)
    : call_(std::move(call)), timers_(std::move(timers)) {}

QCoro::Task<SpeechReply> BackendSpeechClient::transcribe(SpeechClip clip, bool sendAudio) {
  QList<FunctionPart> parts;
  if (sendAudio)
    parts.append(FunctionPart{QByteArrayLiteral("audio"), clip.audio.value_or(QByteArray()),
                              QStringLiteral("clip.") + clip.format, QByteArrayLiteral("application/octet-stream")});
  const std::chrono::seconds limit = speechCallTimeout(sendAudio ? clip.audio.value_or(QByteArray()).size() : 0);
  // Declared before the timer and so destroyed after it; it must also outlive the call, which
  // holds a bare pointer to it.
  const auto abort = std::make_unique<AbortSignal>();
  // Cancelled when it goes, whichever way the call ends.
  const auto timer = timers_->start(limit, false, [signal = QPointer<AbortSignal>(abort.get())] {
    if (signal) signal->abort();
  });
  FunctionOptions options;
  // The transport's own limit lies 2 s later, leaving the timer on `timers_` to end the call
  // first.
  options.call.timeout = limit + std::chrono::seconds(2);
  options.call.abort = abort.get();
  try {
    const FunctionResponse response = co_await call_(transcribeFields(clip), std::move(parts), std::move(options));
    co_return replyOf(response.data);
  } catch (...) {
    throw speechErrorOf(std::current_exception());
  }
}

// Unlike transcribe(), this lets the call's exceptions through as they are and ignores the answer.
QCoro::Task<> BackendSpeechClient::forget(QString job) {
  FunctionOptions options;
  options.call.timeout = kForgetTimeout;
  co_await call_(Json{{"action", "forget"}, {"job", job.toStdString()}}, {}, std::move(options));
}

}  // namespace qiv
