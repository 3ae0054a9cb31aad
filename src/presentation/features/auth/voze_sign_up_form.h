#pragma once

#include "domain/auth/sign_up_services.h"

#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace qiv {

class AppTextField;
class AuthErrorRow;
class OrvaneButton;
class PasswordToggle;
class ResendCountdown;
class TextEditingController;
class ThemedLabel;

struct VozeSignUpResult {
  QString username;  // normalized
  QString password;
  QStringList codes;
};

enum class SignUpFollowUp { show, checkLanded, askCode };
SignUpFollowUp signUpFollowUpOf(VozeSignUpError kind, bool attemptsRemembered);

// The sign-up card: the account form, and when the backend wants the mobile
// proven, the code step. A lost answer is checked with the server before
// anyone is told the account was not made.
struct SignUpDraft;

class VozeSignUpForm : public QWidget {
  Q_OBJECT
 public:
  VozeSignUpForm(SmsCodeRepository& sms, VozeSignUpRepository& signUps, std::optional<QString> inviteCode,
                 std::function<void(VozeSignUpResult)> onSignedUp, QWidget* parent = nullptr,
                 SignUpDraft* draft = nullptr);

  bool busy() const { return busy_; }
  bool onCodeStep() const { return pending_.has_value(); }
  // A back request: true when the card took it (busy, or stepping back from the code).
  bool holdsBack();

  // The parts a test drives.
  AppTextField* field(const QString& name) const;
  OrvaneButton* submitButton() const { return submit_; }
  OrvaneButton* confirmButton() const { return confirm_; }
  OrvaneButton* resendButton() const { return resend_; }
  OrvaneButton* changeNumberButton() const { return changeNumber_; }
  QString shownError() const;
  ResendCountdown* countdown() const { return countdown_; }
  const std::optional<HeldMobileTicket>& heldTicket() const { return held_; }

 Q_SIGNALS:
  // The invitee mended the join page's code on this form; sent with it.
  void inviteCodeMended(const QString& code);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void rebuild();
  void refresh();
  void submit();
  void confirmCode();
  void backToForm();
  QCoro::Task<> send(VozeSignUp signUp);
  QCoro::Task<> askCode(VozeSignUp signUp);
  QCoro::Task<> verify(VozeSignUp pending, QString code);
  void finish(const VozeSignUp& signUp, const QStringList& codes);
  void remember(const VozeSignUp& signUp);

  SmsCodeRepository& sms_;
  VozeSignUpRepository& signUps_;
  std::optional<QString> invite_;
  SignUpDraft* draft_;
  std::function<void(VozeSignUpResult)> onSignedUp_;

  TextEditingController *clinic_, *name_, *mobile_, *username_, *password_, *again_, *code_, *inviteCode_;
  PasswordToggle* toggle_;
  ResendCountdown* countdown_;
  bool busy_ = false;
  std::optional<VozeSignUpError> signUpError_;
  // Why the server refused the password, when it said.
  std::optional<VozePasswordProblem> refusedFor_;
  std::optional<SmsCodeError> smsError_;
  std::optional<VozeSignUp> pending_;
  std::optional<HeldMobileTicket> held_;
  QList<VozeSignUp> attempts_;

  QWidget* ui_ = nullptr;
  QHash<QString, AppTextField*> fields_;
  AuthErrorRow* error_ = nullptr;
  OrvaneButton* submit_ = nullptr;
  OrvaneButton* confirm_ = nullptr;
  OrvaneButton* resend_ = nullptr;
  OrvaneButton* changeNumber_ = nullptr;
};

}  // namespace qiv
