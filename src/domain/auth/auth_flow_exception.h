#pragma once

#include "core/errors/app_exception.h"
#include "domain/auth/voze_sign_up_rules.h"

#include <QString>
#include <optional>

namespace qiv {

// Every way an account operation can fail, as the screens tell it.
enum class AuthFlowErrorKind {
  emailAlreadyRegistered,
  connectionFailed,
  timedOut,
  resetOutcomeUnknown,
  invalidCredentials,
  invalidCredentialsMobile,
  emailNotConfirmed,
  invalidCode,
  invalidRecoveryCode,
  weakPassword,
  samePassword,
  resetSamePassword,
  authenticatorRequired,
  rateLimited,
  missingFields,
  missingUsername,
  missingRecoveryCode,
  missingCode,
  invalidEmail,
  // Signed in, but her clinic turned her off: she holds nothing of it.
  memberOff,
  unexpected,
};

QString authFlowErrorKindName(AuthFlowErrorKind kind);

// The one failure of every account operation: a kind, the host that could
// not be reached (only with connectionFailed) and a detail for the log.
class AuthFlowException : public AppException, public KnownFailure {
 public:
  explicit AuthFlowException(AuthFlowErrorKind kind, std::optional<QString> detail = std::nullopt,
                             std::optional<QString> host = std::nullopt,
                             std::optional<VozePasswordProblem> passwordProblem = std::nullopt,
                             std::optional<int> retryAfterSeconds = std::nullopt);

  AuthFlowErrorKind kind() const { return kind_; }
  const std::optional<QString>& host() const { return host_; }
  const std::optional<QString>& detail() const { return detail_; }
  // Why a new password was refused (weakPassword), when the server said.
  std::optional<VozePasswordProblem> passwordProblem() const { return passwordProblem_; }
  // How long the server asked to wait before trying again (rateLimited), when it said.
  std::optional<int> retryAfterSeconds() const { return retryAfterSeconds_; }

  // English, for logs only.
  QString logTextOfKind() const;
  std::optional<ExpectedFailure> expectedFailure() const override;

  // The host named by a socket or name-lookup failure's text.
  static std::optional<QString> hostFromNetworkError(const QString& text);

 private:
  AuthFlowErrorKind kind_;
  std::optional<QString> detail_;
  std::optional<QString> host_;
  std::optional<VozePasswordProblem> passwordProblem_;
  std::optional<int> retryAfterSeconds_;
};

// The kind of an authentication-service error by its code, message and status.
AuthFlowErrorKind authServiceErrorKind(const QString& code, const QString& message, const QString& statusCode);

// A typed identifier with invisible marks removed, Latin digits, trimmed.
QString foldLoginIdentifier(const QString& text);

// An e-mail for logs and breadcrumbs: "a***@example.com".
QString maskedEmail(const QString& email);

}  // namespace qiv
