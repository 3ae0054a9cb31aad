/*
 * Gives dictation failures a readable text and sorts their codes into the app's expected kinds of
 * failure. The two exception classes treat a code they do not list in opposite ways.
 */
#include "domain/dictation/speech_errors.h"

namespace qiv {

namespace {

QString speechText(const QString& code, const QString& reason) {
  return QStringLiteral("SpeechException(") + code + (reason.isEmpty() ? QString() : QStringLiteral(", ") + reason) +
         u')';
}

}  // namespace

// The base class is built first, so speechText reads the code and reason before they are moved
// into the members.
SpeechException::SpeechException(QString code, QString reason, bool retryable, bool stored)
    : AppException(speechText(code, reason)),
      code_(std::move(code)),
      reason_(std::move(reason)),
      retryable_(retryable),
      stored_(stored) {}

// Codes are matched exactly; an unlisted one returns none, so a new code must be added here to
// count as expected.
std::optional<ExpectedFailure> SpeechException::expectedFailure() const {
  const auto is = [this](std::initializer_list<const char*> codes) {
    for (const char* c : codes)
      if (code_ == QLatin1String(c)) return true;
    return false;
  };
  if (is({"offline"})) return ExpectedFailure::offline;
  if (is({"timeout"})) return ExpectedFailure::timedOut;
  if (is({"failed", "rate_limited"})) return ExpectedFailure::serverBusy;
  if (is({"ai_off", "not_allowed", "read_only", "session_expired", "gone", "no_audio"}))
    return ExpectedFailure::refused;
  if (is({"bad_audio", "too_large"})) return ExpectedFailure::badInput;
  return std::nullopt;
}

SpeechRecorderException::SpeechRecorderException(QString code)
    : AppException(QStringLiteral("SpeechRecorderException(") + code + u')'), code_(std::move(code)) {}

std::optional<ExpectedFailure> SpeechRecorderException::expectedFailure() const {
  // Here "failed" is the one unexpected code, and any other counts as refused; in SpeechException
  // the same word means a busy server.
  if (code_ == QLatin1String("failed")) return std::nullopt;
  return ExpectedFailure::refused;
}

}  // namespace qiv
