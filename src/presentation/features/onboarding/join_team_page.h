#pragma once

#include <QWidget>

namespace qiv {

class AppTextField;
class AuthErrorRow;
class AuthFrame;
class OrvaneButton;
class Preferences;
class SignUpProgress;
class TextEditingController;

// The public page "/join": an invited person types the invite code their
// clinic's owner made. A whole code is remembered on this device (7 days)
// and the person goes on to sign up as an invitee, or to sign in with an
// account they already have. Nothing is sent to the server from here.
class JoinTeamPage : public QWidget {
  Q_OBJECT
 public:
  // The remembered code lives in `prefs` (none: the page moves on without remembering).
  explicit JoinTeamPage(Preferences* prefs, QWidget* parent = nullptr);

  AppTextField* codeField() const { return field_; }
  TextEditingController* code() const { return code_; }
  OrvaneButton* continueButton() const { return continue_; }
  OrvaneButton* signInButton() const { return signIn_; }
  bool badCode() const { return badCode_; }
  // The error line as shown ("" while hidden).
  QString shownError() const;

  // Goes to `route` once the field holds a whole code (remembered first), or
  // at once when it is empty and no code is required; otherwise flags the code.
  void carryTo(const QString& route, bool codeRequired);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void rebuild();
  void refresh();

  Preferences* prefs_;
  TextEditingController* code_;
  bool badCode_ = false;
  QString flaggedText_;
  QWidget* ui_ = nullptr;
  AuthFrame* frame_ = nullptr;
  AppTextField* field_ = nullptr;
  AuthErrorRow* error_ = nullptr;
  OrvaneButton* continue_ = nullptr;
  OrvaneButton* signIn_ = nullptr;
};

}  // namespace qiv
