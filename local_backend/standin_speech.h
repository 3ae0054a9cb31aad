#pragma once

// What a test may tell the backend's "speech-to-text" function to answer for
// one job, and what it records of each call.

#include "core/utils/json.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace qiv::local_backend {

// One answer of a scripted job, given to one transcribe call in turn; when
// the script is used up the job is transcribed by the model service.
struct SpeechScriptStep {
  enum class Kind { working, words, failure };
  Kind kind = Kind::words;
  int retryAfter = 5;  // working: the seconds it asks the app to wait
  QString text;        // words
  int status = 502;    // failure: the HTTP status, the code and its flags
  QString code;
  bool retryable = false;
  bool stored = false;

  static SpeechScriptStep working(int retryAfter) { return {Kind::working, retryAfter, {}, 0, {}, false, false}; }
  static SpeechScriptStep words(QString text) { return {Kind::words, 0, std::move(text), 0, {}, false, false}; }
  static SpeechScriptStep failure(int status, QString code, bool retryable = false, bool stored = false) {
    return {Kind::failure, 0, {}, status, std::move(code), retryable, stored};
  }
};

// One call of the function as it came, kept as a small record: the audio
// itself is not (the last 200 calls are kept).
struct SpeechCall {
  QString action;  // "transcribe" or "forget"
  QString job;
  bool audio = false;     // an "audio" part came with it
  QByteArray audioBytes;  // while the call is served only; empty in the record
  qint64 audioSize = 0;
  QByteArray audioSha256;  // hex
  QString audioFileName;
  Json fields = Json::object();  // the other fields, as texts
};

// What the backend keeps of the clips it was sent, per clinic: at most so
// many, so many bytes, for so long (the oldest go first), in files of the
// data folder's "speech" folder; a job whose clip went is answered "no_audio"
// and sends it again.
constexpr int kSpeechClipsPerClinic = 16;
constexpr qint64 kSpeechBytesPerClinic = 48LL * 1024 * 1024;
constexpr qint64 kSpeechClipSeconds = 6 * 3600;

}  // namespace qiv::local_backend
