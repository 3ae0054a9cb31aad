#pragma once

#include "domain/auth/auth_flow_exception.h"
#include "domain/auth/auth_use_cases.h"
#include "domain/entities/clinic_member.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <optional>

namespace qiv {

enum class AuthStatus {
  initial,
  loading,
  authenticated,
  mustChangePassword,
  unauthenticated,
  error,
  signUpSuccess,
  resendCodeSuccess,
  passwordResetEmailSent,
  passwordResetSuccess,
};

// What the account screens show. Every state emitted reaches the listeners,
// even one equal to the last (`serial` tells them apart).
struct AuthState {
  AuthStatus status = AuthStatus::initial;
  std::optional<User> user;                                // authenticated, mustChangePassword
  AuthFlowErrorKind kind = AuthFlowErrorKind::unexpected;  // error
  std::optional<QString> host;                             // error
  std::optional<VozePasswordProblem> passwordProblem;      // error of weakPassword, when its reason is known
  std::optional<int> retryAfterSeconds;                    // error of rateLimited, when the server said
  QString email;                                           // signUpSuccess, passwordResetEmailSent
  quint64 serial = 0;

  bool is(AuthStatus s) const { return status == s; }
};

// The one state holder of sign-in, sign-up, codes and password changes. A
// request while another runs is dropped (the check, sign-out and clearing
// of errors excepted); input is checked before any call.
class AuthBloc : public QObject {
  Q_OBJECT
 public:
  explicit AuthBloc(AuthUseCases useCases, QObject* parent = nullptr);

  const AuthState& state() const { return state_; }
  bool busy() const { return state_.status == AuthStatus::loading; }

  void check();
  void login(const QString& identifier, const QString& password);
  void signUp(const QString& email, const QString& password, const QString& displayName);
  void verifyEmail(const QString& email, const QString& code);
  void resendCode(const QString& email);
  void passwordReset(const QString& email);
  void setNewPassword(const QString& email, const QString& code, const QString& newPassword);
  void recoveryCodeReset(const QString& username, const QString& code, const QString& newPassword);
  void forcedPasswordChange(const QString& newPassword);
  void logout();
  // Takes the standing error away; with a serial, only that error (a page
  // leaving clears what it showed, never a newer page's answer).
  void clearError(std::optional<quint64> serial = std::nullopt);

  // The code as typed with Latin digits and nothing but digits.
  static QString emailCodeDigits(const QString& text);

 Q_SIGNALS:
  void stateChanged(const qiv::AuthState& state);

 private:
  void emitState(AuthState next);
  void fail(AuthFlowErrorKind kind, std::optional<VozePasswordProblem> passwordProblem = std::nullopt);
  void failWith(const QString& message, const std::exception_ptr& error, bool resetSame = false);
  void signedIn(const User& user, bool consultFlag = true);
  // A request starts: the busy state goes out before its first wait.
  void begin();

  AuthUseCases useCases_;
  AuthState state_;
  quint64 serial_ = 0;
};

}  // namespace qiv
