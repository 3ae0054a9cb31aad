#pragma once

#include "core/errors/app_exception.h"
#include "core/utils/date_time.h"
#include "domain/auth/voze_sign_up_rules.h"
#include "domain/entities/sign_up.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <optional>

namespace qiv {

// A refusal of a new password carries its reason when the rule or the server named it.
class SmsCodeException : public AppException {
 public:
  explicit SmsCodeException(SmsCodeError error, std::optional<int> retryAfter = std::nullopt,
                            std::optional<VozePasswordProblem> passwordProblem = std::nullopt);
  SmsCodeError error() const { return error_; }
  std::optional<int> retryAfter() const { return retryAfter_; }
  std::optional<VozePasswordProblem> passwordProblem() const { return passwordProblem_; }

 private:
  SmsCodeError error_;
  std::optional<int> retryAfter_;
  std::optional<VozePasswordProblem> passwordProblem_;
};

class VozeSignUpException : public AppException {
 public:
  explicit VozeSignUpException(VozeSignUpError error,
                               std::optional<VozePasswordProblem> passwordProblem = std::nullopt);
  VozeSignUpError error() const { return error_; }
  std::optional<VozePasswordProblem> passwordProblem() const { return passwordProblem_; }

 private:
  VozeSignUpError error_;
  std::optional<VozePasswordProblem> passwordProblem_;
};

// Texts a one-time code to a mobile number, proves a sign-up code for a
// ticket, and sets a new password with a reset code ("sms-otp").
class SmsCodeRepository {
 public:
  virtual ~SmsCodeRepository() = default;
  virtual QCoro::Task<> send(SmsCodePurpose purpose, QString mobile) = 0;
  virtual QCoro::Task<QString> verifySignUp(QString mobile, QString code) = 0;
  // The account's username when the server names it.
  virtual QCoro::Task<std::optional<QString>> resetPassword(QString code, QString mobile, QString newPassword,
                                                            std::optional<QString> username) = 0;
};

// Creates accounts (and clinics) through "create-clinic" and issues new
// recovery codes.
class VozeSignUpRepository {
 public:
  virtual ~VozeSignUpRepository() = default;
  // The new account's recovery codes, never empty.
  virtual QCoro::Task<QStringList> signUp(VozeSignUp signUp) = 0;
  // Codes (maybe none) when the earlier attempt made the account; nothing when it did not.
  virtual QCoro::Task<std::optional<QStringList>> recoverLostSignUp(VozeSignUp signUp) = 0;
  // A new set, or nothing when the password is wrong.
  virtual QCoro::Task<std::optional<QStringList>> renewRecoveryCodes(QString email, QString password) = 0;
};

// The ticket of a verified sign-up code, good for 28 minutes for its number.
struct HeldMobileTicket {
  QString mobile;
  QString ticket;
  DateTime heldAt;

  std::optional<QString> forMobile(const QString& typedMobile, const DateTime& now) const;
};

}  // namespace qiv
