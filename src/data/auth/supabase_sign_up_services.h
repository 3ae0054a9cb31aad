/*
 * Declares the backend versions of the SMS code and sign-up services, whose operations are
 * coroutines that report failures as exceptions. Both work through one shared backend client and
 * give their requests a time limit, 20 seconds unless the caller sets another.
 */
#pragma once

#include "domain/auth/sign_up_services.h"

#include <chrono>

namespace qiv {

class BackendClient;
class ClinicSession;

class SupabaseSmsCodeRepository : public SmsCodeRepository {
 public:
  explicit SupabaseSmsCodeRepository(BackendClient& backend,
                                     std::chrono::milliseconds limit = std::chrono::seconds(20));

  QCoro::Task<> send(SmsCodePurpose purpose, QString mobile) override;
  QCoro::Task<QString> verifySignUp(QString mobile, QString code) override;
  QCoro::Task<std::optional<QString>> resetPassword(QString code, QString mobile, QString newPassword,
                                                    std::optional<QString> username) override;

 private:
  QCoro::Task<Json> call(Json body);

  // Held by reference, so the backend must outlive this object and its running calls.
  BackendClient& backend_;
  std::chrono::milliseconds limit_;
};

class SupabaseVozeSignUpRepository : public VozeSignUpRepository {
 public:
  SupabaseVozeSignUpRepository(BackendClient& backend, ClinicSession* session,
                               std::chrono::milliseconds limit = std::chrono::seconds(20));

  QCoro::Task<QStringList> signUp(VozeSignUp signUp) override;
  // Nothing: no account was made. An empty list: it exists, but without new codes. Callers must
  // keep the two apart.
  QCoro::Task<std::optional<QStringList>> recoverLostSignUp(VozeSignUp signUp) override;
  QCoro::Task<std::optional<QStringList>> renewRecoveryCodes(QString email, QString password) override;

  // Static and free of state, so the rule can be applied without a backend.
  static bool signInSaysWrongPassword(const QString& status, const QString& code, const QString& message);

 private:
  // Signs in on a throw-away auth client, runs `action` with its access
  // token and signs that session out; nothing when the password is wrong.
  QCoro::Task<std::optional<QStringList>> sideSignIn(QString email, QString password, bool emptyIsMade);
  QCoro::Task<QStringList> regenerate(QString accessToken);

  BackendClient& backend_;
  // Not owned and may be null; signUp() then skips noting the founded clinic.
  ClinicSession* session_;
  std::chrono::milliseconds limit_;
};

}  // namespace qiv
