#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>

namespace qiv {

class AppLockService;
class AppTextField;
class AuthErrorRow;
class OrvaneButton;
class TextEditingController;
class ThemedLabel;

// The screen over the app while it is locked: the user's identity, the PIN
// field, how many tries are left, Unlock, and a way out for a forgotten PIN
// (which signs the user out and switches the lock off). When the lock is on
// but its PIN cannot be read, only the way out is offered.
class AppLockScreen : public QWidget {
  Q_OBJECT
 public:
  // `identity` is the signed-in user's e-mail (shown without a log-out action).
  AppLockScreen(AppLockService& service, const QString& identity, QWidget* parent = nullptr);
  ~AppLockScreen() override;

  struct State {
    bool busy = false;
    std::optional<int> triesLeft;  // from the last wrong PIN
    bool operator==(const State&) const = default;
  };
  const State& state() const { return state_; }

  // False when the PIN cannot be read and only the way out is offered.
  bool offersPin() const { return pin_ != nullptr; }
  AppTextField* pinField() const { return pin_; }
  OrvaneButton* unlockButton() const { return unlock_; }
  OrvaneButton* forgotButton() const { return forgot_; }
  QString wrongPinText() const;

  // The wrong-PIN message for `triesLeft`.
  static QString wrongPinMessage(bool fa, int triesLeft);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void unlockNow();
  void forgotNow();
  void setState(State state);

  AppLockService& service_;
  State state_;
  TextEditingController* pinText_ = nullptr;
  AppTextField* pin_ = nullptr;
  AuthErrorRow* wrong_ = nullptr;
  OrvaneButton* unlock_ = nullptr;
  OrvaneButton* forgot_ = nullptr;
};

}  // namespace qiv
