#pragma once

#include "domain/auth/auth_flow_exception.h"
#include "domain/auth/auth_repository.h"

#include <QHash>
#include <chrono>
#include <functional>
#include <memory>

namespace qiv {

class BackendClient;
class ClinicSession;
struct AuthUser;
class VozeIdentityStrategy;

// The account operations against the backend: password sign-in through the
// identity strategy, the user's `profiles` row, sign-out that always signs
// the device out, and password resets with a recovery code.
class SupabaseAuthRepository : public AuthRepository {
 public:
  using LanguageSource = std::function<std::optional<QString>()>;

  SupabaseAuthRepository(BackendClient& backend, VozeIdentityStrategy& identity, ClinicSession* session,
                         LanguageSource language, std::chrono::milliseconds limit = std::chrono::seconds(20));

  QCoro::Task<User> login(QString identifier, QString password) override;
  QCoro::Task<> logout() override;
  bool isLoggedIn() const override;
  QCoro::Task<std::optional<User>> getCurrentUser() override;
  QCoro::Task<User> signUp(QString email, QString password, QString displayName) override;
  QCoro::Task<User> verifyEmailCode(QString email, QString code) override;
  QCoro::Task<> resendEmailCode(QString email) override;
  QCoro::Task<> sendPasswordResetCode(QString email) override;
  QCoro::Task<> resetPassword(QString email, QString code, QString newPassword) override;
  QCoro::Task<User> changeOwnPassword(QString newPassword) override;
  QCoro::Task<> resetWithRecoveryCode(QString username, QString code, QString newPassword) override;

  static Json signUpMetadata(const QString& displayName, const std::optional<QString>& language);
  static AuthFlowErrorKind recoveryResetErrorKind(int status, const Json& body);

 private:
  QCoro::Task<User> userOf(AuthUser user);
  QCoro::Task<std::optional<Json>> profileOf(QString userId);
  QCoro::Task<User> signInOnce(QString identifier, QString password);
  QCoro::Task<> refuseIfTurnedOff(QString userId);
  static AuthFlowException handleError(const QString& operation, const std::exception_ptr& error);
  QCoro::Task<> signOutLocal();

  BackendClient& backend_;
  VozeIdentityStrategy& identity_;
  ClinicSession* session_;
  LanguageSource language_;
  std::chrono::milliseconds limit_;
  quint64 sessionCalls_ = 0;
  // The must-change flag last read for each user: a failed read keeps it.
  QHash<QString, bool> lastMustChange_;
  // Expires with the repository. The backend's requests end with their
  // client, so a flow may resume after both went: it stops there.
  std::shared_ptr<bool> lifetime_ = std::make_shared<bool>(true);
};

}  // namespace qiv
