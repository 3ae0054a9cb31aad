#pragma once

// The app's one road to a model: the clinic's backend function
// "zuvu-ai-proxy" under the member's session, which forwards a prompt and
// images to the model service its operator set up and answers the model's
// text. No feature calls a model service itself, and the app holds no model
// key. Every failure leaves here as an AiAnalysisException.

#include "core/utils/json.h"
#include "domain/ai/ai_error.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace qiv {

class AbortSignal;
class FunctionsClient;
class SyncTimers;

struct AiProxyImage {
  QByteArray bytes;
  QString mimeType;  // empty: named from the bytes' signature
};

// What a model-backed feature asks of the model: the prompt, each image with
// its type, and the model parameters the feature names (absent: the
// backend's own).
struct AiProxyRequest {
  QString prompt;
  QList<AiProxyImage> images;
  std::optional<QString> model;
  std::optional<double> temperature;
  bool jsonAnswer = false;
  std::optional<int> maxOutputTokens;

  // {"prompt", "images" (Base64, left out without images), "image_types",
  // then the parameters that are set}.
  Json toJson() const;
};

// The function's answer: its status and decoded body (a failure status
// included; 0: no answer came).
struct AiProxyAnswer {
  int status = 0;
  Json data;
};
using AiProxyInvoke = std::function<QCoro::Task<AiProxyAnswer>(Json body, QPointer<AbortSignal> abort)>;
// The backend client's call of "zuvu-ai-proxy".
AiProxyInvoke aiProxyFunctionCall(FunctionsClient& functions, std::chrono::milliseconds limit);

// The exception of a failed proxy call, by its status and the error code it answered.
AiAnalysisException zuvuAiFailure(int status, const Json& body);

class AiProxyClient {
 public:
  static constexpr std::chrono::seconds kTimeout{75};

  // The limit runs on `timers`, so tests move through it at once.
  AiProxyClient(AiProxyInvoke invoke, std::shared_ptr<SyncTimers> timers, std::chrono::milliseconds timeout = kTimeout);

  // The model's answer, trimmed and not empty. A cut-off or empty answer,
  // and a late one past the limit, are failures; an answer after the limit is dropped.
  QCoro::Task<QString> generate(AiProxyRequest request);

 private:
  AiProxyInvoke invoke_;
  std::shared_ptr<SyncTimers> timers_;
  std::chrono::milliseconds timeout_;
};

}  // namespace qiv
