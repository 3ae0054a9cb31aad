#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <functional>

namespace qiv {

class OrvaneButton;
class ThemedLabel;

// Resets a member's password: they are signed out everywhere and get a
// temporary password, which this dialog closes with.
class ResetPasswordDialog : public QDialog {
  Q_OBJECT
 public:
  using Reset = std::function<QCoro::Task<QString>()>;
  ResetPasswordDialog(const QString& label, Reset reset, QWidget* parent = nullptr);

  // The temporary password once the reset succeeded.
  const QString& temporaryPassword() const { return password_; }
  OrvaneButton* resetButton() const { return reset_; }
  OrvaneButton* cancelButton() const { return cancel_; }
  QString shownError() const;
  bool busy() const { return busy_; }
  void reject() override;

 private:
  QCoro::Task<> submitNow();
  void setBusy(bool busy);

  Reset resetAction_;
  ThemedLabel* error_;
  OrvaneButton* cancel_;
  OrvaneButton* reset_;
  bool busy_ = false;
  QString password_;
};

}  // namespace qiv
