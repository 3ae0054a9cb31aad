#pragma once

#include "presentation/features/auth/auth_bloc.h"
#include "presentation/features/auth/auth_page_services.h"
#include "presentation/features/auth/voze_sign_up_form.h"
#include "uikit/router/route.h"

#include <QPointer>
#include <QWidget>

namespace qiv {

class AppTextField;
class AuthErrorRow;
class AuthFrame;
class OrvaneButton;
class PasswordToggle;
class TextEditingController;
class ThemedLabel;
class VozeSignUpForm;
struct VozeSignUpResult;

// The public page "/login": sign-in by username or e-mail and a password,
// and a sign-up mode with the clinic sign-up card. In sign-up mode a back
// request (Escape, the mouse's back button, or the router closing the page
// by any move but the page's own) steps back instead: out of the card's
// code step, else to sign-in mode.
class LoginPage : public QWidget, public LeaveGuardedPage {
  Q_OBJECT
 public:
  static constexpr char kForcedOutKey[] = "app_lock_forced_out_v1";
  // The e-mail of the account whose session the server ended; the page says
  // so and asks for the new password until that account signs in.
  static constexpr char kSessionEndedKey[] = "session_ended_by_server_v1";
  // Why the server ended it ("password_changed", "member_off"), when it said.
  static constexpr char kSessionEndedWhyKey[] = "session_ended_why_v1";

  LoginPage(AuthPageServices services, bool startInSignUp, bool asInvite, QWidget* parent = nullptr);

  bool isSignUp() const { return signUp_; }
  AppTextField* identifierField() const { return identifier_; }
  AppTextField* passwordField() const { return password_; }
  OrvaneButton* signInButton() const { return signIn_; }
  OrvaneButton* forgotButton() const { return forgot_; }
  OrvaneButton* toggleButton() const { return toggle_; }
  OrvaneButton* joinButton() const { return join_; }
  AuthFrame* frame() const { return frame_; }
  QString shownError() const;
  bool showsForcedOutNotice() const;
  // The notice of a session the server ended; null when none shows.
  ThemedLabel* sessionEndedNotice() const { return sessionEnded_; }
  VozeSignUpForm* signUpForm() const { return form_; }
  const std::optional<QString>& freshSignUpUsername() const { return fresh_; }
  // Opened for an invited person who has a remembered invite code.
  bool invitee() const { return asInvite_ && pendingInvite_.has_value(); }

  // The sign-up card's completion: shows the codes once, then signs in.
  QCoro::Task<> afterVozeSignUp(VozeSignUpResult result);
  // A back request: leaves sign-up mode unless the card holds it.
  void back();
  QCoro::Task<bool> confirmLeaving() override;

 protected:
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void rebuild();
  void showState(const AuthState& state);
  void react(const AuthState& state);
  void submit();
  void toggleMode();
  bool forcedOut() const;
  std::optional<QString> sessionEndedFor() const;
  QString sessionEndedWhy() const;
  // The notice's words for the reason the server gave (none: either reason).
  static QString sessionEndedText(bool fa, const QString& why);
  // "your access to this clinic was turned off ...", lower-case, to follow a lead-in.
  static QString memberOffText(bool fa);
  // The page's own navigation, which its leave guard lets through.
  void leaveTo(const QString& location, const QVariant& extra = {});

  AuthPageServices s_;
  bool asInvite_;
  // Read once when the page opens.
  std::optional<QString> pendingInvite_;
  bool signUp_;
  std::optional<QString> fresh_;
  bool leaving_ = false;
  TextEditingController* identifierText_;
  TextEditingController* passwordText_;
  PasswordToggle* obscure_;

  QWidget* ui_ = nullptr;
  AuthFrame* frame_ = nullptr;
  AppTextField* identifier_ = nullptr;
  AppTextField* password_ = nullptr;
  OrvaneButton* signIn_ = nullptr;
  OrvaneButton* forgot_ = nullptr;
  OrvaneButton* toggle_ = nullptr;
  OrvaneButton* join_ = nullptr;
  AuthErrorRow* error_ = nullptr;
  QWidget* notice_ = nullptr;
  ThemedLabel* sessionEnded_ = nullptr;
  QPointer<VozeSignUpForm> form_;
};

}  // namespace qiv
