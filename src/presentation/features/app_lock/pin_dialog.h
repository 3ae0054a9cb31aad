#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <optional>

class QLabel;

namespace qiv {

class AppLockService;
class AppTextField;
class OrvaneButton;
class TextEditingController;
class ThemedLabel;

// Choosing the first PIN as the lock is turned on, changing it, and proving
// it before the lock is turned off.
enum class PinDialogMode { choose, change, turnOff };

// Asks for PINs and checks them; what the answer is used for is the
// caller's. The current PIN (change, turnOff) is proved through the lock
// service, where a wrong one counts toward the lock screen's limit. PINs are
// obscured and never shown or logged.
class PinDialog : public QDialog {
  Q_OBJECT

 public:
  // `service` proves the current PIN; none for choose (and none elsewhere
  // never matches).
  PinDialog(PinDialogMode mode, AppLockService* service, QWidget* parent = nullptr);

  PinDialogMode mode() const { return mode_; }
  // After "Save" or "Turn off": the new PIN, or the current one in turnOff.
  const std::optional<QString>& answer() const { return answer_; }
  bool checking() const { return checking_; }
  bool wrongPin() const { return wrongPin_; }

  // Null where the mode does not ask for that PIN.
  AppTextField* currentField() const { return current_; }
  AppTextField* newField() const { return new_; }
  AppTextField* repeatField() const { return repeat_; }
  OrvaneButton* confirmButton() const { return ok_; }
  OrvaneButton* cancelButton() const { return cancel_; }

  void submit();

  // "4 to 8 digits." in the interface's digits.
  static QString ruleText(bool fa);

 protected:
  void showEvent(QShowEvent* event) override;
  // Its texts follow the language it is shown in, also while it is open.
  void changeEvent(QEvent* event) override;

 private:
  void retranslate();
  bool asksCurrent() const { return mode_ != PinDialogMode::choose; }
  bool asksNew() const { return mode_ != PinDialogMode::turnOff; }
  QCoro::Task<> proveAndClose();
  void setChecking(bool checking);
  QString text(const TextEditingController* controller) const;

  PinDialogMode mode_;
  AppLockService* service_;
  bool fa_;
  bool checking_ = false;
  bool wrongPin_ = false;
  std::optional<QString> answer_;
  TextEditingController* currentText_;
  TextEditingController* newText_;
  TextEditingController* repeatText_;
  AppTextField* current_ = nullptr;
  AppTextField* new_ = nullptr;
  AppTextField* repeat_ = nullptr;
  OrvaneButton* ok_ = nullptr;
  OrvaneButton* cancel_ = nullptr;
  QLabel* heading_ = nullptr;
  QLabel* line_ = nullptr;
  QLabel* rule_ = nullptr;
};

// Shows the dialog over `parent` and completes with its answer, or nothing
// when it was cancelled, dismissed or its window went away.
QCoro::Task<std::optional<QString>> askPin(QWidget* parent, PinDialogMode mode, AppLockService* service);

}  // namespace qiv
