#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <functional>
#include <optional>

namespace qiv {

class AppTextField;
class OrvaneButton;
class PasswordToggle;
class TextEditingController;
class ThemedLabel;

// Hands the clinic to another member; the owner confirms with their own
// password, which the server checks. A refusal keeps the dialog open with
// its sentence and the typed password.
class TransferDialog : public QDialog {
  Q_OBJECT
 public:
  using Transfer = std::function<QCoro::Task<>(QString password)>;
  TransferDialog(const QString& label, Transfer transfer, QWidget* parent = nullptr);

  AppTextField* passwordField() const { return password_; }
  OrvaneButton* transferButton() const { return transfer_; }
  OrvaneButton* cancelButton() const { return cancel_; }
  QString shownError() const;
  bool busy() const { return busy_; }
  void reject() override;

 protected:
  // Its texts follow the language it is shown in, also while it is open.
  void changeEvent(QEvent* event) override;

 private:
  void retranslate();
  void submit();
  QCoro::Task<> submitNow(QString password);
  void setBusy(bool busy);
  void refreshButton();

  Transfer transferAction_;
  TextEditingController* text_;
  PasswordToggle* toggle_;
  AppTextField* password_;
  ThemedLabel* error_;
  OrvaneButton* cancel_ = nullptr;
  OrvaneButton* transfer_ = nullptr;
  ThemedLabel* title_ = nullptr;
  ThemedLabel* body_ = nullptr;
  QString name_;
  // The refusal's code while its sentence is shown.
  std::optional<QString> failure_;
  bool busy_ = false;
};

}  // namespace qiv
