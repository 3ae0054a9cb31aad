#pragma once

// The road of a dictated clip to the backend's "speech-to-text" function and
// back: its words, a wait while the server works, or a SpeechException with
// the code the queue acts on. Nothing else leaves transcribe().

#include "core/utils/json.h"
#include "domain/dictation/speech_errors.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <variant>

namespace qiv {

class FunctionsClient;
class SyncTimers;
struct FunctionOptions;
struct FunctionPart;
struct FunctionResponse;
struct SpeechClip;

struct SpeechWords {
  QString text;  // as the server sent it
};
struct SpeechWorking {
  std::chrono::seconds wait;  // ask again after it
};
using SpeechReply = std::variant<SpeechWords, SpeechWorking>;

class SpeechClient {
 public:
  virtual ~SpeechClient() = default;
  // With the clip's audio when `sendAudio`, else the job alone.
  virtual QCoro::Task<SpeechReply> transcribe(SpeechClip clip, bool sendAudio) = 0;
  // The server may drop the job and its audio.
  virtual QCoro::Task<> forget(QString job) = 0;
};

// The server's time for one call with `bytes` of audio: 130 s and one more
// per started 32 KiB, at most 240 s.
std::chrono::seconds speechCallTimeout(qsizetype bytes);

// Any failure of a speech call as its SpeechException.
SpeechException speechErrorOf(const std::exception_ptr& error);

// One call of a server function: JSON without parts, a multipart form with
// them; it fails as FunctionsClient's calls do.
using SpeechFunctionCall =
    std::function<QCoro::Task<FunctionResponse>(Json body, QList<FunctionPart> parts, FunctionOptions options)>;
SpeechFunctionCall speechFunctionCall(FunctionsClient& functions);

class BackendSpeechClient : public SpeechClient {
 public:
  static constexpr std::chrono::seconds kForgetTimeout{20};

  // The call's limit runs on `timers`, so tests move through it at once.
  BackendSpeechClient(SpeechFunctionCall call, std::shared_ptr<SyncTimers> timers);

  QCoro::Task<SpeechReply> transcribe(SpeechClip clip, bool sendAudio) override;
  QCoro::Task<> forget(QString job) override;

 private:
  SpeechFunctionCall call_;
  std::shared_ptr<SyncTimers> timers_;
};

}  // namespace qiv
