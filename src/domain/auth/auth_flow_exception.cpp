#include "domain/auth/auth_flow_exception.h"

#include "core/utils/digits.h"

#include <QRegularExpression>

namespace qiv {
namespace {

QString kindLogText(AuthFlowErrorKind kind, const std::optional<QString>& host) {
  using K = AuthFlowErrorKind;
  switch (kind) {
    case K::emailAlreadyRegistered: return QStringLiteral("This email already has an account.");
    case K::connectionFailed:
      return QStringLiteral("Could not connect to ") + host.value_or(QStringLiteral("the server")) + QLatin1Char('.');
    case K::timedOut: return QStringLiteral("No answer from the server in time.");
    case K::resetOutcomeUnknown: return QStringLiteral("No answer to the password reset; it may have gone through.");
    case K::invalidCredentials: return QStringLiteral("Invalid login credentials.");
    case K::invalidCredentialsMobile: return QStringLiteral("Invalid login credentials (a mobile number was typed).");
    case K::emailNotConfirmed: return QStringLiteral("Email not confirmed.");
    case K::invalidCode: return QStringLiteral("The code is wrong or has expired.");
    case K::invalidRecoveryCode: return QStringLiteral("Invalid username or recovery code.");
    case K::weakPassword: return QStringLiteral("The password rule refused the new password.");
    case K::samePassword:
    case K::resetSamePassword: return QStringLiteral("The new password is the current one.");
    case K::authenticatorRequired:
      return QStringLiteral("Two-step sign-in account: the password changes in Qiv Admin.");
    case K::rateLimited: return QStringLiteral("Rate limited.");
    case K::missingFields: return QStringLiteral("Please fill in all fields.");
    case K::missingUsername: return QStringLiteral("Please enter your username.");
    case K::missingRecoveryCode: return QStringLiteral("Please enter a recovery code.");
    case K::missingCode: return QStringLiteral("Please enter a valid 6-digit code.");
    case K::invalidEmail: return QStringLiteral("Please enter a valid email address.");
    case K::memberOff: return QStringLiteral("The clinic turned this member off.");
    case K::unexpected: break;
  }
  return QStringLiteral("An unexpected error occurred.");
}

QString fullText(AuthFlowErrorKind kind, const std::optional<QString>& detail, const std::optional<QString>& host) {
  const QString base = kindLogText(kind, host);
  return detail ? base + QStringLiteral(" (") + *detail + QLatin1Char(')') : base;
}

}  // namespace

QString authFlowErrorKindName(AuthFlowErrorKind kind) {
  static const char* const names[] = {"emailAlreadyRegistered", "connectionFailed",    "timedOut",
                                      "resetOutcomeUnknown",    "invalidCredentials",  "invalidCredentialsMobile",
                                      "emailNotConfirmed",      "invalidCode",         "invalidRecoveryCode",
                                      "weakPassword",           "samePassword",        "resetSamePassword",
                                      "authenticatorRequired",  "rateLimited",         "missingFields",
                                      "missingUsername",        "missingRecoveryCode", "missingCode",
                                      "invalidEmail",           "memberOff",           "unexpected"};
  return QString::fromLatin1(names[static_cast<int>(kind)]);
}

AuthFlowException::AuthFlowException(AuthFlowErrorKind kind, std::optional<QString> detail, std::optional<QString> host,
                                     std::optional<VozePasswordProblem> passwordProblem,
                                     std::optional<int> retryAfterSeconds)
    : AppException(fullText(kind, detail, host)),
      kind_(kind),
      detail_(std::move(detail)),
      host_(std::move(host)),
      passwordProblem_(passwordProblem),
      retryAfterSeconds_(retryAfterSeconds) {}

QString AuthFlowException::logTextOfKind() const { return kindLogText(kind_, host_); }

std::optional<ExpectedFailure> AuthFlowException::expectedFailure() const {
  using K = AuthFlowErrorKind;
  switch (kind_) {
    case K::unexpected: return std::nullopt;
    case K::connectionFailed: return ExpectedFailure::offline;
    case K::timedOut:
    case K::resetOutcomeUnknown: return ExpectedFailure::timedOut;
    case K::emailNotConfirmed:
    case K::rateLimited:
    case K::memberOff:
    case K::authenticatorRequired: return ExpectedFailure::refused;
    default: return ExpectedFailure::badInput;
  }
}

std::optional<QString> AuthFlowException::hostFromNetworkError(const QString& text) {
  static const QRegularExpression lookup(QStringLiteral("host lookup: '([^']+)'"));
  static const QRegularExpression address(QStringLiteral("address = ([A-Za-z0-9.\\-]+)"));
  if (const auto m = lookup.match(text); m.hasMatch()) return m.captured(1);
  if (const auto m = address.match(text); m.hasMatch()) return m.captured(1);
  return std::nullopt;
}

AuthFlowErrorKind authServiceErrorKind(const QString& code, const QString& message, const QString& statusCode) {
  using K = AuthFlowErrorKind;
  if (code == u"invalid_credentials") return K::invalidCredentials;
  if (code == u"email_not_confirmed") return K::emailNotConfirmed;
  if (code == u"user_already_exists" || code == u"email_exists") return K::emailAlreadyRegistered;
  if (code == u"same_password") return K::samePassword;
  if (code == u"insufficient_aal") return K::authenticatorRequired;
  if (code == u"weak_password") return K::weakPassword;
  if (code == u"otp_expired") return K::invalidCode;
  if (code == u"over_email_send_rate_limit" || code == u"over_request_rate_limit" ||
      code == u"over_sms_send_rate_limit")
    return K::rateLimited;
  if (statusCode == u"429") return K::rateLimited;
  const QString m = message.toLower();
  if (m.contains(u"invalid login credentials")) return K::invalidCredentials;
  if (m.contains(u"email not confirmed")) return K::emailNotConfirmed;
  if (m.contains(u"already registered")) return K::emailAlreadyRegistered;
  if (m.contains(u"different from the old password")) return K::samePassword;
  if (m.contains(u"password should be")) return K::weakPassword;
  if (m.contains(u"aal2 session is required")) return K::authenticatorRequired;
  if (m.contains(u"token has expired or is invalid") || m.contains(u"otp has expired")) return K::invalidCode;
  if (m.contains(u"security purposes") || m.contains(u"rate limit")) return K::rateLimited;
  return K::unexpected;
}

QString foldLoginIdentifier(const QString& text) { return latinDigits(withoutInvisibleMarks(text)).trimmed(); }

QString maskedEmail(const QString& email) {
  const qsizetype at = email.indexOf(QLatin1Char('@'));
  if (at < 0) return email.isEmpty() ? QString() : QStringLiteral("***");
  return email.left(qMin<qsizetype>(1, at)) + QStringLiteral("***") + email.mid(at);
}

}  // namespace qiv
