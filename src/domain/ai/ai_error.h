#pragma once

// One vocabulary for every failure on an AI path: the kinds, the classifier
// that sorts any error into one, the exception AI services throw, and the
// words the screens say for each kind (never the raw error).

#include "core/errors/app_exception.h"

#include <QString>
#include <exception>
#include <optional>

namespace qiv {

enum class AiErrorKind {
  invalidKey,        // the key or the caller's credentials were refused by the model provider
  billingNotActive,  // the provider's billing is not active
  quotaExceeded,     // the provider's usage quota is used up
  rateLimited,       // too many requests in a short time
  overloaded,        // the model service is busy or failed on its side
  offline,           // the network is unreachable
  notConfigured,     // no key, or a model, job or request shape the proxy refuses
  serverOff,         // the clinic's server has no model service set up ("ai_off")
  regionBlocked,     // the provider refuses the user's location
  sessionExpired,    // the member's session is missing or expired
  timedOut,          // no answer arrived in time
  notAvailable,      // AI is refused to this account or clinic
  unknown,           // anything else: unreadable, empty, cut-off or blocked answers
};

// "invalidKey", "serverOff", ...: the kind's name in logs.
QString aiErrorKindName(AiErrorKind kind);

// The failure of an AI call that the app expects and explains: an English
// message (for logs and screens that show the failure's own text) and its kind.
class AiAnalysisException : public AppException, public KnownFailure {
 public:
  AiAnalysisException(AiErrorKind kind, QString message);
  // The kind of `error` and the English message of that kind.
  static AiAnalysisException from(const std::exception& error);
  static AiAnalysisException from(const std::exception_ptr& error);
  // With the English message of the kind.
  static AiAnalysisException ofKind(AiErrorKind kind);

  AiErrorKind kind() const { return kind_; }
  const QString& message() const { return text(); }
  std::optional<ExpectedFailure> expectedFailure() const override;

 private:
  AiErrorKind kind_;
};

// The kind of any error by its type and its text (a time-out, then the text's
// fragments, group by group). Never throws.
AiErrorKind classifyAiError(const std::exception& error);
AiErrorKind classifyAiError(const std::exception_ptr& error);
// The kind by the error's text alone (lower-cased inside).
AiErrorKind classifyAiErrorText(const QString& text);
// An AiAnalysisException's own kind, else classifyAiError: what retries and
// messages go by.
AiErrorKind aiErrorKindOf(const std::exception& error);
AiErrorKind aiErrorKindOf(const std::exception_ptr& error);

// The English message an AiAnalysisException of the kind carries.
QString aiExceptionMessage(AiErrorKind kind);
// What a screen says for the kind, in Persian or English.
QString aiErrorMessageForKind(bool persian, AiErrorKind kind);
// What a screen says for the error (its own kind when it is an AiAnalysisException).
QString aiErrorMessage(bool persian, const std::exception& error);
QString aiErrorMessage(bool persian, const std::exception_ptr& error);

}  // namespace qiv
