/*
 * Forwards account operations to an AuthRepository, adding no checks, state or error handling of
 * its own. A caller builds the whole set with AuthUseCases::over, then awaits the task a step
 * returns; that task is the repository's own, so its result or exception arrives unchanged. The
 * steps share one repository by reference and don't own it, so it must outlive them.
 */
#pragma once

#include "domain/auth/auth_repository.h"

namespace qiv {

// One account step each, over the auth repository; the auth state holder
// calls them by these names.
class LoginUseCase {
 public:
  explicit LoginUseCase(AuthRepository& repository) : repository_(repository) {}
  // Not a coroutine itself: it hands back the repository's task without awaiting it. The strings
  // are taken by value and moved on into login's own by-value parameters, so the task doesn't
  // depend on the caller's strings staying alive.
  QCoro::Task<User> call(QString identifier, QString password) {
    return repository_.login(std::move(identifier), std::move(password));
  }

 private:
  // A reference can't be reseated, so a use case can be copied but not assigned; the same then
  // holds for AuthUseCases.
  AuthRepository& repository_;
};

class LogoutUseCase {
 public:
  explicit LogoutUseCase(AuthRepository& repository) : repository_(repository) {}
  QCoro::Task<> call() { return repository_.logout(); }

 private:
  AuthRepository& repository_;
};

class CheckAuthUseCase {
 public:
  explicit CheckAuthUseCase(AuthRepository& repository) : repository_(repository) {}
  // An empty optional is a normal result to handle apart from a failure. The repository doesn't
  // limit failures here to AuthFlowException, so catching that type alone may not be enough.
  QCoro::Task<std::optional<User>> call() { return repository_.getCurrentUser(); }

 private:
  AuthRepository& repository_;
};

class SignUpUseCase {
 public:
  explicit SignUpUseCase(AuthRepository& repository) : repository_(repository) {}
  // All three arguments are QString, so a swapped pair still compiles; keep the order email,
  // password, displayName.
  QCoro::Task<User> call(QString email, QString password, QString displayName) {
    return repository_.signUp(std::move(email), std::move(password), std::move(displayName));
  }

 private:
  AuthRepository& repository_;
};

class VerifyEmailUseCase {
 public:
  explicit VerifyEmailUseCase(AuthRepository& repository) : repository_(repository) {}
  QCoro::Task<User> call(QString email, QString code) {
    return repository_.verifyEmailCode(std::move(email), std::move(code));
  }

 private:
  AuthRepository& repository_;
};

class ResendEmailCodeUseCase {
 public:
  explicit ResendEmailCodeUseCase(AuthRepository& repository) : repository_(repository) {}
  QCoro::Task<> call(QString email) { return repository_.resendEmailCode(std::move(email)); }

 private:
  AuthRepository& repository_;
};

class SendPasswordResetUseCase {
 public:
  explicit SendPasswordResetUseCase(AuthRepository& repository) : repository_(repository) {}
  QCoro::Task<> call(QString email) { return repository_.sendPasswordResetCode(std::move(email)); }

 private:
  AuthRepository& repository_;
};

class ResetPasswordUseCase {
 public:
  explicit ResetPasswordUseCase(AuthRepository& repository) : repository_(repository) {}
  QCoro::Task<> call(QString email, QString code, QString newPassword) {
    return repository_.resetPassword(std::move(email), std::move(code), std::move(newPassword));
  }

 private:
  AuthRepository& repository_;
};

class ResetWithRecoveryCodeUseCase {
 public:
  explicit ResetWithRecoveryCodeUseCase(AuthRepository& repository) : repository_(repository) {}
  // Takes a username where ResetPasswordUseCase takes an e-mail. The two signatures have the same
  // types, so the compiler won't catch one called in place of the other.
  QCoro::Task<> call(QString username, QString code, QString newPassword) {
    return repository_.resetWithRecoveryCode(std::move(username), std::move(code), std::move(newPassword));
  }

 private:
  AuthRepository& repository_;
};

class ChangeOwnPasswordUseCase {
 public:
  explicit ChangeOwnPasswordUseCase(AuthRepository& repository) : repository_(repository) {}
  QCoro::Task<User> call(QString newPassword) { return repository_.changeOwnPassword(std::move(newPassword)); }

 private:
  AuthRepository& repository_;
};

// The ten steps the auth state holder takes.
struct AuthUseCases {
  LoginUseCase login;
  LogoutUseCase logout;
  CheckAuthUseCase checkAuth;
  SignUpUseCase signUp;
  VerifyEmailUseCase verifyEmail;
  ResendEmailCodeUseCase resendEmailCode;
  SendPasswordResetUseCase sendPasswordReset;
  ResetPasswordUseCase resetPassword;
  ResetWithRecoveryCodeUseCase resetWithRecoveryCode;
  ChangeOwnPasswordUseCase changeOwnPassword;

  // All ten over one repository.
  static AuthUseCases over(AuthRepository& repository) {
    // Filled by position, so this order must follow the fields above. A swapped or left-out step
    // doesn't compile, as the types don't convert to each other and none has a default
    // constructor.
    return AuthUseCases{LoginUseCase(repository),
                        LogoutUseCase(repository),
                        CheckAuthUseCase(repository),
                        SignUpUseCase(repository),
                        VerifyEmailUseCase(repository),
                        ResendEmailCodeUseCase(repository),
                        SendPasswordResetUseCase(repository),
                        ResetPasswordUseCase(repository),
                        ResetWithRecoveryCodeUseCase(repository),
                        ChangeOwnPasswordUseCase(repository)};
  }
};

}  // namespace qiv
