#pragma once

#include "data/account/offline_account_deletion_request_repository.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <functional>
#include <optional>

class QLineEdit;
class QTextEdit;
class QStackedLayout;

namespace qiv {

class DangerRow;
class OrvaneButton;
class Spinner;

// What the deletion dialog hands back, trimmed.
struct DeletionInput {
  QString reason;
  QString contact;
};

// Asks for the request: an optional reason and contact, and the typed word.
class DeleteAccountDialog : public QDialog {
  Q_OBJECT

 public:
  explicit DeleteAccountDialog(QWidget* parent);
  QTextEdit* reasonField() const { return reason_; }
  QLineEdit* contactField() const { return contact_; }
  QLineEdit* wordField() const { return word_; }
  OrvaneButton* requestButton() const { return request_; }
  DeletionInput input() const;
  static QCoro::Task<std::optional<DeletionInput>> ask(QWidget* over);

 private:
  QTextEdit* reason_;
  QLineEdit* contact_;
  QLineEdit* word_;
  OrvaneButton* request_;
};

// The danger-zone card that asks the service to delete the clinic's account,
// shows a request while it is open and withdraws it.
class DeleteAccountCard : public QWidget {
  Q_OBJECT

 public:
  struct Deps {
    OfflineAccountDeletionRequestRepository* repository = nullptr;
    // The account signed in to the service; none when nobody is.
    std::function<std::optional<QString>()> userId;
    std::function<QString()> clinicName;
  };
  DeleteAccountCard(Deps deps, bool fa, QWidget* parent = nullptr);

  bool loading() const { return loading_; }
  const std::optional<AccountDeletionRequest>& openRequest() const { return open_; }
  DangerRow* requestRow() const { return row_; }
  OrvaneButton* withdrawButton() const { return withdraw_; }

 Q_SIGNALS:
  // After each reload (tests wait on it).
  void reloaded();

 private:
  QCoro::Task<> reload();
  QCoro::Task<> request();
  QCoro::Task<> withdraw();
  void show();

  Deps deps_;
  bool fa_;
  bool loading_ = true;
  std::optional<AccountDeletionRequest> open_;
  QStackedLayout* stack_;
  Spinner* spinner_;
  DangerRow* row_;
  QWidget* pending_;
  OrvaneButton* withdraw_;
};

}  // namespace qiv
