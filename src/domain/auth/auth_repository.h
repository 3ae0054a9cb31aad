#pragma once

#include "domain/entities/clinic_member.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace qiv {

// Turns what a person types to sign in into the e-mail the authentication
// service knows the account by.
class AuthIdentityStrategy {
 public:
  virtual ~AuthIdentityStrategy() = default;
  virtual QCoro::Task<QString> toAuthEmail(QString identifier) = 0;
  // Drops a cached resolution that failed a sign-in, so the next one asks the server.
  virtual void forget(const QString& identifier) = 0;
  virtual bool supportsEmailReset() const = 0;
};

// Every account operation of the signed-in user. All but logout,
// isLoggedIn and getCurrentUser fail only with AuthFlowException.
class AuthRepository {
 public:
  virtual ~AuthRepository() = default;
  virtual QCoro::Task<User> login(QString identifier, QString password) = 0;
  // Never fails; the device is signed out afterwards.
  virtual QCoro::Task<> logout() = 0;
  virtual bool isLoggedIn() const = 0;
  virtual QCoro::Task<std::optional<User>> getCurrentUser() = 0;
  virtual QCoro::Task<User> signUp(QString email, QString password, QString displayName) = 0;
  virtual QCoro::Task<User> verifyEmailCode(QString email, QString code) = 0;
  virtual QCoro::Task<> resendEmailCode(QString email) = 0;
  virtual QCoro::Task<> sendPasswordResetCode(QString email) = 0;
  virtual QCoro::Task<> resetPassword(QString email, QString code, QString newPassword) = 0;
  virtual QCoro::Task<User> changeOwnPassword(QString newPassword) = 0;
  virtual QCoro::Task<> resetWithRecoveryCode(QString username, QString code, QString newPassword) = 0;
};

}  // namespace qiv
