/*
 * Declares a widget for resetting a password by SMS code, whose progress lives in a few flags that
 * the read-only accessors expose. Sending the code and setting the password are separate
 * coroutines, so the widget stays responsive while either one waits. The outcome leaves through a
 * callback rather than a signal.
 */
#pragma once

#include "domain/auth/sign_up_services.h"

#include <QHash>
#include <QWidget>
#include <functional>
#include <optional>

namespace qiv {

class AppTextField;
class AuthErrorRow;
class OrvaneButton;
class PasswordToggle;
class ResendCountdown;
class TextEditingController;

// The SMS half of the forgot-password page: a code to the account's mobile,
// then a new password with it.
class SmsPasswordResetForm : public QWidget {
  Q_OBJECT
 public:
  using OnDone = std::function<void(std::optional<QString> username, QString password)>;

  // The repository is kept as a reference, so it must outlive the form. The callback's username is
  // optional, so a receiver has to cope with a password that comes without one.
  SmsPasswordResetForm(SmsCodeRepository& sms, OnDone onDone, QWidget* parent = nullptr);

  void setSigningIn(bool signingIn);
  bool codeSent() const { return codeSent_; }
  bool usernameAsked() const { return usernameAsked_; }
  bool done() const { return done_; }
  bool busy() const { return busy_; }
  // An unknown name gives null, the hash's default for a pointer.
  AppTextField* field(const QString& name) const { return fields_.value(name); }
  OrvaneButton* sendButton() const { return send_; }
  OrvaneButton* resetButton() const { return reset_; }
  OrvaneButton* resendButton() const { return resend_; }
  OrvaneButton* changeNumberButton() const { return changeNumber_; }
  ResendCountdown* countdown() const { return countdown_; }
  QString shownError() const;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void rebuild();
  void refresh();
  void sendCode();
  void resetNow();
  void changeNumber();
  // The arguments are taken by value, so the coroutine owns its copies across a suspension
  // whatever the fields hold by then.
  QCoro::Task<> sending(QString mobile);
  QCoro::Task<> resetting(QString code, QString mobile, QString password, std::optional<QString> username);

  SmsCodeRepository& sms_;
  OnDone onDone_;
  TextEditingController *mobile_, *code_, *username_, *password_, *again_;
  PasswordToggle* toggle_;
  ResendCountdown* countdown_;
  bool codeSent_ = false;
  bool usernameAsked_ = false;
  bool busy_ = false;
  bool done_ = false;
  bool signingIn_ = false;
  std::optional<SmsCodeError> error_;
  // Why the rule or the server refused the new password, when it said.
  std::optional<VozePasswordProblem> refusedFor_;

  // These start out null, and the accessors hand them out unchecked.
  QWidget* ui_ = nullptr;
  QHash<QString, AppTextField*> fields_;
  AuthErrorRow* errorRow_ = nullptr;
  OrvaneButton* send_ = nullptr;
  OrvaneButton* reset_ = nullptr;
  OrvaneButton* resend_ = nullptr;
  OrvaneButton* changeNumber_ = nullptr;
  QWidget* progress_ = nullptr;
};

}  // namespace qiv
