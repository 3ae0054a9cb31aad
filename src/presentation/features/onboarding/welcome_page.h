#pragma once

#include <QWidget>

namespace qiv {

class AuthFrame;
class LanguageCorner;
class LocaleCubit;
class OrvaneButton;
class Preferences;

// The public page "/welcome": what a device shows when nobody is signed in
// and it holds no clinic's data. It offers sign-up, sign-in and joining a
// clinic with an invite code; it keeps no state of its own.
class WelcomePage : public QWidget {
  Q_OBJECT
 public:
  // The remembered invite code lives in `prefs` (none: nothing to forget).
  // Without `locale` the page looks for the app's language holder once it is
  // shown, so the language switch appears wherever the app hosts the page.
  explicit WelcomePage(Preferences* prefs, LocaleCubit* locale = nullptr, QWidget* parent = nullptr);

  AuthFrame* frame() const { return frame_; }
  OrvaneButton* signUpButton() const { return signUp_; }
  OrvaneButton* signInButton() const { return signIn_; }
  OrvaneButton* joinButton() const { return join_; }
  LanguageCorner* languageCorner() const { return corner_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void relabel();
  void signUp();

  Preferences* prefs_;
  AuthFrame* frame_;
  OrvaneButton* signUp_;
  OrvaneButton* signIn_;
  OrvaneButton* join_;
  LanguageCorner* corner_;
};

}  // namespace qiv
