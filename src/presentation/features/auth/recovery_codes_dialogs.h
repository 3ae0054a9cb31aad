#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;

namespace qiv {

class AppTextField;
class AuthErrorRow;
class OrvaneButton;
class PasswordToggle;
class TextEditingController;
class ThemedLabel;

// The text "Copy all" puts on the clipboard: the username line, then one code a line.
QString recoveryCodesClipboardText(bool fa, const QStringList& codes, const QString& username);
// The username behind a synthetic sign-in e-mail; nothing for real e-mails.
std::optional<QString> recoveryCodesUsernameOf(const std::optional<QString>& email);

// Shows a set of recovery codes once. It closes only through "Continue",
// which waits for the "I've saved these codes" box.
class RecoveryCodesDialog : public QDialog {
  Q_OBJECT
 public:
  // How long copied codes may stay on the clipboard.
  static std::chrono::milliseconds clipboardLifetime;

  RecoveryCodesDialog(QString username, QStringList codes, bool replacedOld, QWidget* parent = nullptr);

  QCheckBox* savedBox() const { return saved_; }
  OrvaneButton* continueButton() const { return continue_; }
  OrvaneButton* copyButton() const { return copy_; }
  QString shownCodes() const;

  void reject() override;

 private:
  void copyAll();

  QString username_;
  QStringList codes_;
  QLabel* codesLabel_;
  QCheckBox* saved_;
  OrvaneButton* copy_;
  OrvaneButton* continue_;
};

// Completes when the dialog has closed; an empty list opens nothing.
QCoro::Task<> showRecoveryCodesDialog(QWidget* parent, QStringList codes, QString username, bool replacedOld = false);

// Asks for the password and makes a new set. While the request runs it
// cannot be closed, so codes that arrive are never lost.
class NewRecoveryCodesDialog : public QDialog {
  Q_OBJECT
 public:
  using Renew = std::function<QCoro::Task<std::optional<QStringList>>(QString email, QString password)>;

  NewRecoveryCodesDialog(QString email, Renew renew, QWidget* parent = nullptr);

  const QStringList& codes() const { return codes_; }
  AppTextField* passwordField() const { return password_; }
  OrvaneButton* makeButton() const { return make_; }
  OrvaneButton* cancelButton() const { return cancel_; }
  QString shownError() const;
  bool busy() const { return busy_; }

  void reject() override;

 private:
  void submit();
  QCoro::Task<> renewNow(QString password);
  void setBusy(bool busy);

  QString email_;
  Renew renew_;
  TextEditingController* passwordText_;
  PasswordToggle* toggle_;
  AppTextField* password_;
  OrvaneButton* cancel_;
  OrvaneButton* make_;
  bool busy_ = false;
  QStringList codes_;
};

// Nothing for e-mail accounts; otherwise the password dialog, then the new codes.
QCoro::Task<> showNewRecoveryCodesFlow(QWidget* parent, std::optional<QString> email,
                                       NewRecoveryCodesDialog::Renew renew);

// The settings card that starts the new-codes flow for the signed-in
// account. Screens show it only when `offeredFor` the signed-in e-mail holds
// (accounts that sign in with a username).
class RecoveryCodesCard : public QWidget {
  Q_OBJECT
 public:
  using SignedInEmail = std::function<std::optional<QString>()>;

  RecoveryCodesCard(SignedInEmail signedInEmail, NewRecoveryCodesDialog::Renew renew, QWidget* parent = nullptr);

  static bool offeredFor(const std::optional<QString>& email) { return recoveryCodesUsernameOf(email).has_value(); }
  OrvaneButton* button() const { return button_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void relabel();

  SignedInEmail signedInEmail_;
  NewRecoveryCodesDialog::Renew renew_;
  ThemedLabel* title_;
  OrvaneButton* button_;
};

}  // namespace qiv
