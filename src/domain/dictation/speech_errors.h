#pragma once

// The failures of dictation: the speech service's, each with a code the clip
// keeps and the bar words, and the recorder's.

#include "core/errors/app_exception.h"

#include <QString>

namespace qiv {

class SpeechException : public AppException, public KnownFailure {
 public:
  SpeechException(QString code, QString reason = {}, bool retryable = false, bool stored = false);

  const QString& code() const { return code_; }
  const QString& reason() const { return reason_; }
  bool retryable() const { return retryable_; }
  // The server holds the job's audio: later tries may go without it.
  bool stored() const { return stored_; }
  // "SpeechException(code)" or "SpeechException(code, reason)".
  QString toString() const { return text(); }
  std::optional<ExpectedFailure> expectedFailure() const override;

 private:
  QString code_;
  QString reason_;
  bool retryable_;
  bool stored_;
};

// "busy" (a recording is running) or "failed" (the platform did not start
// one); "no_microphone" when the device has none to open.
class SpeechRecorderException : public AppException, public KnownFailure {
 public:
  explicit SpeechRecorderException(QString code);
  const QString& code() const { return code_; }
  std::optional<ExpectedFailure> expectedFailure() const override;

 private:
  QString code_;
};

}  // namespace qiv
